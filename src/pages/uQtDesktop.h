#pragma once

#include "pages/Desktop.h"

#include <functional>

class Log;

// Desktop on Qt: files and addresses go to QDesktopServices, programs to QProcess::startDetached.
// Nothing passes through a shell.
class QtDesktop : public Desktop {
public:
    // programFolder (ending with '/') resolves stored paths; log may be null. report tells the user, in
    // a sentence of its own, what could not be opened and why (none: only the log hears of it).
    explicit QtDesktop(QString programFolder, const Log* log = nullptr,
                       std::function<void(const QString& message)> report = {});

    // A web ("http", "https", "ftp") or mail ("mailto") address is opened as it is; anything else is a
    // file path, resolved like every stored path and opened as a local file. A file that is not there,
    // or no program to open it with, is reported.
    void OpenUrl(const QString& pathOrAddress) override;
    // program is a file path; it is started without arguments and without waiting.
    bool StartProgram(const QString& program) override;

private:
    void Report(const QString& message) const;

    QString programFolder_;
    const Log* log_;
    std::function<void(const QString& message)> report_;
};
