/*
 * Reads the process arguments into a CommandLine and answers the switch questions about them. The
 * case mapping is ASCII-only: every non-ASCII character stays as it is.
 */
#include "util/uSwitches.h"

// argv[0], the program name, is skipped; the other arguments are decoded from the local 8-bit
// encoding.
CommandLine CommandLine::FromProcess(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return CommandLine(args);
}

bool CommandLine::HasSwitch(const QString& sw) const {
    const QString wanted = AsciiLower(sw);
    for (const QString& a : args_)
        if (AsciiLower(a) == wanted)
            return true;
    return false;
}

QString CommandLine::UpdateFrom() const {
    // The switch is matched exactly, case included. An argument after it that begins with "--",
    // such as "--quit", counts as another switch and not as the file.
    const qsizetype at = args_.indexOf(QStringLiteral("--update-from"));
    if (at < 0 || at + 1 >= args_.size() || args_[at + 1].startsWith(QStringLiteral("--")))
        return {};
    return args_[at + 1];
}

bool CommandLine::IsLog() const {
    return AsciiLower(First()) == QLatin1String("/log");
}

QString AsciiLower(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

QString AsciiUpper(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - ('a' - 'A'));
    return out;
}
