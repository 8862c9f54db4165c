#pragma once

// The program keeps the terminal quiet: Chromium's log and Qt's messages are written only when the
// diagnostics are asked for.

#include "util/uSwitches.h"

#include <QByteArray>

namespace quiet {

// The environment variable that asks for the diagnostics on the terminal (any non-empty value).
const char* const kDiagnosticsVariable = "VELOMAR_DIAGNOSTICS";

// True when "/log" is the first argument or the environment variable is set.
bool DiagnosticsWanted(const CommandLine& args, const QByteArray& variable);

// Chromium's command-line flags with its log cut down to fatal errors, the other flags kept.
QByteArray QuietChromiumFlags(const QByteArray& flags);

// Unless the diagnostics are wanted: Chromium logs fatal errors only, and Qt's debug, information and
// warning messages (the engine's, the pages' console lines) are not written to the terminal. Runs before
// the application object exists.
void QuietTerminal(const CommandLine& args);

} // namespace quiet
