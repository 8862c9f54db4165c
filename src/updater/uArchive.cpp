#include "updater/uArchive.h"

#include "updater/uArchiveStaging.h"
#include "updater/uArchiver.h"
#include "updater/uRawTree.h"
#include "updater/uUpdateTexts.h"
#include "util/uPaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStorageInfo>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using LogLines = std::vector<ArchiveUnpacker::LogLine>;

// Failures of members, named one by one up to a cap, then counted in one line.
class NamedLines {
public:
    void Add(const QString& line) {
        if (lines_.size() < static_cast<size_t>(ArchiveUnpacker::kNamedRefusals))
            lines_.push_back({line, true});
        else
            ++more_;
    }
    // The lines, and when some were left unnamed, more(count) after them.
    LogLines Lines(const std::function<ArchiveUnpacker::LogLine(int)>& more) const {
        LogLines lines = lines_;
        if (more_ != 0)
            lines.push_back(more(more_));
        return lines;
    }

private:
    LogLines lines_;
    int more_ = 0;
};

// The line after the refused members named: it tells their number, not a failure of its own.
ArchiveUnpacker::LogLine RefusedMore(const QString& name, int count) {
    return {updtext::MembersRefusedMore(name, count), false};
}

// Read and write for the owner, read for the others: nothing an archive brings is executable.
constexpr QFile::Permissions kMemberPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                  QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;

// What landing an archive's members came to.
struct Landing {
    bool ok = false;
    LogLines lines;
};

// Moves the members out of the staging folder into info (without a final '/'): each must be a plain file
// the archiver wrote inside the staging folder, bound for a folder inside "info/". Refused when these
// files hold more than listed. The moves are written down before the first is made; from then on
// they are all made, even when asked to stop, so that the archive lands whole.
Landing LandMembers(const StagingFolder& staging, const QString& info, const QString& name,
                    const std::vector<ArchiveMember>& members, qint64 listed,
                    const std::atomic<bool>& cancelled) {
    Landing landing;
    const QString out = staging.Output();
    StagedMoves stagedMoves(staging.Path(), info);
    std::vector<StagedMove> moves;
    qint64 written = 0;
    NamedLines refused;
    for (const ArchiveMember& member : members) {
        if (cancelled)
            return landing;
        if (member.folder)
            continue;
        const QString relative = Slashes(member.path);
        // A Windows name is written as it stands ("stati\win.htm" is one file name here).
        const QFileInfo literal(out + QLatin1Char('/') + member.path);
        StagedMove move{literal.exists() || literal.isSymLink() ? member.path : relative, relative};
        const StagedMoves::Verdict verdict = stagedMoves.Check(move);
        if (!verdict.ok || !QFile::setPermissions(out + QLatin1Char('/') + move.staged, kMemberPermissions)) {
            refused.Add(updtext::MemberRefused(name, member.path));
            continue;
        }
        move.made = verdict.made;
        written += verdict.bytes;
        moves.push_back(std::move(move));
    }
    // What lands is all that counts: what the archiver wrote beside it goes with the staging folder.
    if (written > listed) {
        landing.lines = {{updtext::ArchiveOverflow(name, listed), true}};
        return landing;
    }
    landing.lines = refused.Lines([&name](int count) { return RefusedMore(name, count); });
    if (cancelled)
        return landing;
    if (!WriteMoves(staging.Path(), moves)) {
        landing.lines.push_back({updtext::ArchiveFailed(name), true});
        return landing;
    }
    landing.ok = true;
    NamedLines failed;
    for (const StagedMove& move : moves) {
        if (!stagedMoves.Make(move)) {
            failed.Add(updtext::MemberNotWritten(move.target, name));
            landing.ok = false;
        }
    }
    const LogLines notWritten = failed.Lines([&name](int count) -> ArchiveUnpacker::LogLine {
        return {updtext::MembersNotWrittenMore(name, count), true};
    });
    landing.lines.insert(landing.lines.end(), notWritten.begin(), notWritten.end());
    return landing;
}

} // namespace

struct ArchiveUnpacker::Plan {
    QString refusal;                    // the archive refused whole; empty: it may be extracted
    std::vector<ArchiveMember> members; // to extract and move: every member not refused
    QByteArray refused;                 // the refused members' names, one a line, for the archiver
    LogLines lines;                     // the refused members, for the log
    qint64 listedBytes = 0;
};

