#pragma once

#include <QByteArray>
#include <QString>

// The passwords of secret key files for velomar-site's commands.
namespace publisher {

// A password typed on the terminal without echo (the prompt on standard error), typed twice when
// `confirm` and then both must agree; the next line of standard input when it is no terminal. Throws
// std::runtime_error for an empty password or none at all.
QByteArray AskPassword(const QString& prompt, bool confirm);

// The first line of a file. Throws.
QByteArray PasswordFromFile(const QString& path);

} // namespace publisher
