#pragma once

// An edition bundle taken in (`StageBundle`): its texts checked as the site's would be (CheckEdition),
// then every member streamed into a private folder while its size and SHA-256 are checked against the
// manifest. Nothing of it reaches the catalogue or the program's folders here: the run takes the staged
// members only once the whole bundle has passed, and a bundle that fails anywhere leaves nothing behind.

#include "updater/uEditionCheck.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

namespace edition {
class BundleReader;
}

struct StagedBundle {
    bool ok = false;
    QStringList refusal; // the log's lines when not ok (empty when stopped)
    EditionCheck check;  // the manifest and the key list, when ok
    // The members by their manifest name, each a file in `folder`.
    QHash<QString, QString> members;
    std::shared_ptr<QTemporaryDir> folder; // removed with the last copy
};

struct BundleStageOptions {
    EditionState state; // a copy: the staging runs off the window's thread
    EditionTrust trust;
    QDateTime now;
    QString stagingParent;   // where the private folder is made (the program folder)
    qint64 diskReserve = 0;  // bytes left free on its disk
    qint64 maxTextBytes = 0; // each of the four texts (the trust's manifest cap when 0)
};

// Reads the bundle at `path`. Looks at `cancelled` between pieces; a cancelled staging is not ok and
// has no refusal.
StagedBundle StageBundle(const QString& path, const BundleStageOptions& options,
                         const std::atomic<bool>& cancelled);
// The same from a reader opened already (a bundle in memory: the fuzz target).
StagedBundle StageBundle(edition::BundleReader& reader, const BundleStageOptions& options,
                         const std::atomic<bool>& cancelled);