ArchiveUnpacker::ArchiveUnpacker(Options options, std::function<void(const QString&)> windowLog,
                                 std::function<void(const QString&)> diagnostic, QObject* parent)
    : QObject(parent), options_(std::move(options)), windowLog_(std::move(windowLog)),
      diagnostic_(std::move(diagnostic)) {
    RemoveLeftStaging(options_.programFolder + QStringLiteral("info/"));
    watch_.setInterval(options_.watchMs);
    connect(&watch_, &QTimer::timeout, this, &ArchiveUnpacker::Measure);
}

ArchiveUnpacker::~ArchiveUnpacker() {
    Stop();
}

void ArchiveUnpacker::Unpack(const QString& path) {
    queue_.append(path);
    if (current_.isEmpty())
        StartNext();
}

bool ArchiveUnpacker::Idle() const {
    return current_.isEmpty() && queue_.isEmpty();
}

void ArchiveUnpacker::Stop() {
    queue_.clear();
    EndArchiver();
    meter_.Cancel();
    worker_.Cancel();
    staging_.reset();
    members_.reset();
    current_.clear();
}

void ArchiveUnpacker::Log(const std::vector<LogLine>& lines) {
    for (const LogLine& line : lines) {
        if (line.failure)
            Fail(line.text);
        else
            windowLog_(line.text);
    }
}

void ArchiveUnpacker::Fail(const QString& line) {
    windowLog_(line);
    emit Failed({UpdateFailure::Kind::Archive, Name(), line});
}

QString ArchiveUnpacker::Name() const {
    return QFileInfo(current_).fileName();
}

QString ArchiveUnpacker::Archiver() const {
    const QStringList refusedFolders = UpdateWrittenFolders(options_.programFolder);
    if (options_.archiver.isEmpty()) {
        const ArchiverChoice choice = FindArchiver(refusedFolders);
        for (const QString& refused : choice.refused)
            diagnostic_(updtext::ArchiverRefused(refused));
        return choice.path;
    }
    if (LiesInside(options_.archiver, refusedFolders)) {
        diagnostic_(updtext::ArchiverRefused(options_.archiver));
        return QString();
    }
    // What was checked is what runs, even when a link is changed afterwards.
    const QString resolved = QFileInfo(options_.archiver).canonicalFilePath();
    return resolved.isEmpty() ? options_.archiver : resolved;
}

void ArchiveUnpacker::StartNext() {
    if (queue_.isEmpty())
        return;
    current_ = queue_.takeFirst();
    members_.reset();
    staging_.reset();
    archiver_ = Archiver();
    if (archiver_.isEmpty() || !QFileInfo(archiver_).isExecutable()) {
        Fail(updtext::NoArchiver(Name()));
        // Reported after the caller's own step, like every other end; not after a Stop.
        QTimer::singleShot(0, this, [this, path = current_] {
            if (current_ == path && !process_)
                Finish(false);
        });
        return;
    }
    RunArchiver(Step::List, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), current_});
}

void ArchiveUnpacker::RunArchiver(Step step, const QStringList& arguments) {
    step_ = step;
    process_ = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process_->setProcessEnvironment(env);
    process_->setWorkingDirectory(options_.programFolder + QStringLiteral("info/"));
    process_->setProcessChannelMode(step == Step::List ? QProcess::SeparateChannels
                                                       : QProcess::MergedChannels);
    process_->setStandardInputFile(QProcess::nullDevice());
    // The archiver dies with the program, also with one that is killed. A program that died before the
    // archiver could ask for that leaves it without a parent: it ends itself.
    const pid_t parent = ::getpid();
    process_->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    connect(process_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        OnArchiverEnded(exitCode, status != QProcess::NormalExit);
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            OnArchiverEnded(-1, true);
    });
    QTimer::singleShot(options_.timeoutMs, process_, [p = process_] { p->kill(); });
    if (step == Step::Extract) {
        diagnostic_(archiver_ + arguments.join(QLatin1Char(' ')));
        watch_.start();
    }
    process_->start(archiver_, arguments);
}

void ArchiveUnpacker::EndArchiver() {
    watch_.stop();
    if (!process_)
        return;
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(5000);
    process->deleteLater();
}

