// Fuzz target of the signed formats and the key chain.
//
// Each input goes whole to every reader: the edition manifest, the key list, signature files, public
// and secret key files (empty password). A manifest or key list that reads must write back as the same
// bytes and read again. The input is also cut at "~~~~\n" into a key list, its signatures, a manifest
// and its signature, given to a key chain that trusts the fixed root below; what the chain takes must
// keep a root, none revoked, and a manifest it passes must write back as the text signed.

#include "signing/uKeyList.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The public root key the seeds' key lists are signed with (its secret half is not kept).
constexpr char kRoot[] = "RWSn8mfU2nnV79XBgXARVcdOYIybSrj3gdVjkVWYJYcAFQbx60U9XyR8";

void Check(bool ok) {
    if (!ok)
        std::abort();
}

QDateTime Now() {
    return QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);
}

bool Same(const edition::Entry& a, const edition::Entry& b) {
    return a.name == b.name && a.size == b.size && a.sha256 == b.sha256;
}

bool Same(const edition::Manifest& a, const edition::Manifest& b) {
    return a.catalogue == b.catalogue && a.edition == b.edition && a.published == b.published &&
           a.validUntil == b.validUntil && a.key == b.key &&
           std::equal(a.feeds.begin(), a.feeds.end(), b.feeds.begin(), b.feeds.end(),
                      [](const auto& x, const auto& y) { return Same(x, y); }) &&
           std::equal(a.files.begin(), a.files.end(), b.files.begin(), b.files.end(),
                      [](const auto& x, const auto& y) { return Same(x, y); });
}

void Readers(QByteArrayView input) {
    if (const auto m = edition::Manifest::Parse(input)) {
        const QByteArray text = m->Text();
        Check(text == input);
        const auto back = edition::Manifest::Parse(text);
        Check(back && Same(*back, *m));
        for (const edition::Entry& e : m->feeds)
            Check(m->Feed(e.name) == &e);
        for (const edition::Entry& e : m->files)
            Check(m->File(e.name) == &e);
    }
    if (const auto list = edition::KeyList::Parse(input)) {
        const QByteArray text = list->Text();
        Check(text == input);
        const auto back = edition::KeyList::Parse(text);
        Check(back && back->roots == list->roots && back->editions == list->editions &&
              back->revoked == list->revoked);
    }
    for (const minisign::Signature& s : minisign::ParseSignatures(input))
        Check(s.trustedComment.size() <= input.size() && !s.trustedComment.contains('\n'));
    if (const auto key = minisign::ParsePublicKey(input))
        Check(minisign::ParsePublicKey(minisign::PublicKeyFile(*key)) == key);
    if (const auto key = minisign::ParseSecretKey(input, {}))
        Check(minisign::ParseSecretKey(minisign::SecretKeyFile(*key), {})->key == key->key);
    (void)minisign::SecretKeyEncrypted(input);
}

void Chain(QByteArrayView input) {
    constexpr QByteArrayView kCut = "~~~~\n";
    QByteArrayView parts[4];
    qsizetype at = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype end = i == 3 ? -1 : input.indexOf(kCut, at);
        parts[i] = input.sliced(at, (end < 0 ? input.size() : end) - at);
        if (end < 0)
            break;
        at = end + kCut.size();
    }
    static const auto root = minisign::ParsePublicKey(kRoot);
    Check(root.has_value());
    edition::KeyChain chain({*root});
    const QString catalogue = edition::CatalogueId();
    if (chain.TakeKeyList(parts[0], parts[1], catalogue, Now())) {
        Check(chain.List().has_value() && !chain.Roots().empty());
        for (const minisign::PublicKey& k : chain.Roots())
            Check(!chain.List()->Revoked(k.id));
    }
    edition::Manifest out;
    if (chain.CheckManifest(parts[2], parts[3], catalogue, 0, Now(), out))
        Check(out.Text() == parts[2]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    Readers(input);
    Chain(input);
    return 0;
}
