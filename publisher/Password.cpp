/*
 * Gets the passwords of secret key files from one of three places: a terminal with echo turned
 * off, a line of piped standard input, or the first line of a file. AskPassword chooses between
 * terminal and pipe with isatty. When it uses the terminal, Typed writes the prompt to standard
 * error and reads a line while a NoEcho object holds echo off. Every failure throws
 * std::runtime_error through Fail.
 */
#include "Password.h"

#include <QFile>
#include <cstdio>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace publisher {
namespace {

[[noreturn]] void Fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// The terminal's echo off for as long as the object lives.
class NoEcho {
public:
    NoEcho() {
        // If standard input is not a terminal, tcgetattr fails, active_ stays false and the
        // destructor restores nothing.
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so the cursor moves on after Enter even though the
        // typed characters stay hidden.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH discards input that was typed before the prompt.
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho() {
        if (active_)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// One line of standard input without its line break; nothing at its end.
bool ReadLine(QByteArray& line) {
    line.clear();
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    // Returns false only when nothing was read and end of file was reached. An input of "\n" gives
    // an empty line and true, which AskPassword then rejects as an empty password.
    return !line.isEmpty() || !std::feof(stdin);
}

QByteArray Typed(const QString& prompt) {
    std::fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
    std::fflush(stderr);
    const NoEcho quiet;
    QByteArray line;
    ReadLine(line);
    return line;
}

} // namespace

QByteArray AskPassword(const QString& prompt, bool confirm) {
    QByteArray password;
    if (::isatty(STDIN_FILENO)) {
        password = Typed(prompt + QStringLiteral(": "));
        // The second prompt appears only after a non-empty first entry; an empty entry goes
        // straight to the empty-password failure.
        if (confirm && !password.isEmpty() && Typed(prompt + QStringLiteral(" (again): ")) != password)
            Fail(QStringLiteral("the passwords differ"));
    } else if (!ReadLine(password)) {
        Fail(QStringLiteral("no password on standard input"));
    }
    if (password.isEmpty())
        Fail(QStringLiteral("an empty password"));
    return password;
}

QByteArray PasswordFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + path);
    // readLine keeps the line break. Stripping "\n" and then "\r" lets files with CRLF endings
    // work, and only the first line is ever used.
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        Fail(QStringLiteral("no password in ") + path);
    return line;
}

} // namespace publisher
