// Keys and signatures in minisign's formats: round trips, a signature Debian's minisign made, tampering,
// strict reading, password-protected secret keys, and the minisign program itself both ways.

#include "SigningFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

using namespace minisign;

namespace {

// Made by `minisign -G -W` and `minisign -S` over "hello\n".
constexpr char kMinisignPublic[] = "untrusted comment: minisign public key C7E99E9999403B0B\n"
                                   "RWQLO0CZmZ7px8mAMnPKGmICd3UDjTRmEWo1w6n9qePdZF/LTlO3pi2+\n";
// A single signature block: the untrusted comment line, the signature line, the trusted comment
// line and the global signature line.
constexpr char kMinisignSignature[] =
    "untrusted comment: signature from minisign secret key\n"
    "RUQLO0CZmZ7px5GxhoxfRXiTl9tULOyZPd5Grma4kA/hxE2rn2m88W5Du8/+U5BrARBP+LKCb24849/A9nEk3vjHWMXw3O/5dA8=\n"
    "trusted comment: timestamp:1797188828\tfile:f\thashed\n"
    "B14Mt6+K8QEhSZScZyS41MybA/T+Cu6BdXs3bRDJ55uGGPm+miqpPMI0FpxoeI6Vot+01yUDK/Tuj+3Z05IhBQ==\n";

// Only the first block is checked; a file that yields no blocks fails.
bool VerifyText(const PublicKey& key, QByteArrayView signatureFile, QByteArrayView message) {
    const std::vector<Signature> blocks = ParseSignatures(signatureFile);
    return !blocks.empty() && Verify(key, blocks.front(), message);
}

// Reads a key and a signature that minisign itself made, and checks both round trip through this
// code.
TEST(Minisign, ReadsAndVerifiesWhatMinisignMade) {
    const auto key = ParsePublicKey(kMinisignPublic);
    ASSERT_TRUE(key);
    EXPECT_EQ(KeyIdText(key->id), QStringLiteral("C7E99E9999403B0B"));
    // Writing the parsed key reproduces minisign's file byte for byte, comment line included.
    EXPECT_EQ(PublicKeyFile(*key), QByteArray(kMinisignPublic));
    // ParsePublicKey also takes the bare key line without its comment line.
    EXPECT_EQ(ParsePublicKey(PublicKeyLine(*key)), key);
    EXPECT_EQ(ParseKeyIdText("C7E99E9999403B0B"), key->id);
    const std::vector<Signature> blocks = ParseSignatures(kMinisignSignature);
    ASSERT_EQ(blocks.size(), 1u);
    // The block is marked prehashed, so Verify has to hash the message before checking it. The
    // legacy test near the end covers the other form.
    EXPECT_TRUE(blocks[0].prehashed);
    EXPECT_EQ(blocks[0].trustedComment, QByteArray("timestamp:1797188828\tfile:f\thashed"));
    EXPECT_TRUE(Verify(*key, blocks[0], "hello\n"));
}

// Sign takes the secret key, the message, the trusted comment and, optionally, the untrusted
// comment. It returns an empty file when it refuses.
TEST(Minisign, SignsAndVerifiesItsOwn) {
    const KeyPair pair = Generate();
    EXPECT_EQ(pair.secretKey.Public(), pair.publicKey);
    const QByteArray file = Sign(pair.secretKey, "the message", "edition 42");
    EXPECT_TRUE(file.startsWith("untrusted comment: signature from minisign secret key\n"));
    EXPECT_TRUE(VerifyText(pair.publicKey, file, "the message"));
    // A signature checked against an unrelated public key must fail.
    EXPECT_FALSE(VerifyText(Generate().publicKey, file, "the message"));
    // Comments that would break the file's lines are refused.
    EXPECT_TRUE(Sign(pair.secretKey, "m", "two\nlines").isEmpty());
    // The fourth argument is the untrusted comment; a carriage return in it is refused like a line
    // break.
    EXPECT_TRUE(Sign(pair.secretKey, "m", "t", "cr\r").isEmpty());
    // An oversized trusted comment is refused when signing, as ReadsStrictly refuses an oversized
    // trusted comment line when reading.
    EXPECT_TRUE(Sign(pair.secretKey, "m", QByteArray(9000, 'x')).isEmpty());
}

TEST(Minisign, OneFlippedBitFailsVerification) {
    const KeyPair pair = Generate();
    const QByteArray message = "edition 42 of the catalogue";
    const std::vector<Signature> blocks = ParseSignatures(Sign(pair.secretKey, message, "trusted words"));
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(Verify(pair.publicKey, blocks[0], message));
    struct Row {
        const char* what;
        std::function<void(Signature&, QByteArray&)> flip;
    };
    // Each row flips a single bit or flag in one part of the block or the message. Each part is
    // covered: the trusted comment by the global signature, the key id by its match with the key,
    // and the prehash flag by what gets hashed.
    const Row rows[] = {
        {"message", [](Signature&, QByteArray& m) { m[3] = char(m[3] ^ 0x01); }},
        {"signature", [](Signature& s, QByteArray&) { s.signature[17] ^= 0x20; }},
        {"trusted comment",
         [](Signature& s, QByteArray&) { s.trustedComment[0] = char(s.trustedComment[0] ^ 0x04); }},
        {"global signature", [](Signature& s, QByteArray&) { s.global[63] ^= 0x80; }},
        {"key id", [](Signature& s, QByteArray&) { s.id[0] ^= 0x01; }},
        {"prehash flag", [](Signature& s, QByteArray&) { s.prehashed = false; }},
    };
    // Each row works on copies, so the flips do not pile up from row to row.
    for (const Row& row : rows) {
        Signature s = blocks[0];
        QByteArray m = message;
        row.flip(s, m);
        EXPECT_FALSE(Verify(pair.publicKey, s, m)) << row.what;
    }
}

TEST(Minisign, ReadsStrictly) {
    const QByteArray sig(kMinisignSignature);
    const QByteArray pub(kMinisignPublic);
    // The second line of the public key file: the bare base64 key that ParsePublicKey also accepts
    // alone.
    const QByteArray line = pub.split('\n')[1];
    struct Row {
        const char* what;
        QByteArray text;
    };
    // Each row must make ParseSignatures return no block at all. "base64 with stray bits" changes
    // the last character so that the unused bits are no longer zero, and the decoder must refuse
    // that form.
    const Row signatures[] = {
        {"no final line break", sig.chopped(1)},
        {"CR LF", QByteArray(sig).replace("\n", "\r\n")},
        {"no untrusted prefix", QByteArray(sig).replace("untrusted comment: ", "comment: ")},
        {"no trusted prefix", QByteArray(sig).replace("trusted comment: time", "trusted: time")},
        {"control character in comment", QByteArray(sig).replace("from", "fr\x01m")},
        {"space inside base64", QByteArray(sig).replace("RUQLO0CZ", "RUQL O0CZ")},
        {"base64 without padding", QByteArray(sig).replace("dA8=\n", "dA8\n")},
        {"base64 of other length", QByteArray(sig).replace("dA8=\n", "dA8AAAA=\n")},
        {"base64 with stray bits", QByteArray(sig).replace("dA8=\n", "dA9=\n")},
        {"url-safe base64", QByteArray(sig).replace("8/+U", "8_-U")},
        {"byte above 0x7f for '/'", QByteArray(sig).replace("kA/h", "kA\xf5h")},
        {"unknown algorithm", QByteArray(sig).replace("RUQLO0CZ", "RXQLO0CZ")},
        {"no global signature", sig.left(sig.lastIndexOf("B14M"))},
        {"trusted comment line too long", QByteArray(sig).replace("hashed", QByteArray(8200, 'h'))},
    };
    for (const Row& row : signatures)
        EXPECT_TRUE(ParseSignatures(row.text).empty()) << row.what;
    // Blocks follow one another; a malformed one ends the list.
    EXPECT_EQ(ParseSignatures(sig + sig).size(), 2u);
    EXPECT_EQ(ParseSignatures(sig + sig + "junk\n").size(), 2u);
    EXPECT_EQ(ParseSignatures(sig + signatures[4].text).size(), 1u);

    // The bare key line is accepted with or without one final line break, but not with two.
    EXPECT_TRUE(ParsePublicKey(line));
    EXPECT_TRUE(ParsePublicKey(line + '\n'));
    const Row keys[] = {
        {"two line breaks", line + "\n\n"},
        {"leading space", ' ' + line},
        {"signature algorithm", QByteArray(line).replace(0, 3, "RUQ")},
        {"shortened", line.chopped(4)},
        {"byte above 0x7f for '+'", QByteArray(line).replace("+", "\xf5")},
        {"junk after the file", pub + "x\n"},
        {"comment alone", "untrusted comment: x\n"},
    };
    for (const Row& row : keys)
        EXPECT_FALSE(ParsePublicKey(row.text)) << row.what;
    // Key id text must be exactly 16 upper-case hex digits.
    const Row ids[] = {
        {"lower case", "c7e99e9999403b0b"}, {"short", "C7E99E9999403B0"}, {"not hex", "C7E99E9999403B0G"}};
    for (const Row& row : ids)
        EXPECT_FALSE(ParseKeyIdText(row.text)) << row.what;
}

TEST(Minisign, SecretKeyFileRoundTrips) {
    const KeyPair pair = Generate();
    const QByteArray plain = SecretKeyFile(pair.secretKey);
    // A file written without a password is not encrypted and opens with an empty password.
    EXPECT_FALSE(SecretKeyEncrypted(plain));
    const auto read = ParseSecretKey(plain, {});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->key, pair.secretKey.key);
    EXPECT_EQ(read->Public(), pair.publicKey);

