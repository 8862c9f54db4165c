#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "signing/uEditionManifest.h"
#include "signing/uMinisign.h"

// A signed edition: its manifest edition.txt (src/signing/uEditionManifest.h), the size and SHA-256 of
// every answer of getupdate.php and every file the edition serves, and the manifest's signature
// edition.txt.minisig by the publisher's edition key, both in the edition's folder (Publisher.h), served
// by nginx as /edition.txt and /edition.txt.minisig.
namespace publisher {

inline const char* ManifestName() {
    return "edition.txt";
}
inline const char* ManifestSignatureName() {
    return "edition.txt.minisig";
}

// What signs an edition, and for how long it holds.
struct EditionSigning {
    minisign::SecretKey key;
    QString catalogue = edition::CatalogueId();
    int validDays = 14;
};

// The manifest's name of the answer published as feeds/NAME.xml: the query the program sends for it,
// without the leading '/', with "*" for the whole feed ("1/all" "getupdate.php?dateupd=*", "1/D",
// "2", "3/all", "3/U", "4"). Empty for any other name.
QString FeedQueryName(const QString& feedName);

// The entries of an edition folder: every answer of feeds/ (NAME.xml, uncompressed), every file under
// baners/, prices/ and update/; each list by name. Throws std::runtime_error for a file it cannot read
// or a feed file no query is answered with.
std::vector<edition::Entry> FeedEntries(const QString& editionDir);
// The answers of feeds/ by their query (FeedQueryName), each with its file; throws as FeedEntries.
std::vector<std::pair<QString, QString>> FeedAnswerFiles(const QString& editionDir);
std::vector<edition::Entry> FolderEntries(const QString& editionDir);

// The manifest of the edition folder, `number`, published `now` (to the second) and valid for the days
// of `signing`, naming its key.
edition::Manifest MakeManifest(const QString& editionDir, const EditionSigning& signing, quint64 number,
                               const QDateTime& now);

// The same manifest published `now` with a new valid-until, naming the key of `signing`.
edition::Manifest Refreshed(const edition::Manifest& served, const EditionSigning& signing,
                            const QDateTime& now);

// Writes editionDir/edition.txt and its signature, each written beside and renamed into place, each
// dated after the edition served so far's (`servedDir`, empty for none) so that no ETag repeats. Throws.
void WriteSignedManifest(const QString& editionDir, const edition::Manifest& manifest,
                         const minisign::SecretKey& key, const QString& servedDir);

// The manifest of the edition served in WWW (WWW/current), nothing when it has none (no edition, or one
// published unsigned). Throws std::runtime_error when it has one that is not a manifest.
std::optional<edition::Manifest> ServedManifest(const QString& www);

} // namespace publisher
