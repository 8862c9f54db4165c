/*
 * Turns key lists into text and back, and decides whether a signed key list or a signed manifest
 * is taken. KeyList::Text and KeyList::Parse hold to the same layout (four header lines in fixed
 * order, then root, edition and revoked lines) and the same uniqueness rules.
 * KeyChain::TakeKeyList parses a list and checks its signatures against the roots trusted now and
 * the list's own new roots, then its catalogue, version and expiry. Only if all of these pass does
 * it replace the trusted roots, the minimum version and the stored list. CheckManifest reads that
 * stored list, so it refuses every manifest until TakeKeyList has once succeeded.
 */
#include "signing/uKeyList.h"

#include "signing/uStrictText.h"

#include <stdexcept>

namespace edition {

namespace {

constexpr QByteArrayView kHeader = "velomar-keys 1";

bool Fail(QString* why, int line, const QString& text) {
    if (why)
        *why = QStringLiteral("line %1: %2").arg(line).arg(text);
    return false;
}

bool Contains(const std::vector<minisign::PublicKey>& keys, const minisign::KeyId& id) {
    return std::any_of(keys.begin(), keys.end(), [&](const minisign::PublicKey& k) { return k.id == id; });
}

QString IdText(const minisign::KeyId& id) {
    return minisign::KeyIdText(id);
}

// The first signature block by `key` holds over `text`.
bool SignedBy(const minisign::PublicKey& key, const std::vector<minisign::Signature>& blocks,
              QByteArrayView text) {
    // Only the first block bearing the key's id is tried. A later block by the same key is never
    // looked at, even one that would verify, and a key with no block fails.
    const auto block = std::find_if(blocks.begin(), blocks.end(),
                                    [&](const minisign::Signature& s) { return s.id == key.id; });
    return block != blocks.end() && minisign::Verify(key, *block, text);
}

} // namespace

QByteArray KeyList::Text() const {
    // An empty TimeText counts as a time that cannot be written, the same refusal as an unclean
    // catalogue, a version above strict::kMaxDecimal or no root.
    const QByteArray until = TimeText(validUntil);
    if (!strict::CleanToken(catalogue) || version > strict::kMaxDecimal || until.isEmpty() || roots.empty())
        throw std::invalid_argument("key list: a header field is not valid");
    QByteArray out = kHeader.toByteArray() + '\n';
    out += "catalogue " + catalogue.toUtf8() + '\n';
    out += "version " + QByteArray::number(version) + '\n';
    out += "valid-until " + until + '\n';
    // One id list serves roots and editions together, so a key may not be both a root and an
    // edition key; Parse refuses the same.
    std::vector<minisign::KeyId> ids;
    const auto unique = [&](const minisign::KeyId& id) {
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            throw std::invalid_argument("key list: key id listed twice: " + IdText(id).toStdString());
        ids.push_back(id);
    };
    for (const auto& k : roots) {
        unique(k.id);
        out += "root " + minisign::PublicKeyLine(k) + '\n';
    }
    for (const auto& k : editions) {
        unique(k.id);
        out += "edition " + minisign::PublicKeyLine(k) + '\n';
    }
    // Cleared before the revoked lines, so a revoked id may repeat the id of a listed key (a root
    // named and revoked at once) but not another revoked id.
    ids.clear();
    for (const auto& id : revoked) {
        unique(id);
        out += "revoked " + IdText(id).toLatin1() + '\n';
    }
    // Checked after the revoked ids are known; roots is not empty here, so all_of cannot pass on
    // an empty range.
    if (std::all_of(roots.begin(), roots.end(), [&](const minisign::PublicKey& k) { return Revoked(k.id); }))
        throw std::invalid_argument("key list: every root key is revoked");
    return out;
}

std::optional<KeyList> KeyList::Parse(QByteArrayView text, QString* why) {
    strict::LineReader lines(text);
    KeyList list;
    // Reads the next line and strips the expected prefix; nullopt when the text has ended or the
    // line starts otherwise.
    const auto header = [&](QByteArrayView prefix) -> std::optional<QByteArrayView> {
        const auto line = lines.Next();
        return line ? strict::After(*line, prefix) : std::nullopt;
    };
    const auto magic = header(kHeader);
    // The first line must be exactly kHeader: "velomar-keys 12" leaves "2" after the prefix and is
    // refused.
    if (!magic || !magic->isEmpty()) {
        Fail(why, 1, QStringLiteral("not a key list"));
        return std::nullopt;
    }
    const auto catalogue = header("catalogue ");
    if (!catalogue || !strict::CleanToken(QString::fromLatin1(*catalogue))) {
        Fail(why, 2, QStringLiteral("catalogue"));
        return std::nullopt;
    }
    list.catalogue = QString::fromLatin1(*catalogue);
    const auto version = header("version ");
    const auto number = version ? strict::ParseDecimal(*version) : std::nullopt;
    if (!number) {
        Fail(why, 3, QStringLiteral("version"));
        return std::nullopt;
    }
    list.version = *number;
    const auto until = header("valid-until ");
    list.validUntil = until ? strict::ParseTime(*until) : QDateTime();
    if (!list.validUntil.isValid()) {
        Fail(why, 4, QStringLiteral("valid-until"));
        return std::nullopt;
    }
    // The root lines, the edition lines, the revoked lines, in this order; no key id twice.
    enum { Roots, Editions, Gone } section = Roots;
    while (!lines.AtEnd()) {
        const auto line = lines.Next();
        // When Next yields no line, the failure is reported one past the current count.
        const int n = lines.Number() + (line ? 0 : 1);
        const auto root = line ? strict::After(*line, "root ") : std::nullopt;
        const auto edition = line && !root ? strict::After(*line, "edition ") : std::nullopt;
        const auto gone = line && !root && !edition ? strict::After(*line, "revoked ") : std::nullopt;
        // A root line is allowed only before any edition or revoked line, an edition line only
        // before any revoked line, and a revoked line anywhere after the header; root, edition,
        // root is refused at the second root.
        const bool inPlace = (root && section == Roots) || (edition && section <= Editions) || gone;
        if (!inPlace) {
            Fail(why, n, QStringLiteral("not a root, edition or revoked line in its place"));
            return std::nullopt;
        }
        if (gone) {
            // Once a revoked line is seen, section stays Gone, so any later root or edition line
            // fails inPlace.
            section = Gone;
            const auto id = minisign::ParseKeyIdText(*gone);
            if (!id || std::find(list.revoked.begin(), list.revoked.end(), *id) != list.revoked.end()) {
                Fail(why, n, QStringLiteral("revoked key id malformed or twice"));
                return std::nullopt;
            }
            list.revoked.push_back(*id);
            continue;
        }
        const QByteArrayView base64 = root ? *root : *edition;
        const auto key = minisign::ParsePublicKey(base64);
        // Ids are compared across both key kinds, matching the shared id list in Text.
        if (!key || Contains(list.roots, key->id) || Contains(list.editions, key->id)) {
            Fail(why, n, QStringLiteral("key malformed or its id twice"));
            return std::nullopt;
        }
        section = root ? Roots : Editions;
        (root ? list.roots : list.editions).push_back(*key);
    }
    // With no root line at all, all_of over an empty vector is true, so a list without roots is
    // refused here too.
    if (std::all_of(list.roots.begin(), list.roots.end(),
                    [&](const minisign::PublicKey& k) { return list.Revoked(k.id); })) {
        Fail(why, lines.Number(), QStringLiteral("no root key that is not revoked"));
        return std::nullopt;
    }
    return list;
}

bool KeyList::Revoked(const minisign::KeyId& id) const {
    return std::find(revoked.begin(), revoked.end(), id) != revoked.end();
}

KeyChain::KeyChain(std::vector<minisign::PublicKey> roots, quint64 minListVersion)
    : roots_(std::move(roots)), minListVersion_(minListVersion) {}

Verdict KeyChain::TakeKeyList(QByteArrayView text, QByteArrayView signatures, const QString& catalogue,
                              const QDateTime& now) {
    QString why;
    auto list = KeyList::Parse(text, &why);
    if (!list)
        return {Refusal::Malformed, why};
    const std::vector<minisign::Signature> blocks = minisign::ParseSignatures(signatures);
    // For vouching, a trusted root is set aside if either the incoming list or the list taken
    // before revokes it.
    const auto revoked = [&](const minisign::KeyId& id) {
        return list->Revoked(id) || (list_ && list_->Revoked(id));
    };
    // A root trusted now vouches for the list first; only then are the new roots' signatures looked at.
    const bool vouched = std::any_of(roots_.begin(), roots_.end(), [&](const minisign::PublicKey& k) {
        return !revoked(k.id) && SignedBy(k, blocks, text);
    });
    if (!vouched)
        return {Refusal::BadSignature, QStringLiteral("no trusted root key")};
    // Each root of the new list that is not trusted now and not revoked by that list needs its own
    // valid block; a root already in roots_ needs none. Replacing root A by B thus takes a list
    // naming B, signed by both A and B.
    for (const minisign::PublicKey& k : list->roots) {
        const bool known = std::find(roots_.begin(), roots_.end(), k) != roots_.end();
        if (!known && !list->Revoked(k.id) && !SignedBy(k, blocks, text))
            return {Refusal::BadSignature, IdText(k.id)};
    }
    // Catalogue, version and expiry are checked only after the signatures, so a list without a
    // valid signature is always reported as BadSignature.
    if (list->catalogue != catalogue)
        return {Refusal::OtherCatalogue, list->catalogue};
    // Equal versions pass. With minListVersion_ 3, a list of version 3 is taken again; version 2
    // is refused with detail "2".
    if (list->version < minListVersion_)
        return {Refusal::OlderList, QString::number(list->version)};
    // Expiry is strict: a list whose valid-until equals now is refused.
    if (!(list->validUntil > now))
        return {Refusal::ListExpired, strict::TimeDetail(list->validUntil)};
    // Nothing in the chain changes before this point, so every refusal above leaves roots_,
    // minListVersion_ and list_ as they were.
    std::vector<minisign::PublicKey> roots;
    for (const minisign::PublicKey& k : list->roots)
        if (!list->Revoked(k.id))
            roots.push_back(k);
    // Roots the new list revokes are dropped, and roots trusted before but not named by the new
    // list are no longer trusted.
    roots_ = std::move(roots);
    minListVersion_ = list->version;
    list_ = std::move(list);
    return {};
}

Verdict KeyChain::CheckManifest(QByteArrayView text, QByteArrayView signature, const QString& catalogue,
                                quint64 minEdition, const QDateTime& now, Manifest& out) const {
    QString why;
    auto manifest = Manifest::Parse(text, &why);
    if (!manifest)
        return {Refusal::Malformed, why};
    // A text with no parsable block gives an empty vector and is refused before any key is looked
    // up.
    const std::vector<minisign::Signature> blocks = minisign::ParseSignatures(signature);
    if (blocks.empty())
        return {Refusal::BadSignature, QStringLiteral("no signature")};
    // The first block is the edition's signature, as minisign reads it.
    const minisign::Signature& block = blocks.front();
    if (!list_)
        return {Refusal::UnknownKey, IdText(block.id)};
    // The stored list's own expiry is rechecked on each call, so manifests stop passing once the
    // list taken lapses, even if no newer list arrives.
    if (!(list_->validUntil > now))
        return {Refusal::ListExpired, strict::TimeDetail(list_->validUntil)};
    // Revocation is looked up before the edition keys, so a key both listed and revoked is
    // reported as RevokedKey.
    if (list_->Revoked(block.id))
        return {Refusal::RevokedKey, IdText(block.id)};
    const auto key = std::find_if(list_->editions.begin(), list_->editions.end(),
                                  [&](const minisign::PublicKey& k) { return k.id == block.id; });
    if (key == list_->editions.end())
        return {Refusal::UnknownKey, IdText(block.id)};
    if (!minisign::Verify(*key, block, text))
        return {Refusal::BadSignature, IdText(block.id)};
    // The signing block and the manifest's `key` line must agree; a manifest signed by one edition
    // key but naming another is refused.
    if (manifest->key != block.id)
        return {Refusal::BadSignature, QStringLiteral("key ") + IdText(manifest->key)};
    if (manifest->catalogue != catalogue)
        return {Refusal::OtherCatalogue, manifest->catalogue};
    // An edition equal to minEdition passes; only smaller numbers count as rollback.
    if (manifest->edition < minEdition)
        return {Refusal::OlderEdition, QString::number(manifest->edition)};
    if (!(manifest->validUntil > now))
        return {Refusal::EditionExpired, strict::TimeDetail(manifest->validUntil)};
    // `out` is written only here, so on any refusal it keeps what it held.
    out = std::move(*manifest);
    return {};
}

} // namespace edition
