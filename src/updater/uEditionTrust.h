#pragma once

// Which publisher the program takes editions from (`EditionTrust`): its root public keys, whether a site
// without a signed edition is refused, and how large a manifest may be.

#include "signing/uMinisign.h"
#include "util/uSettingsSchema.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QSettings;

struct EditionTrust {
    std::vector<minisign::PublicKey> roots; // none: no edition can be verified
    bool requireSignature = false;          // the settings default is true (setting::kRequireSignature)
    qint64 maxManifestBytes = setting::kMaxManifestMiB.fallback * setting::kMiB;

    // The program's own root keys: those built in (the build's VELOMAR_ROOT_KEYS) and the public key
    // files (*.pub) of installedFolder, the read-only share/velomar/keys/ of the installation. The
    // environment variable VELOMAR_ROOT_KEYS, else the setting Update/RootKeys, when given, names the
    // files trusted in their place (another publisher; ';' between them). A file that is no public key
    // is written to `log` and adds nothing.
    static EditionTrust
    Read(const QSettings& settings, const QString& installedFolder,
         const std::function<void(const QString&)>& log,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    static const char* RootKeysVariable() { return "VELOMAR_ROOT_KEYS"; }
    // The keys built into the program.
    static std::vector<minisign::PublicKey> BuiltIn();
    // The public keys of these files (unreadable or malformed ones go to `log`).
    static std::vector<minisign::PublicKey> FromFiles(const QStringList& files,
                                                      const std::function<void(const QString&)>& log);
};
