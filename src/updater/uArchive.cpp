#include "updater/uArchive.h"

#include "updater/uArchiveStaging.h"
#include "updater/uArchiver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStorageInfo>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

QString Failed(const QString& name) {
    return QStringLiteral("Ошибка распаковки архива ") + name + QStringLiteral(".");
}

// The bytes of the files below folder.
qint64 BytesBelow(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Read and write for the owner, read for the others: nothing an archive brings is executable.
constexpr QFile::Permissions kMemberPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                  QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;

} // namespace

ArchiveUnpacker::ArchiveUnpacker(Options options, std::function<void(const QString&)> windowLog,
                                 std::function<void(const QString&)> diagnostic, QObject* parent)
    : QObject(parent), options_(std::move(options)), windowLog_(std::move(windowLog)),
      diagnostic_(std::move(diagnostic)) {
    RemoveLeftStaging(options_.programFolder + QStringLiteral("info/"));
    watch_.setInterval(options_.watchMs);
    connect(&watch_, &QTimer::timeout, this, [this] {
        if (Overflowed()) {
            EndArchiver();
            Finish(false);
        }
    });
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
    staging_.reset();
    members_.clear();
    current_.clear();
}

QString ArchiveUnpacker::Name() const {
    return QFileInfo(current_).fileName();
}

QString ArchiveUnpacker::Archiver() const {
    const QStringList refusedFolders = UpdateWrittenFolders(options_.programFolder);
    if (options_.archiver.isEmpty()) {
        const ArchiverChoice choice = FindArchiver(refusedFolders);
        for (const QString& refused : choice.refused)
            diagnostic_(QStringLiteral("Архиватор отвергнут, он лежит в папке обновлений: ") + refused);
        return choice.path;
    }
    if (LiesInside(options_.archiver, refusedFolders)) {
        diagnostic_(QStringLiteral("Архиватор отвергнут, он лежит в папке обновлений: ") + options_.archiver);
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
    members_.clear();
    staging_.reset();
    archiver_ = Archiver();
    if (archiver_.isEmpty() || !QFileInfo(archiver_).isExecutable()) {
        windowLog_(QStringLiteral("Не найден архиватор 7-Zip (7zz или 7z), архив ") + Name() +
                   QStringLiteral(" не распакован."));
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
    const QString output = QString::fromUtf8(process->readAllStandardOutput());
    // 0 is success, 1 a warning (some files locked or missing); 2 and above are errors.
    if (crashed || exitCode < 0 || exitCode > 1) {
        windowLog_(Failed(Name()));
        Finish(false);
        return;
    }
    if (step_ == Step::List) {
        members_ = ParseListing(output);
        const QString refusal =
            SizeRefusal(Name(), members_, QFileInfo(current_).size(),
                        QStorageInfo(options_.programFolder).bytesAvailable(), options_.limits);
        if (!refusal.isEmpty()) {
            windowLog_(refusal);
            Finish(false);
            return;
        }
        Extract();
        return;
    }
    if (Overflowed()) {
        Finish(false);
        return;
    }
    Finish(MoveMembers());
}

void ArchiveUnpacker::Extract() {
    staging_ = std::make_unique<StagingFolder>(options_.programFolder + QStringLiteral("info/"));
    if (!staging_->IsValid()) {
        windowLog_(Failed(Name()));
        Finish(false);
        return;
    }
    QStringList refused;
    for (const ArchiveMember& member : members_) {
        if (RefusedMember(member, members_)) {
            refused << member.path;
            Refuse(member.path);
        }
    }
    QStringList arguments{QStringLiteral("x"), QStringLiteral("-y"), current_,
                          QStringLiteral("-o") + staging_->Output()};
    if (!refused.isEmpty()) {
        // The refused members are left in the archive: named literally, without wildcards.
        QFile list(staging_->Path() + QStringLiteral("/refused.txt"));
        if (!list.open(QIODevice::WriteOnly) ||
            list.write(refused.join(QLatin1Char('\n')).toUtf8() + '\n') < 0) {
            windowLog_(Failed(Name()));
            Finish(false);
            return;
        }
        list.close();
        arguments << QStringLiteral("-spd") << QStringLiteral("-scsUTF-8")
                  << QStringLiteral("-x@") + list.fileName();
    }
    RunArchiver(Step::Extract, arguments);
}

bool ArchiveUnpacker::Overflowed() {
    if (!staging_)
        return false;
    const qint64 listed = UnpackedBytes(members_);
    const qint64 written = BytesBelow(staging_->Output());
    if (written <= listed)
        return false;
    windowLog_(QStringLiteral("Архив ") + Name() + QStringLiteral(" отвергнут: распаковано больше ") +
               QString::number(listed) + QStringLiteral(" байт, названных в оглавлении архива."));
    return true;
}

void ArchiveUnpacker::Refuse(const QString& member) {
    windowLog_(QStringLiteral("Файл архива ") + Name() + QStringLiteral(" отвергнут: ") + member);
}

bool ArchiveUnpacker::MoveMembers() {
    const QString out = staging_->Output();
    const QString info = options_.programFolder + QStringLiteral("info");
    std::vector<StagedMove> moves;
    for (const ArchiveMember& member : members_) {
        if (member.folder || RefusedMember(member, members_))
            continue;
        const QString relative = MemberPath(member.path);
        // A Windows name is written as it stands ("stati\win.htm" is one file name here).
        const QFileInfo literal(out + QLatin1Char('/') + member.path);
        StagedMove move{literal.exists() || literal.isSymLink() ? member.path : relative, relative};
        // What the archiver wrote must be a plain file inside the staging folder, bound for "info/".
        if (!MovePossible(staging_->Path(), info, move) ||
            !QFile::setPermissions(out + QLatin1Char('/') + move.staged, kMemberPermissions)) {
            Refuse(member.path);
            continue;
        }
        moves.push_back(std::move(move));
    }
    if (!WriteMoves(staging_->Path(), moves)) {
        windowLog_(Failed(Name()));
        return false;
    }
    bool ok = true;
    for (const StagedMove& move : moves) {
        if (!MoveStaged(staging_->Path(), info, move)) {
            windowLog_(QStringLiteral("Не удалось записать файл ") + move.target +
                       QStringLiteral(" архива ") + Name() + QStringLiteral("."));
            ok = false;
        }
    }
    return ok;
}

void ArchiveUnpacker::Finish(bool ok) {
    const QString path = current_;
    current_.clear();
    staging_.reset();
    members_.clear();
    emit Unpacked(path, ok);
    StartNext();
}
