#include "updater/uArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <system_error>

namespace {

QString Clean(QString path) {
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool Inside(const QString& canonical, const QString& folderCanonical) {
    return canonical.startsWith(folderCanonical + QLatin1Char('/'));
}

} // namespace

std::vector<ArchiveMember> ParseListing(const QString& listing) {
    std::vector<ArchiveMember> members;
    ArchiveMember* current = nullptr;
    const QStringList lines = listing.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1String(" = "));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 3);
        if (key == QLatin1String("Path")) {
            members.push_back({value, false, false});
            current = &members.back();
        } else if (!current) {
            continue;
        } else if (key == QLatin1String("Folder")) {
            current->folder = value == QLatin1String("+");
        } else if (key == QLatin1String("Symbolic Link") || key == QLatin1String("Hard Link")) {
            if (!value.isEmpty())
                current->link = true;
        } else if (key == QLatin1String("Mode")) {
            current->link = current->link || value.startsWith(QLatin1Char('l'));
            current->folder = current->folder || value.startsWith(QLatin1Char('d'));
        } else if (key == QLatin1String("Attributes")) {
            // "D drwxr-xr-x": the Windows attributes, then the Unix mode when there is one.
            const qsizetype blank = value.indexOf(QLatin1Char(' '));
            const QString windows = blank < 0 ? value : value.left(blank);
            const QString unixMode = blank < 0 ? QString() : value.mid(blank + 1);
            current->folder = current->folder || windows.contains(QLatin1Char('D')) ||
                              unixMode.startsWith(QLatin1Char('d'));
            current->link = current->link || unixMode.startsWith(QLatin1Char('l'));
        }
    }
    return members;
}