    // By default scrypt's cost is libsodium's "sensitive" one, as minisign writes it.
    const QByteArray strong = QByteArray::fromBase64(SecretKeyFile(pair.secretKey, "pw").split('\n')[1]);
    ASSERT_EQ(strong.size(), 158);
    EXPECT_EQ(strong.mid(2, 2), QByteArray("Sc"));
    // Offsets 38 and 46 of the decoded key hold the cost as little-endian 64-bit integers.
    // qFromLittleEndian makes the check hold on a host of any byte order.
    EXPECT_EQ(qFromLittleEndian<quint64>(strong.constData() + 38), 33554432u);
    EXPECT_EQ(qFromLittleEndian<quint64>(strong.constData() + 46), 1073741824u);

    // The cost is read from the file: a cheap one keeps the rows below fast.
    const QByteArray sealed = SecretKeyFile(pair.secretKey, "correct horse", ScryptCost::Interactive);
    EXPECT_TRUE(SecretKeyEncrypted(sealed));
    // A slice from the middle of the unencrypted key's base64 must not appear in the sealed file:
    // the secret bytes are encrypted, not copied.
    EXPECT_FALSE(sealed.contains(plain.split('\n')[1].mid(60, 40)));
    // The reason is written into why, and it tells a wrong password apart from a missing one.
    QString why;
    const auto opened = ParseSecretKey(sealed, "correct horse", &why);
    ASSERT_TRUE(opened) << why.toStdString();
    EXPECT_EQ(opened->key, pair.secretKey.key);
    EXPECT_FALSE(ParseSecretKey(sealed, "wrong horse", &why));
    EXPECT_TRUE(why.contains(QStringLiteral("wrong password"))) << why.toStdString();
    EXPECT_FALSE(ParseSecretKey(sealed, {}, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("needs a password"))) << why.toStdString();

