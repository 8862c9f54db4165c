/*
 * Keeps the terminal quiet unless diagnostics are asked for: QuietTerminal adds a Chromium log
 * level to the engine's flags variable and installs a handler that lets through only critical and
 * fatal Qt messages.
 */
#include "shell/uQuietTerminal.h"

#include <QtGlobal>

namespace quiet {

namespace {

QtMessageHandler previousHandler = nullptr;

void DropChatter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Debug, info and warning messages are dropped; the rest go to the handler installed before,
    // when there was one.
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        if (previousHandler)
            previousHandler(type, context, message);
    }
}

} // namespace

bool DiagnosticsWanted(const CommandLine& args, const QByteArray& variable) {
    return args.IsLog() || !variable.isEmpty();
}

QByteArray QuietChromiumFlags(const QByteArray& flags) {
    if (flags.contains("--log-level") || flags.contains("--enable-logging"))
        return flags; // the user chose Chromium's logging himself
    // Empty flags give "--log-level=3", the trim removing the leading space.
    return (flags + " --log-level=3").trimmed();
}

void QuietTerminal(const CommandLine& args) {
    if (DiagnosticsWanted(args, qgetenv(kDiagnosticsVariable)))
        return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QuietChromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    previousHandler = qInstallMessageHandler(DropChatter);
}

} // namespace quiet