bool RefusedMember(const ArchiveMember& member, const std::vector<ArchiveMember>& all) {
    const QString path = Clean(member.path);
    if (member.link || path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return true;
    if (path.size() >= 2 && path[1] == QLatin1Char(':'))
        return true;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return true;
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return true;
    for (const ArchiveMember& other : all) {
        if (!other.link)
            continue;
        const QString linkPath = Clean(other.path);
        if (path.startsWith(linkPath + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString FindArchiver(const QString& programFolder) {
    for (const char* name : {"7zz", "7z"}) {
        const QFileInfo local(programFolder + QStringLiteral("info/") + QString::fromLatin1(name));
        if (local.isFile() && local.isExecutable())
            return local.absoluteFilePath();
    }
    for (const char* name : {"7zz", "7z"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

ArchiveUnpacker::ArchiveUnpacker(Options options, std::function<void(const QString&)> windowLog,
                                 std::function<void(const QString&)> diagnostic, QObject* parent)
    : QObject(parent), options_(std::move(options)), windowLog_(std::move(windowLog)),
      diagnostic_(std::move(diagnostic)) {}

ArchiveUnpacker::~ArchiveUnpacker() {
    if (process_) {
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(3000);
    }
}

void ArchiveUnpacker::Unpack(const QString& path) {
    queue_.append(path);
    if (current_.isEmpty())
        StartNext();
}

void ArchiveUnpacker::Stop() {
    queue_.clear();
    if (process_) {
        QProcess* process = process_;
        process_ = nullptr;
        process->disconnect(this);
        process->kill();
        process->waitForFinished(3000);
        process->deleteLater();
    }
    // The members are moved in one step of the event loop, so a stop never falls in the middle of it.
    current_.clear();
    members_.clear();
    staging_.reset();
}

bool ArchiveUnpacker::Idle() const {
    return current_.isEmpty() && queue_.isEmpty();
}

QString ArchiveUnpacker::Name() const {
    return QFileInfo(current_).fileName();
}

void ArchiveUnpacker::StartNext() {
    if (queue_.isEmpty())
        return;
    current_ = queue_.takeFirst();
    members_.clear();
    staging_.reset();
    archiver_ = options_.archiver.isEmpty() ? FindArchiver(options_.programFolder) : options_.archiver;
    if (archiver_.isEmpty() || !QFileInfo(archiver_).isExecutable()) {
        windowLog_(QStringLiteral("Не найден архиватор 7-Zip (7zz или 7z), архив ") + Name() +
                   QStringLiteral(" не распакован."));
        // Reported after the caller's own step, like every other end.
        QTimer::singleShot(0, this, [this, path = current_] {
            if (current_ == path)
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
    connect(process_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        OnArchiverEnded(exitCode, status != QProcess::NormalExit);
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            OnArchiverEnded(-1, true);
    });
    QTimer::singleShot(options_.timeoutMs, process_, [p = process_] { p->kill(); });
    if (step == Step::Extract)
        diagnostic_(archiver_ + arguments.join(QLatin1Char(' ')));
    process_->start(archiver_, arguments);
}

void ArchiveUnpacker::OnArchiverEnded(int exitCode, bool crashed) {
    if (!process_)
        return;
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    process->deleteLater();
    const QString output = QString::fromUtf8(process->readAllStandardOutput());
    // 0 is success, 1 a warning (some files locked or missing); 2 and above are errors.
    if (crashed || exitCode < 0 || exitCode > 1) {
        windowLog_(QStringLiteral("Ошибка распаковки архива ") + Name() + QStringLiteral("."));
        Finish(false);
        return;
    }
    if (step_ == Step::List) {
        Extract(output);
        return;
    }
    Finish(MoveMembers());
}

void ArchiveUnpacker::Extract(const QString& listing) {
    members_ = ParseListing(listing);
    const QString info = options_.programFolder + QStringLiteral("info/");
    staging_ = std::make_unique<QTemporaryDir>(info + QStringLiteral(".unpack-XXXXXX"));
    if (!staging_->isValid() || !QDir(staging_->path()).mkdir(QStringLiteral("out"))) {
        windowLog_(QStringLiteral("Ошибка распаковки архива ") + Name() + QStringLiteral("."));
        Finish(false);
        return;
    }
    QStringList refused;
    for (const ArchiveMember& member : members_) {
        if (RefusedMember(member, members_)) {
            refused << member.path;
            windowLog_(QStringLiteral("Файл архива ") + Name() + QStringLiteral(" отвергнут: ") +
                       member.path);
        }
    }
    QStringList arguments{QStringLiteral("x"), QStringLiteral("-y"), current_,
                          QStringLiteral("-o") + staging_->path() + QStringLiteral("/out")};
    if (!refused.isEmpty()) {
        // The refused members are left in the archive: named literally, without wildcards.
        QFile list(staging_->path() + QStringLiteral("/refused.txt"));
        if (!list.open(QIODevice::WriteOnly) ||
            list.write(refused.join(QLatin1Char('\n')).toUtf8() + '\n') < 0) {
            windowLog_(QStringLiteral("Ошибка распаковки архива ") + Name() + QStringLiteral("."));
            Finish(false);
            return;
        }
        list.close();
        arguments << QStringLiteral("-spd") << QStringLiteral("-scsUTF-8")
                  << QStringLiteral("-x@") + list.fileName();
    }
    RunArchiver(Step::Extract, arguments);
}

bool ArchiveUnpacker::MoveMembers() {
    const QString out = staging_->path() + QStringLiteral("/out");
    const QString outCanonical = QFileInfo(out).canonicalFilePath();
    const QString info = options_.programFolder + QStringLiteral("info");
    const QString infoCanonical = QFileInfo(info).canonicalFilePath();
    bool ok = true;
    for (const ArchiveMember& member : members_) {
        if (member.folder || RefusedMember(member, members_))
            continue;
        const QString relative = Clean(member.path);
        const QFileInfo staged(out + QLatin1Char('/') + relative);
        // What the archiver wrote must be a plain file inside the staging folder.
        if (staged.isSymLink() || !staged.isFile() || !Inside(staged.canonicalFilePath(), outCanonical)) {
            windowLog_(QStringLiteral("Файл архива ") + Name() + QStringLiteral(" отвергнут: ") +
                       member.path);
            continue;
        }
        const QString target = info + QLatin1Char('/') + relative;
        const QString targetFolder = QFileInfo(target).absolutePath();
        QDir().mkpath(targetFolder);
        const QString folderCanonical = QFileInfo(targetFolder).canonicalFilePath();
        if (folderCanonical != infoCanonical && !Inside(folderCanonical, infoCanonical)) {
            windowLog_(QStringLiteral("Файл архива ") + Name() + QStringLiteral(" отвергнут: ") +
                       member.path);
            continue;
        }
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(staged.absoluteFilePath()).toStdString(),
                                QFile::encodeName(target).toStdString(), error);
        if (error) {
            windowLog_(QStringLiteral("Не удалось записать файл ") + relative + QStringLiteral(" архива ") +
                       Name() + QStringLiteral("."));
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
