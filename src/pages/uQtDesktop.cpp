/*
 * Implements Desktop with Qt. OpenUrl treats its input as an address when it has one of four
 * scheme prefixes (ASCII case ignored), and otherwise as a file path resolved against the program
 * folder. A missing file and a URL that cannot be opened are both logged, when there is a log, and
 * reported through the callback in Russian. StartProgram resolves the path and starts it detached,
 * returning false when resolution gives nothing.
 */
#include "pages/uQtDesktop.h"

#include "pages/uPaths.h"
#include "util/uFiles.h"
#include "util/uLog.h"
#include "util/uSwitches.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

QtDesktop::QtDesktop(QString programFolder, const Log* log, std::function<void(const QString&)> report)
    : programFolder_(std::move(programFolder)), log_(log), report_(std::move(report)) {}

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
        // A path that is still relative after resolving is tried once more under the program
        // folder.
        QString path = ResolvePath(pathOrAddress, programFolder_);
        if (!path.isEmpty() && QDir::isRelativePath(path))
            path = ResolvePath(programFolder_ + path, programFolder_);
        // Existence is checked before the hand-over, so a missing file is reported as not found
        // rather than as having no program to open it.
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            if (log_)
                log_->WriteLog(QStringLiteral("Cannot open: ") + pathOrAddress);
            Report(QStringLiteral("Файл не найден: ") + QDir::toNativeSeparators(Slashes(pathOrAddress)));
            return;
        }
        url = QUrl::fromLocalFile(path);
    }
    // An invalid URL and a refusal by openUrl end here alike; for a local file, the message names
    // the path with native separators.
    if (!url.isValid() || !QDesktopServices::openUrl(url)) {
        if (log_)
            log_->WriteLog(QStringLiteral("Cannot open: ") + pathOrAddress);
        Report(QStringLiteral("Не удалось открыть ") +
               (url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : pathOrAddress) +
               QStringLiteral(": в системе не найдена программа, которая открывает такие файлы и адреса."));
    }
}

bool QtDesktop::StartProgram(const QString& program) {
    const QString path = ResolvePath(program, programFolder_);
    if (path.isEmpty())
        return false;
    // The program gets an empty argument list; the result only says whether the process started.
    return QProcess::startDetached(path, {});
}
