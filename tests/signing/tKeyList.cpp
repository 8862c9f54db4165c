// The key list and the key chain: which lists are taken (signatures, catalogue, version, expiry, root
// rotation) and which signed manifests pass.

#include "SigningFixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace edition;
using signing_test::Now;
using signing_test::SignBy;

namespace {

// Google Test builds a fresh fixture for each TEST_F, so every test gets its own six key pairs and
// no signature or list made in one test can pass in another.
class KeyChainTest : public ::testing::Test {
protected:
    // Roots A and B, a stranger's root C; edition keys E (listed), F (not listed), R (listed, revoked).
    const minisign::KeyPair a = minisign::Generate(), b = minisign::Generate(), c = minisign::Generate();
    // Their roles come from List below: e is in every list's editions, r is in the editions and
    // also revoked, and f is never listed. Which of a, b and c are roots depends on what each test
    // passes.
    const minisign::KeyPair e = minisign::Generate(), f = minisign::Generate(), r = minisign::Generate();

    // Builds a list for the fixture's catalogue that stays valid for a year after Now(). Only the
    // version and roots vary; tests change other fields on the result when a row needs an expired
    // list or another catalogue.
    KeyList List(quint64 version, std::vector<minisign::PublicKey> roots) const {
        KeyList list;
        list.catalogue = CatalogueId();
        list.version = version;
        list.validUntil = Now().addDays(365);
        list.roots = std::move(roots);
        list.editions = {e.publicKey, r.publicKey};
        list.revoked = {r.publicKey.id};
        return list;
    }

    // A chain that took version 2 of the list with root A.
    KeyChain Taken() const {
        // The chain starts out trusting root A only, so the list must carry A's signature. Version
        // 2 leaves room for tests to offer an older list (1), the same one, or newer ones.
        KeyChain chain({a.publicKey});
        const QByteArray text = List(2, {a.publicKey}).Text();
        // EXPECT rather than ASSERT: Google Test's fatal assertions return from the enclosing
        // function, which only compiles in a function returning void.
        EXPECT_TRUE(chain.TakeKeyList(text, SignBy(text, {&a}), CatalogueId(), Now()));
        return chain;
    }
};

TEST_F(KeyChainTest, KeyListRoundTripsAndReadsStrictly) {
    const KeyList list = List(3, {a.publicKey, b.publicKey});
    const QByteArray text = list.Text();
    // Pins the order of the header, catalogue, version, validity and first root lines. The rows
    // below expect Parse to refuse any other order.
    EXPECT_TRUE(text.startsWith(
        "velomar-keys 1\ncatalogue velomar\nversion 3\nvalid-until 2027-12-13T12:00:00Z\nroot RW"));
    const auto back = KeyList::Parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->roots, list.roots);
    EXPECT_EQ(back->editions, list.editions);
    EXPECT_EQ(back->revoked, list.revoked);
    EXPECT_TRUE(back->Revoked(r.publicKey.id));
    EXPECT_FALSE(back->Revoked(e.publicKey.id));
    // Writing a parsed list gives back the same bytes. Signatures cover those exact bytes, so Text
    // must stay canonical.
    EXPECT_EQ(back->Text(), text);

