/*
 * Checks a signed edition bundle and copies its members into a temporary folder. StageBundle reads
 * the four signature texts in fixed order and passes them to CheckEdition. It then accepts each
 * following member only if the verified manifest lists it, once, with the same size. StageMember
 * streams each member to disk while hashing it, and the result maps each listed name to its staged
 * file. A failure returns a refusal, and a cancel returns an empty StagedBundle.
 */
#include "updater/uBundleStaging.h"

#include "signing/uEditionBundle.h"
#include "updater/uUpdateTexts.h"

#include <QFile>
#include <QSet>
#include <QStorageInfo>

namespace {

// Members are copied in 256 KiB pieces, so memory use stays fixed whatever a member's size.
constexpr qint64 kPiece = 256 * 1024;

StagedBundle Refused(const QString& cause) {
    StagedBundle refused;
    refused.refusal = {updtext::BundleRefused(), cause};
    return refused;
}

// Streams the reader's current member into `target`, checking it against `entry` on the way: a byte
// beyond the listed size ends it at once. Empty when it matches, else the cause.
QString StageMember(edition::BundleReader& reader, const edition::Entry& entry, const QString& target,
                    const std::atomic<bool>& cancelled) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return updtext::CauseWrite(file.errorString());
    edition::Sha256Stream sha;
    QByteArray piece(kPiece, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (cancelled)
            return QStringLiteral("stopped");
        const qint64 n = reader.Read(piece.data(), kPiece);
        if (n < 0)
            return updtext::BundleBroken(reader.Error());
        if (n == 0)
            break;
        total += n;
        // This is tested before the piece is written, so no more than entry.size bytes ever reach
        // the file.
        if (total > entry.size)
            return updtext::BundleMismatch(entry.name);
        sha.Add(QByteArrayView(piece.constData(), n));
        if (file.write(piece.constData(), n) != n)
            return updtext::CauseWrite(file.errorString());
    }
    // A member shorter than listed, or one with a wrong hash, is caught only here, once the reader
    // reports its end.
    if (total != entry.size || sha.Finish() != entry.sha256)
        return updtext::BundleMismatch(entry.name);
    if (!file.flush())
        return updtext::CauseWrite(file.errorString());
    return {};
}

} // namespace

StagedBundle StageBundle(const QString& path, const BundleStageOptions& options,
                         const std::atomic<bool>& cancelled) {
    edition::BundleReader reader(path);
    return StageBundle(reader, options, cancelled);
}

StagedBundle StageBundle(edition::BundleReader& reader, const BundleStageOptions& options,
                         const std::atomic<bool>& cancelled) {
    if (!reader.Error().isEmpty())
        return Refused(updtext::BundleUnreadable(reader.Error()));

    // The four texts first, in their order, each within the manifest's cap.
    const qint64 maxText = options.maxTextBytes > 0 ? options.maxTextBytes : options.trust.maxManifestBytes;
    EditionTexts texts;
    QByteArray* parts[4] = {&texts.manifest, &texts.manifestSignature, &texts.keys, &texts.keysSignature};
    for (int i = 0; i < 4; ++i) {
        const QString expected = QLatin1String(edition::kBundleTexts[i]);
        if (!reader.Next())
            return Refused(reader.Error().isEmpty() ? updtext::BundleNotEdition(expected)
                                                    : updtext::BundleBroken(reader.Error()));
        if (reader.Name() != expected || !reader.Regular())
            return Refused(updtext::BundleNotEdition(expected));
        if (!reader.ReadAll(maxText, *parts[i]))
            return Refused(updtext::BundleBroken(reader.Error()));
    }
    StagedBundle staged;
    staged.check = CheckEdition(texts, options.state, options.trust, options.now);
    if (!staged.check.verdict)
        return Refused(staged.check.cause);

    // The folder is made only after the signatures pass. It is shared, so every copy of the
    // StagedBundle keeps it, and it is removed with the last one.
    staged.folder =
        std::make_shared<QTemporaryDir>(options.stagingParent + QStringLiteral("/.bundle-XXXXXX"));
    if (!staged.folder->isValid())
        return Refused(updtext::CauseWrite(staged.folder->errorString()));
    QHash<QString, const edition::Entry*> listed;
    const edition::Manifest& manifest = staged.check.manifest;
    listed.reserve(static_cast<qsizetype>(manifest.feeds.size() + manifest.files.size()));
    for (const auto* entries : {&manifest.feeds, &manifest.files})
        for (const edition::Entry& entry : *entries)
            listed.insert(entry.name, &entry);

    QSet<QString> seen;
    while (reader.Next()) {
        if (cancelled)
            return {};
        const edition::Entry* entry = listed.value(reader.Name());
        // A name missing from the manifest, an entry that is not a regular file, or a second entry
        // with a name already staged refuses the whole bundle.
        if (!entry || !reader.Regular() || seen.contains(reader.Name()))
            return Refused(updtext::BundleNotListed(reader.Name()));
        seen.insert(entry->name);
        // The listed size is compared before the copy, so a wrong member is refused before
        // anything is written.
        if (reader.Size() != entry->size)
            return Refused(updtext::BundleMismatch(entry->name));
        const QStorageInfo disk(staged.folder->path());
        // With 1000 bytes free, a 700-byte member and a reserve of 400, the result is 300 < 400,
        // so the bundle is refused.
        if (disk.bytesAvailable() - entry->size < options.diskReserve)
            return Refused(updtext::CauseDiskSpace(updtext::DiskDetail(disk.bytesAvailable(), entry->size),
                                                   options.diskReserve));
        // Staged files are named by index (0, 1, 2...), so no name taken from the bundle ever
        // becomes a path on disk.
        const QString target = staged.folder->filePath(QString::number(staged.members.size()));
        const QString cause = StageMember(reader, *entry, target, cancelled);
        // Cancel is tested again after the copy, so a stopped copy returns empty rather than as a
        // refusal.
        if (cancelled)
            return {};
        if (!cause.isEmpty())
            return Refused(cause);
        staged.members.insert(entry->name, target);
    }
    // Next returning false means either the end or a read error; only an empty Error means the end
    // was reached.
    if (!reader.Error().isEmpty())
        return Refused(updtext::BundleBroken(reader.Error()));
    staged.ok = true;
    return staged;
}
