#pragma once

#include <QString>

#include "signing/uMinisign.h"

// velomar-site's commands for the publisher's keys (main.cpp describes them).
namespace publisher {

// velomar-site keygen --out BASENAME [--password] [--comment TEXT]
int KeygenCommand(int argc, char** argv);
// velomar-site keys --root SECRET... --out WWW --version N [--catalogue velomar] [--valid-days 365]
//                   [--edition PUB...] [--revoke KEYID...] [--new-root PUB...]
int KeysCommand(int argc, char** argv);

// The secret key of the file, its password (when it is encrypted) the first line of `passwordFile`, or
// asked for (AskPassword) when that is empty. Throws std::runtime_error.
minisign::SecretKey LoadSecretKey(const QString& path, const QString& passwordFile = QString());

} // namespace publisher
