// Fuzz target of the edition bundle as the update takes it in: the input is a bundle, read from memory,
// verified against the sample root key at a fixed time, every member staged and checked.
//
// A bundle that passes must hold in its staging folder exactly what the manifest names for each member
// (size and SHA-256), and members only of the manifest; one that fails must leave no staging folder
// behind and say why in two lines.

#include "signing/uEditionBundle.h"
#include "updater/uBundleStaging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The sample publisher's root (data/publisher/keys/sample-root.pub).
constexpr char kRoot[] = "RWQoX3u6nr3hbdV5mOGWn5lLqTh0o2vO5uOHIXdikoAmED4Mdc80+nWH";

BundleStageOptions Options(const QString& parent) {
    static const minisign::PublicKey root = *minisign::ParsePublicKey(QByteArray(kRoot));
    BundleStageOptions options{EditionState(parent + QLatin1Char('/')), {}, {}, parent, 0, 1 << 16};
    options.trust.roots = {root};
    options.trust.requireSignature = true;
    // Within the valid-until of the seeds' edition.
    options.now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    return options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir parent;
    Check(parent.isValid());
    edition::BundleReader reader(
        QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const std::atomic<bool> cancelled{false};
    StagedBundle staged = StageBundle(reader, Options(parent.path()), cancelled);
    if (staged.ok) {
        Check(staged.refusal.isEmpty() && staged.folder && staged.folder->isValid());
        const edition::Manifest& m = staged.check.manifest;
        for (auto it = staged.members.cbegin(); it != staged.members.cend(); ++it) {
            const edition::Entry* entry = m.File(it.key());
            if (!entry)
                for (const edition::Entry& feed : m.feeds)
                    if (feed.name == it.key())
                        entry = &feed;
            Check(entry != nullptr);
            QFile file(it.value());
            Check(file.open(QIODevice::ReadOnly) && file.size() == entry->size);
            Check(edition::Sha256(file.readAll()) == entry->sha256);
        }
    } else {
        Check(staged.refusal.size() == 2 && !staged.folder);
    }
    staged = StagedBundle();
    Check(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    return 0;
}
