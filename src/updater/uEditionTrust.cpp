/*
 * Assembles the root keys and signature settings for updates. Keys named by the environment or a
 * setting replace everything else. Otherwise the built-in keys come first, with any ".pub" files
 * from the installed folder added after them. Duplicate keys are dropped in every source.
 */
#include "updater/uEditionTrust.h"

#include "updater/RootKeys.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>

namespace {

// Keeps the first occurrence, so order follows the sources.
void AddNew(std::vector<minisign::PublicKey>& keys, const minisign::PublicKey& key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(key);
}

} // namespace

std::vector<minisign::PublicKey> EditionTrust::BuiltIn() {
    std::vector<minisign::PublicKey> keys;
    for (const char* line : kBuiltInRootKeys) {
        // A null entry ends the table; an entry that does not parse is skipped.
        if (!line)
            break;
        if (const auto key = minisign::ParsePublicKey(QByteArrayView(line)))
            AddNew(keys, *key);
    }
    return keys;
}

std::vector<minisign::PublicKey> EditionTrust::FromFiles(const QStringList& files,
                                                         const std::function<void(const QString&)>& log) {
    std::vector<minisign::PublicKey> keys;
    for (const QString& path : files) {
        QFile file(path);
        // A file that cannot be opened or is 4096 bytes or more is treated as holding no key.
        const auto key = file.open(QIODevice::ReadOnly) && file.size() < 4096
                             ? minisign::ParsePublicKey(file.readAll())
                             : std::nullopt;
        if (key)
            AddNew(keys, *key);
        else if (log)
            log(QStringLiteral("Root key file ignored, no minisign public key: ") + path);
    }
    return keys;
}

EditionTrust EditionTrust::Read(const QSettings& settings, const QString& installedFolder,
                                const std::function<void(const QString&)>& log,
                                const QProcessEnvironment& environment) {
    EditionTrust trust;
    trust.requireSignature = setting::Read(settings, setting::kRequireSignature);
    trust.maxManifestBytes = setting::Read(settings, setting::kMaxManifestMiB) * setting::kMiB;
    // The environment variable takes precedence over the setting.
    QString named = environment.value(QLatin1String(RootKeysVariable())).trimmed();
    if (named.isEmpty())
        named = setting::Read(settings, setting::kUpdateRootKeys);
    if (!named.isEmpty()) {
        // Paths are split on ';' with empty pieces skipped; if none holds a key, roots stay empty,
        // and the fetch then either refuses or runs unsigned.
        trust.roots = FromFiles(named.split(QLatin1Char(';'), Qt::SkipEmptyParts), log);
        return trust;
    }
    trust.roots = BuiltIn();
    QStringList installed;
    // Only plain files matching "*.pub" are read, in the folder's listing order.
    for (const QString& name : QDir(installedFolder).entryList({QStringLiteral("*.pub")}, QDir::Files))
        installed << installedFolder + QLatin1Char('/') + name;
    for (const minisign::PublicKey& key : FromFiles(installed, log))
        AddNew(trust.roots, key);
    return trust;
}
