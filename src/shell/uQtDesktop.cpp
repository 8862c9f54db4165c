/*
 * Opens files and addresses with the desktop's programs and starts other programs, reporting
 * failures to the log and through a report callback. OpenUrl turns its input into a URL, resolving
 * paths against the program folder. It prefers an asynchronous xdg-open process and falls back to
 * QDesktopServices when xdg-open is not found. Each xdg-open process is a child of one holder
 * object, and its signal handlers report a failed exit later. The holder is destroyed with the
 * QtDesktop, ending the processes.
 */
#include "shell/uQtDesktop.h"

#include "util/uFiles.h"
#include "util/uLog.h"
#include "util/uPaths.h"
#include "util/uSwitches.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

// openers_ is a plain object that only parents the running xdg-open processes.
QtDesktop::QtDesktop(QString programFolder, const Log* log, std::function<void(const QString&)> report)
    : programFolder_(std::move(programFolder)), log_(log), report_(std::move(report)),
      openers_(std::make_unique<QObject>()) {}

QtDesktop::~QtDesktop() {
    // Nothing is reported from here on: the processes are ended with their parent below.
    for (QObject* opener : openers_->children())
        opener->disconnect();
}

int QtDesktop::PendingOpens() const {
    int running = 0;
    // Finished processes stay children until their deferred deletion, but they are not counted as
    // running.
    for (const QProcess* opener : openers_->findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
        running += opener->state() != QProcess::NotRunning;
    return running;
}

void QtDesktop::Report(const QString& message) const {
    if (report_)
        report_(message);
}

namespace {
bool IsAddress(const QString& s) {
    const QString l = AsciiLower(s);
    for (const char* scheme : {"http://", "https://", "ftp://", "mailto:"})
        if (l.startsWith(QLatin1String(scheme)))
            return true;
    return false;
}
} // namespace

void QtDesktop::OpenUrl(const QString& pathOrAddress) {
    QUrl url;
    if (IsAddress(pathOrAddress)) {
        url = QUrl(pathOrAddress, QUrl::TolerantMode);
    } else {
        // A resolved path that is still relative is resolved again under the program folder.
        QString path = ResolvePath(pathOrAddress, programFolder_);
        if (!path.isEmpty() && QDir::isRelativePath(path))
            path = ResolvePath(programFolder_ + path, programFolder_);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            if (log_)
                log_->WriteLog(QStringLiteral("Cannot open: ") + pathOrAddress);
            Report(QStringLiteral("Файл не найден: ") + QDir::toNativeSeparators(Slashes(pathOrAddress)));
            return;
        }
        url = QUrl::fromLocalFile(path);
    }
    // Messages show local files in native form and addresses as given.
    const QString shown = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : pathOrAddress;
    if (!url.isValid()) {
        ReportNoHandler(pathOrAddress, shown, QStringLiteral("invalid address"));
        return;
    }
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    // StartOpener returns false only when xdg-open is missing. Otherwise it returns at once, and
    // the outcome is reported later from the process's signals.
    if (StartOpener(target, pathOrAddress, shown))
        return;
    if (!QDesktopServices::openUrl(url))
        ReportNoHandler(pathOrAddress, shown, QStringLiteral("no opener"));
}

void QtDesktop::ReportNoHandler(const QString& pathOrAddress, const QString& shown,
                                const QString& cause) const {
    ReportCannotOpen(
        pathOrAddress, shown, cause,
        QStringLiteral("в системе не найдена программа, которая открывает такие файлы и адреса"));
}

void QtDesktop::ReportCannotOpen(const QString& pathOrAddress, const QString& shown, const QString& cause,
                                 const QString& why) const {
    if (log_)
        log_->WriteLog(QStringLiteral("Cannot open: ") + pathOrAddress + QStringLiteral(" (") + cause +
                       QLatin1Char(')'));
    Report(QStringLiteral("Не удалось открыть ") + shown + QStringLiteral(": ") + why + QLatin1Char('.'));
}

void QtDesktop::ReportOpenerExit(const QString& pathOrAddress, const QString& shown, int code) const {
    // Exit code 4 gets its own message, since a program was found; every other non-zero code is
    // reported as no handler.
    const QString cause = QStringLiteral("xdg-open exit code ") + QString::number(code);
    // xdg-open: 1 bad arguments, 2 no such file, 3 no program for the type, 4 the program it started
    // failed.
    if (code == 4)
        ReportCannotOpen(
            pathOrAddress, shown, cause,
            QStringLiteral("программа, которая открывает такие файлы и адреса, завершилась с ошибкой"));
    else
        ReportNoHandler(pathOrAddress, shown, cause);
}

bool QtDesktop::StartOpener(const QString& target, const QString& pathOrAddress, const QString& shown) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // The process belongs to openers_ until it deletes itself after it ends.
    auto* process = new QProcess(openers_.get());
    process->setProgram(opener);
    process->setArguments({target});
    // The program xdg-open starts may outlive the watch; it must not write into pipes nobody reads.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [this, process, pathOrAddress, shown](int code, QProcess::ExitStatus status) {
                         // Only a normal exit with a non-zero code is reported; a crash goes
                         // unreported.
                         if (status == QProcess::NormalExit && code != 0)
                             ReportOpenerExit(pathOrAddress, shown, code);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [this, process, pathOrAddress, shown](QProcess::ProcessError error) {
                         // Only a failure to start is handled here, because finished is not
                         // emitted then; other errors are left to the finished handler.
                         if (error != QProcess::FailedToStart)
                             return;
                         ReportNoHandler(pathOrAddress, shown, QStringLiteral("xdg-open did not start"));
                         process->deleteLater();
                     });
    process->start();
    return true;
}

bool QtDesktop::StartProgram(const QString& program) {
    const QString path = ResolvePath(program, programFolder_);
    if (path.isEmpty())
        return false;
    // The program is started detached, without arguments. The result is false when the path does
    // not resolve or the start fails.
    return QProcess::startDetached(path, {});
}