void ArchiveUnpacker::OnArchiverEnded(int exitCode, bool crashed) {
    if (!process_)
        return;
    watch_.stop();
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    process->deleteLater();
    // 0 is success, 1 a warning (some files locked or missing); 2 and above are errors.
    if (crashed || exitCode < 0 || exitCode > 1) {
        Fail(updtext::ArchiveFailed(Name()));
        Finish(false);
        return;
    }
    if (step_ == Step::Extract) {
        meter_.Cancel();
        Land();
        return;
    }
    // The listing may name a great many members: it is read and checked on the worker.
    auto plan = std::make_shared<Plan>();
    worker_.Run(
        [plan, listing = process->readAllStandardOutput(), name = Name(), packed = QFileInfo(current_).size(),
         free = QStorageInfo(options_.programFolder).bytesAvailable(),
         limits = options_.limits](const std::atomic<bool>& cancelled) {
            std::vector<ArchiveMember> members = ParseListing(QString::fromUtf8(listing));
            plan->refusal = SizeRefusal(name, members, packed, free, limits);
            if (!plan->refusal.isEmpty() || cancelled)
                return;
            plan->listedBytes = UnpackedBytes(members);
            const std::vector<bool> refused = RefusedMembers(members);
            NamedLines named;
            for (size_t i = 0; i < members.size(); ++i) {
                if (refused[i]) {
                    plan->refused += members[i].path.toUtf8() + '\n';
                    named.Add(updtext::MemberRefused(name, members[i].path));
                } else {
                    plan->members.push_back(std::move(members[i]));
                }
            }
            plan->lines = named.Lines([&name](int count) { return RefusedMore(name, count); });
        },
        [this, plan] { Planned(*plan); });
}

void ArchiveUnpacker::Planned(Plan& plan) {
    if (!plan.refusal.isEmpty()) {
        Fail(plan.refusal);
        Finish(false);
        return;
    }
    Log(plan.lines);
    members_ = std::make_shared<const std::vector<ArchiveMember>>(std::move(plan.members));
    listedBytes_ = plan.listedBytes;
    staging_ = std::make_shared<StagingFolder>(options_.programFolder + QStringLiteral("info/"));
    if (!staging_->IsValid()) {
        Fail(updtext::ArchiveFailed(Name()));
        Finish(false);
        return;
    }
    QStringList arguments{QStringLiteral("x"), QStringLiteral("-y"), current_,
                          QStringLiteral("-o") + staging_->Output()};
    if (!plan.refused.isEmpty()) {
        // The refused members are left in the archive: named literally, without wildcards.
        QFile list(staging_->Path() + QStringLiteral("/refused.txt"));
        if (!list.open(QIODevice::WriteOnly) || list.write(plan.refused) < 0) {
            Fail(updtext::ArchiveFailed(Name()));
            Finish(false);
            return;
        }
        list.close();
        arguments << QStringLiteral("-spd") << QStringLiteral("-scsUTF-8")
                  << QStringLiteral("-x@") + list.fileName();
    }
    sinceMeasured_.invalidate();
    lastMeasureMs_ = 0;
    RunArchiver(Step::Extract, arguments);
}

void ArchiveUnpacker::Measure() {
    // One measurement at a time, on the meter's thread: a staging folder of many files takes a while.
    if (!staging_ || !process_ || meter_.Busy())
        return;
    // The walk competes with the archiver for the disk: at most every other moment is spent walking.
    if (sinceMeasured_.isValid() && sinceMeasured_.elapsed() < lastMeasureMs_)
        return;
    auto written = std::make_shared<qint64>(0);
    auto took = std::make_shared<qint64>(0);
    meter_.Run(
        [written, took, out = staging_->Output()](const std::atomic<bool>& cancelled) {
            QElapsedTimer clock;
            clock.start();
            *written = BytesBelow(out, &cancelled);
            *took = clock.elapsed();
        },
        [this, written, took] {
            lastMeasureMs_ = *took;
            sinceMeasured_.start();
            if (!process_ || *written <= listedBytes_)
                return;
            Fail(updtext::ArchiveOverflow(Name(), listedBytes_));
            EndArchiver();
            Finish(false);
        });
}

void ArchiveUnpacker::Land() {
    auto landing = std::make_shared<Landing>();
    // The staging folder and the members go with the work, let go on its thread once the members have moved.
    worker_.Run(
        [landing, staging = std::move(staging_), members = std::move(members_), listed = listedBytes_,
         name = Name(),
         info = options_.programFolder + QStringLiteral("info")](const std::atomic<bool>& cancelled) mutable {
            *landing = LandMembers(*staging, info, name, *members, listed, cancelled);
            staging.reset();
            members.reset();
        },
        [this, landing] {
            Log(landing->lines);
            Finish(landing->ok);
        });
}

void ArchiveUnpacker::Finish(bool ok) {
    meter_.Cancel();
    members_.reset();
    // The staging folder is removed on the worker; the end is told once it is gone.
    worker_.Run([staging = std::move(staging_)](const std::atomic<bool>&) mutable { staging.reset(); },
                [this, ok] {
                    const QString path = current_;
                    current_.clear();
                    emit Unpacked(path, ok);
                    StartNext();
                });
}