    // A changed byte of the key without password fails its checksum or its public half.
    QByteArray raw = QByteArray::fromBase64(plain.split('\n')[1]);
    raw[100] = char(raw[100] ^ 0x01);
    // The file is rebuilt around the flipped bytes, so the refusal comes from the key data and not
    // from the file's framing.
    EXPECT_FALSE(ParseSecretKey("untrusted comment: x\n" + raw.toBase64() + '\n', {}));
    // A public key file is not taken as a secret key.
    EXPECT_FALSE(ParseSecretKey(kMinisignPublic, {}));
}

// The minisign program, when Debian's package is installed.
class MinisignProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The macro holds the program's path and is empty when none was found, in which case the
        // tests are skipped instead of failing.
        if (QByteArray(VELOMAR_MINISIGN_EXE).isEmpty())
            GTEST_SKIP() << "minisign is not installed";
        ASSERT_TRUE(dir_.isValid());
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // The ASSERT here only returns from Write. The test goes on, and its later checks fail on the
    // missing file.
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so the parse that follows fails.
    QByteArray Read(const QString& name) const {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs minisign in the folder; its exit code (-1 when it did not finish within a minute).
    int Run(const QStringList& args, QByteArray* output = nullptr) const {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        // Merged channels put minisign's error messages into output alongside its normal output.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VELOMAR_MINISIGN_EXE), args);
        // Closes the program's input, so anything it tries to read from it gets end of input
        // instead of a test that hangs.
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            // Kills the program and waits for it, so no process outlives the test.
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (output)
            *output = p.readAll();
        // A crash counts as -1, the same as a timeout.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // QTemporaryDir deletes the folder and its files when the fixture is destroyed after each
    // test.
    QTemporaryDir dir_;
};

TEST_F(MinisignProgram, VerifiesOurSignature) {
    const KeyPair pair = Generate();
    Write("pub", PublicKeyFile(pair.publicKey));
    Write("file", "edition text\n");
    Write("file.minisig", Sign(pair.secretKey, "edition text\n", "edition 42"));
    QByteArray out;
    // Without -x, minisign looks for the signature in the file's name plus ".minisig", which Write
    // just created.
    EXPECT_EQ(Run({"-V", "-p", "pub", "-m", "file"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Trusted comment: edition 42")) << out.toStdString();
    // One changed byte in the file must make minisign refuse it.
    Write("file", "edition text!\n");
    EXPECT_NE(Run({"-V", "-p", "pub", "-m", "file"}), 0);
}

TEST_F(MinisignProgram, ItsKeysAndSignaturesAreOurs) {
    // -W writes the secret key without a password, so it opens with an empty one below.
    ASSERT_EQ(Run({"-G", "-W", "-p", "pub", "-s", "sec"}), 0);
    Write("file", "a file to sign\n");
    ASSERT_EQ(Run({"-S", "-s", "sec", "-m", "file"}), 0);
    const auto pub = ParsePublicKey(Read("pub"));
    ASSERT_TRUE(pub);
    QString why;
    const auto sec = ParseSecretKey(Read("sec"), {}, &why);
    ASSERT_TRUE(sec) << why.toStdString();
    EXPECT_EQ(sec->Public(), *pub);
    EXPECT_TRUE(VerifyText(*pub, Read("file.minisig"), "a file to sign\n"));
    // Signing covers the exact bytes; without the final line break the signature fails.
    EXPECT_FALSE(VerifyText(*pub, Read("file.minisig"), "a file to sign"));

    // The legacy form over the message itself.
    ASSERT_EQ(Run({"-S", "-l", "-s", "sec", "-m", "file", "-x", "legacy.minisig"}), 0);
    const std::vector<Signature> legacy = ParseSignatures(Read("legacy.minisig"));
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_FALSE(legacy[0].prehashed);
    EXPECT_TRUE(Verify(*pub, legacy[0], "a file to sign\n"));

    // The publisher signs with minisign's key, and minisign signs with a key file we wrote.
    Write("ours.minisig", Sign(*sec, "a file to sign\n", "by us"));
    EXPECT_EQ(Run({"-V", "-p", "pub", "-m", "file", "-x", "ours.minisig"}), 0);
    const KeyPair pair = Generate();
    // A key file written without a password lets minisign sign with nothing on its input.
    Write("our.key", SecretKeyFile(pair.secretKey));
    ASSERT_EQ(Run({"-S", "-s", "our.key", "-m", "file", "-x", "theirs.minisig"}), 0);
    EXPECT_TRUE(VerifyText(pair.publicKey, Read("theirs.minisig"), "a file to sign\n"));
}

} // namespace
