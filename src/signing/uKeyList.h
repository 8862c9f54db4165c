#pragma once

// Which keys may sign editions (`keys.txt`), and the program's decision on a signed key list and a
// signed manifest (`KeyChain`).
//
// Two kinds of key. A root key stays offline; it signs only the key list. An edition key lives on the
// publishing machine and signs each edition's manifest. The key list:
//
//   velomar-keys 1
//   catalogue velomar
//   version 3                             only grows
//   valid-until 2027-12-13T00:00:00Z
//   root RWQ...base64...                  the root keys this list trusts from now on (one or more)
//   edition RWQ...base64...               keys that may sign editions (none or more)
//   revoked 8A1F0C3B5D7E9F20              key ids no longer trusted, of either kind
//
// The header lines come first, in this order, then the root, edition and revoked lines in this order; no
// key id appears twice among the keys, nor twice among the revoked, and at least one root is not revoked.
//
// Its signature file (`keys.txt.minisig`) holds one signature block per signing root key. A list is
// taken when at least one root key the program trusts now has signed it, and every root key the list
// names that the program does not trust yet has signed it too (a root key is replaced by a list
// signed by the old and the new root); the first block of each key is the one that counts. From then on the
// program trusts the list's roots (less the revoked ones) in place of those it trusted before.

#include "signing/uEditionManifest.h"
#include "signing/uMinisign.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace edition {

struct KeyList {
    QString catalogue;
    quint64 version = 0;
    QDateTime validUntil; // UTC
    std::vector<minisign::PublicKey> roots;
    std::vector<minisign::PublicKey> editions;
    std::vector<minisign::KeyId> revoked;

    // The text as signed; throws std::invalid_argument for anything Parse would refuse.
    QByteArray Text() const;
    static std::optional<KeyList> Parse(QByteArrayView text, QString* why = nullptr);
    bool Revoked(const minisign::KeyId& id) const;
};

// Why a key list or a manifest was refused.
enum class Refusal {
    None,
    Malformed,      // not the format (detail: the line)
    BadSignature,   // no signature of a trusted key holds, or a new root's is missing
    OtherCatalogue, // detail: the catalogue named
    OlderList,      // a key list older than the one taken before (detail: its version)
    ListExpired,    // detail: its valid-until
    UnknownKey,     // the manifest's key is not an edition key of the list (detail: its id)
    RevokedKey,     // detail: its id
    OlderEdition,   // rollback (detail: its number)
    EditionExpired, // freeze (detail: its valid-until)
};

struct Verdict {
    Refusal refusal = Refusal::None;
    QString detail;
    explicit operator bool() const { return refusal == Refusal::None; }
};

// The program's trust: the root keys it holds, and the key list it took last. Nothing here touches a
// file or the network; UpdateRun keeps the state (see EditionState in the updater).
class KeyChain {
public:
    // roots: the root keys trusted now (compiled in, installed, or those of the last list taken).
    // minListVersion: the version of the last key list taken (0: none yet).
    KeyChain(std::vector<minisign::PublicKey> roots, quint64 minListVersion = 0);

    // Takes a key list, signed, for `catalogue`, at `now`: on success its roots replace the trusted ones.
    Verdict TakeKeyList(QByteArrayView text, QByteArrayView signatures, const QString& catalogue,
                        const QDateTime& now);
    // Checks a manifest, signed by an edition key of the list taken (TakeKeyList first), for
    // `catalogue`, not older than minEdition, valid at `now` (and the list still valid then). The first
    // signature block counts. On success `out` holds it.
    Verdict CheckManifest(QByteArrayView text, QByteArrayView signature, const QString& catalogue,
                          quint64 minEdition, const QDateTime& now, Manifest& out) const;

    const std::vector<minisign::PublicKey>& Roots() const { return roots_; }
    const std::optional<KeyList>& List() const { return list_; }

private:
    std::vector<minisign::PublicKey> roots_;
    quint64 minListVersion_ = 0;
    std::optional<KeyList> list_;
};

} // namespace edition