    // These lines are built the same way Text writes them, so the replace() calls below find them
    // byte for byte.
    const QByteArray rootLine = "root " + minisign::PublicKeyLine(a.publicKey) + '\n';
    const QByteArray editionLine = "edition " + minisign::PublicKeyLine(e.publicKey) + '\n';
    const QByteArray revokedLine = "revoked " + minisign::KeyIdText(r.publicKey.id).toLatin1() + '\n';
    struct Row {
        const char* what;
        QByteArray text;
    };
    // Each row breaks one rule of the format and must be refused. "edition before root" moves A's
    // root line behind the revocations. "key twice" inserts A's root line a second time ahead of
    // the editions. "every root revoked" revokes both A and B.
    const Row rows[] = {
        {"other format version", QByteArray(text).replace("velomar-keys 1", "velomar-keys 2")},
        {"no root", QByteArray(text)
                        .replace(rootLine, "")
                        .replace("root " + minisign::PublicKeyLine(b.publicKey) + '\n', "")},
        {"edition before root", QByteArray(text).replace(rootLine, "") + rootLine},
        {"edition after revoked", text + editionLine},
        {"key twice", text.left(text.indexOf("edition")) + rootLine + text.mid(text.indexOf("edition"))},
        {"revoked twice", text + revokedLine},
        {"revoked in lower case", QByteArray(text).replace(revokedLine, revokedLine.toLower())},
        {"version with leading zero", QByteArray(text).replace("version 3", "version 03")},
        {"key with its comment", QByteArray(text).replace("root ", "root untrusted comment: ")},
        {"every root revoked", text + "revoked " + minisign::KeyIdText(a.publicKey.id).toLatin1() +
                                   "\nrevoked " + minisign::KeyIdText(b.publicKey.id).toLatin1() + '\n'},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(KeyList::Parse(row.text)) << row.what;
    // A list without roots cannot be written either: Text throws instead of producing text that
    // Parse would refuse.
    KeyList noRoot = list;
    noRoot.roots.clear();
    EXPECT_THROW(noRoot.Text(), std::invalid_argument);
}

TEST_F(KeyChainTest, TakesOnlyTrustedCurrentLists) {
    const QByteArray v2 = List(2, {a.publicKey}).Text();
    KeyList other = List(2, {a.publicKey});
    other.catalogue = QStringLiteral("other");
    KeyList expired = List(2, {a.publicKey});
    expired.validUntil = Now().addSecs(-3600);
    const QByteArray otherText = other.Text(), expiredText = expired.Text(),
                     v1 = List(1, {a.publicKey}).Text();
    // The text changes after the signature over v2 was made, so no root's signature matches it any
    // more.
    QByteArray tampered = v2;
    tampered.replace("version 2", "version 9");
    struct Row {
        const char* what;
        QByteArray text, signatures;
        quint64 minListVersion;
        Refusal refusal;
        QString detail;
    };
    // "the same list again" shows that an equal version passes; only a lower one is refused.
    // "stranger's signature first" shows that a trusted signature anywhere among the blocks is
    // enough. "not a list" shows that a valid signature does not rescue text that does not parse.
    const Row rows[] = {
        {"signed by the trusted root", v2, SignBy(v2, {&a}), 0, Refusal::None, {}},
        {"the same list again", v2, SignBy(v2, {&a}), 2, Refusal::None, {}},
        {"signed by a stranger", v2, SignBy(v2, {&c}), 0, Refusal::BadSignature, {}},
        {"stranger's signature first", v2, SignBy(v2, {&c, &a}), 0, Refusal::None, {}},
        {"no signature", v2, {}, 0, Refusal::BadSignature, {}},
        {"changed after signing", tampered, SignBy(v2, {&a}), 0, Refusal::BadSignature, {}},
        {"another catalogue", otherText, SignBy(otherText, {&a}), 0, Refusal::OtherCatalogue, "other"},
        {"older version", v1, SignBy(v1, {&a}), 2, Refusal::OlderList, "1"},
        {"expired", expiredText, SignBy(expiredText, {&a}), 0, Refusal::ListExpired, "13.12.2026 11:00 UTC"},
        {"not a list", "velomar-keys 1\n", SignBy("velomar-keys 1\n", {&a}), 0, Refusal::Malformed, {}},
    };
    for (const Row& row : rows) {
        // A fresh chain per row, built with the row's minimum list version, so that a list taken
        // in one row cannot change the next.
        KeyChain chain({a.publicKey}, row.minListVersion);
        const Verdict v = chain.TakeKeyList(row.text, row.signatures, CatalogueId(), Now());
        EXPECT_EQ(v.refusal, row.refusal) << row.what << ": " << v.detail.toStdString();
        // An empty detail in a row means the detail is not checked.
        if (!row.detail.isEmpty()) {
            EXPECT_EQ(v.detail, row.detail) << row.what;
        }
        // A chain holds a list exactly when the list was taken; a refusal leaves the fresh chain
        // without one.
        EXPECT_EQ(chain.List().has_value(), row.refusal == Refusal::None) << row.what;
    }
}

TEST_F(KeyChainTest, RootRotation) {
    // A list naming the new root B alone, signed by B alone, is refused: nothing trusted vouches for it.
    const QByteArray toB = List(3, {b.publicKey}).Text();
    // Starts from A trusted and version 2 taken.
    KeyChain chain = Taken();
    EXPECT_EQ(chain.TakeKeyList(toB, SignBy(toB, {&b}), CatalogueId(), Now()).refusal, Refusal::BadSignature);
    // Signed by A alone it is refused too: the new root has not signed it.
    EXPECT_EQ(chain.TakeKeyList(toB, SignBy(toB, {&a}), CatalogueId(), Now()).refusal, Refusal::BadSignature);
    // Both refusals leave the trusted roots unchanged.
    EXPECT_EQ(chain.Roots(), std::vector<minisign::PublicKey>{a.publicKey});
    // Signed by old and new, it is taken and B replaces A.
    ASSERT_TRUE(chain.TakeKeyList(toB, SignBy(toB, {&a, &b}), CatalogueId(), Now()));
    // The taken list's roots replace the old ones rather than joining them, so A drops out.
    EXPECT_EQ(chain.Roots(), std::vector<minisign::PublicKey>{b.publicKey});
    // From now on A alone no longer suffices, B does.
    const QByteArray next = List(4, {b.publicKey}).Text();
    EXPECT_EQ(chain.TakeKeyList(next, SignBy(next, {&a}), CatalogueId(), Now()).refusal,
              Refusal::BadSignature);
    EXPECT_TRUE(chain.TakeKeyList(next, SignBy(next, {&b}), CatalogueId(), Now()));
    // A root the list revokes is no longer trusted, though still listed.
    KeyList both = List(5, {a.publicKey, b.publicKey});
    // B is both listed as a root and revoked by the same list.
    both.revoked.push_back(b.publicKey.id);
    const QByteArray revokingB = both.Text();
    // This chain trusts only B. The list revokes B, so B's signature does not count, and A is not
    // a root this chain trusts.
    EXPECT_EQ(chain.TakeKeyList(revokingB, SignBy(revokingB, {&b, &a}), CatalogueId(), Now()).refusal,
              Refusal::BadSignature);
    // This chain trusts both roots. A's signature alone is enough, and the roots it keeps leave
    // out the revoked B.
    KeyChain twoRoots({a.publicKey, b.publicKey});
    ASSERT_TRUE(twoRoots.TakeKeyList(revokingB, SignBy(revokingB, {&a}), CatalogueId(), Now()));
    EXPECT_EQ(twoRoots.Roots(), std::vector<minisign::PublicKey>{a.publicKey});
}

TEST_F(KeyChainTest, ChecksManifests) {
    // Signs a manifest's text with one key and returns the text and the signature file as the pair
    // CheckManifest takes.
    const auto signedBy = [](const Manifest& m, const minisign::KeyPair& k) {
        const QByteArray text = m.Text();
        return std::pair{text, SignBy(text, {&k})};
    };
    // SampleManifest takes the key id written into the manifest's key line. Its edition is 42,
    // which the tampering and the checks on out rely on.
    const Manifest byE = signing_test::SampleManifest(e.publicKey.id);
    Manifest other = byE;
    other.catalogue = QStringLiteral("other");
    Manifest expired = byE;
    expired.validUntil = Now().addSecs(-3600);
    const auto good = signedBy(byE, e);
    const QByteArray tampered = QByteArray(good.first).replace("edition 42", "edition 43");
    struct Row {
        const char* what;
        std::pair<QByteArray, QByteArray> signedText;
        quint64 minEdition;
        Refusal refusal;
        QString detail;
    };
    // Only edition keys sign manifests; a root's signature is refused as UnknownKey. "key line not
    // the signer" names the revoked r but is signed by e, and it ends in BadSignature rather than
    // RevokedKey. A minimum of 42 passes edition 42, while 43 refuses it with the detail "42".
    const Row rows[] = {
        {"by the edition key", good, 0, Refusal::None, {}},
        {"the same edition again", good, 42, Refusal::None, {}},
        {"by a key not listed", signedBy(signing_test::SampleManifest(f.publicKey.id), f), 0,
         Refusal::UnknownKey, minisign::KeyIdText(f.publicKey.id)},
        {"by a root key",
         signedBy(signing_test::SampleManifest(a.publicKey.id), a),
         0,
         Refusal::UnknownKey,
         {}},
        {"by a revoked key", signedBy(signing_test::SampleManifest(r.publicKey.id), r), 0,
         Refusal::RevokedKey, minisign::KeyIdText(r.publicKey.id)},
        {"key line not the signer",
         signedBy(signing_test::SampleManifest(r.publicKey.id), e),
         0,
         Refusal::BadSignature,
         {}},
        {"changed after signing", {tampered, good.second}, 0, Refusal::BadSignature, {}},
        {"no signature", {good.first, {}}, 0, Refusal::BadSignature, {}},
        {"older edition", good, 43, Refusal::OlderEdition, "42"},
        {"expired", signedBy(expired, e), 0, Refusal::EditionExpired, "13.12.2026 11:00 UTC"},
        {"another catalogue", signedBy(other, e), 0, Refusal::OtherCatalogue, "other"},
        {"not a manifest",
         {"velomar-edition 1\n", SignBy("velomar-edition 1\n", {&e})},
         0,
         Refusal::Malformed,
         {}},
    };
    // CheckManifest is called on a const chain, so the rows can share one chain without affecting
    // each other.
    const KeyChain chain = Taken();
    for (const Row& row : rows) {
        Manifest out;
        const Verdict v = chain.CheckManifest(row.signedText.first, row.signedText.second, CatalogueId(),
                                              row.minEdition, Now(), out);
        EXPECT_EQ(v.refusal, row.refusal) << row.what << ": " << v.detail.toStdString();
        if (!row.detail.isEmpty()) {
            EXPECT_EQ(v.detail, row.detail) << row.what;
        }
        EXPECT_EQ(out.edition, v ? 42u : 0u) << row.what;
    }
    // Nothing passes before a key list is taken, nor once the list taken has expired.
    Manifest out;
    // A chain that has taken no list knows no edition keys, so even the good manifest is
    // UnknownKey.
    EXPECT_EQ(
        KeyChain({a.publicKey}).CheckManifest(good.first, good.second, CatalogueId(), 0, Now(), out).refusal,
        Refusal::UnknownKey);
    // Two years on, the list taken by Taken (valid for 365 days) has run out; the refusal names
    // the list, not the manifest.
    EXPECT_EQ(chain.CheckManifest(good.first, good.second, CatalogueId(), 0, Now().addYears(2), out).refusal,
              Refusal::ListExpired);
}

} // namespace
