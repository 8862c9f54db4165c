#pragma once

#include "pages/Desktop.h"

#include <QObject>

#include <functional>
#include <memory>

class Log;

// Desktop on Qt: files and addresses go to the desktop's opener (xdg-open, else QDesktopServices),
// programs to QProcess::startDetached. Nothing passes through a shell.
class QtDesktop : public Desktop {
public:
    // programFolder (ending with '/') resolves stored paths; log may be null. report tells the user, in
    // a sentence of its own, what could not be opened and why (none: only the log hears of it).
    explicit QtDesktop(QString programFolder, const Log* log = nullptr,
                       std::function<void(const QString& message)> report = {});
    ~QtDesktop() override;
    QtDesktop(const QtDesktop&) = delete;
    QtDesktop& operator=(const QtDesktop&) = delete;

    // A web ("http", "https", "ftp") or mail ("mailto") address is opened as it is; anything else is a
    // file path, resolved like every stored path and opened as a local file. A file that is not there,
    // no program to open it with, or a program that fails on it, is reported. xdg-open is started and watched
    // without waiting: it starts fine even when the desktop has no program for the type, and only its exit
    // code tells, so a non-zero exit is reported when it comes. Needs an event loop for that report.
    void OpenUrl(const QString& pathOrAddress) override;
    // program is a file path; it is started without arguments and without waiting.
    bool StartProgram(const QString& program) override;

    // Openers started and not ended yet.
    int PendingOpens() const;

private:
    void Report(const QString& message) const;
    // "Не удалось открыть <shown>: <why>." to the user; the cause goes to the log.
    void ReportCannotOpen(const QString& pathOrAddress, const QString& shown, const QString& cause,
                          const QString& why) const;
    void ReportNoHandler(const QString& pathOrAddress, const QString& shown, const QString& cause) const;
    // What a non-zero exit of xdg-open says: no program for the type, or the program failed.
    void ReportOpenerExit(const QString& pathOrAddress, const QString& shown, int code) const;
    // Hands target to xdg-open, watched; false when there is no xdg-open on the PATH.
    bool StartOpener(const QString& target, const QString& pathOrAddress, const QString& shown);

    QString programFolder_;
    const Log* log_;
    std::function<void(const QString& message)> report_;
    // Parent of the running openers. One still running when this ends loses its watcher: xdg-open
    // itself is ended, the program it started (a viewer it waits for) goes on.
    std::unique_ptr<QObject> openers_;
};
