/*
 * Reads and writes minisign-format public keys, secret keys and signatures on top of libsodium,
 * and checks signatures. A public key is "Ed", an 8-byte id and a 32-byte Ed25519 key in one
 * base64 line. A secret key file is base64 of algorithm tags, an optional scrypt salt and cost,
 * then an id, a 64-byte secret key and a BLAKE2b checksum, XORed with an scrypt stream when a
 * password is set. A signature block is four lines: the second holds algorithm, id and signature,
 * the fourth signs that signature together with the trusted comment. Each public function calls
 * Ready first, and secret bytes pass through Wiped buffers.
 */
#include "signing/uMinisign.h"

#include "signing/uStrictText.h"

#include <sodium.h>

namespace minisign {

namespace {

constexpr QByteArrayView kUntrusted = "untrusted comment: ";
constexpr QByteArrayView kTrusted = "trusted comment: ";
// Two-byte tags as they appear in the decoded bytes: Ed25519 keys and plain signatures, prehashed
// signatures, scrypt sealing, no key derivation, and BLAKE2b checksum.
constexpr QByteArrayView kKeyAlg = "Ed";
constexpr QByteArrayView kPrehashedAlg = "ED";
constexpr QByteArrayView kScrypt = "Sc";
constexpr QByteArrayView kNoKdf("\0\0", 2);
constexpr QByteArrayView kChecksumAlg = "B2";

// The scrypt cost of a password-protected secret key is read from its file; files asking more than four
// times libsodium's "sensitive" limits are refused rather than computed.
constexpr quint64 kMaxOpsLimit = 4 * quint64(crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE);
constexpr quint64 kMaxMemLimit = 4 * quint64(crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE);

// Layout of the decoded secret key.
constexpr qsizetype kSaltBytes = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
// The sealed part starts after the three tags, the salt and the two 8-byte scrypt limits. With
// libsodium's 32-byte salt that is 6 + 32 + 16 = 54, and the whole file is 54 + 104 = 158 bytes.
constexpr qsizetype kSealedAt = 2 + 2 + 2 + kSaltBytes + 8 + 8;
// Sealed part: the 8-byte key id, the 64-byte secret key and the 32-byte checksum.
constexpr qsizetype kSealedBytes = 8 + 64 + 32;
constexpr qsizetype kSecretFileBytes = kSealedAt + kSealedBytes;

// Views Qt's char data as the unsigned byte pointers libsodium takes, without copying.
const unsigned char* Bytes(QByteArrayView v) {
    return reinterpret_cast<const unsigned char*>(v.data());
}
unsigned char* Bytes(QByteArray& v) {
    return reinterpret_cast<unsigned char*>(v.data());
}

// A buffer of secret bytes, wiped when dropped.
struct Wiped {
    QByteArray bytes;
    explicit Wiped(QByteArray b) : bytes(std::move(b)) {}
    explicit Wiped(qsizetype size) : bytes(size, '\0') {}
    // Zeroes with sodium_memzero, so secret bytes are cleared on every return path that drops the
    // buffer.
    ~Wiped() {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
};

// Writes the least significant byte first: 513 becomes 01 02 00 00 00 00 00 00.
void StoreLe64(char* at, quint64 v) {
    for (int i = 0; i < 8; ++i)
        at[i] = char((v >> (8 * i)) & 0xff);
}
// Reads back what StoreLe64 wrote, walking from the last byte down so the first byte ends lowest.
quint64 LoadLe64(const char* at) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(at[i]);
    return v;
}

QByteArrayView View(const auto& array) {
    return QByteArrayView(reinterpret_cast<const char*>(array.data()), qsizetype(array.size()));
}

// Copies the first N bytes of `from`; callers pass views already known to hold at least N.
template <std::size_t N> void CopyTo(std::array<unsigned char, N>& to, QByteArrayView from) {
    std::copy(from.begin(), from.begin() + qsizetype(N), reinterpret_cast<char*>(to.data()));
}

// BLAKE2b-256("Ed" || key id || secret key).
QByteArray SecretChecksum(QByteArrayView idAndKey) {
    QByteArray chk(32, '\0');
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, size_t(chk.size()));
    crypto_generichash_update(&state, Bytes(kKeyAlg), size_t(kKeyAlg.size()));
    crypto_generichash_update(&state, Bytes(idAndKey), size_t(idAndKey.size()));
    crypto_generichash_final(&state, Bytes(chk), size_t(chk.size()));
    // The hash state has absorbed the secret key, so it is wiped before returning.
    sodium_memzero(&state, sizeof state);
    return chk;
}

// XORs the sealed part with the scrypt stream of the password.
bool Seal(char* sealed, const QByteArray& password, const char* salt, quint64 ops, quint64 mem) {
    Wiped stream(kSealedBytes);
    if (crypto_pwhash_scryptsalsa208sha256(
            Bytes(stream.bytes), size_t(kSealedBytes), password.constData(), size_t(password.size()),
            reinterpret_cast<const unsigned char*>(salt), ops, size_t(mem)) != 0)
        return false;
    // XOR with the same stream undoes itself, so this one function seals when writing a file and
    // unseals when reading one.
    for (qsizetype i = 0; i < kSealedBytes; ++i)
        sealed[i] ^= stream.bytes[i];
    return true;
}

// "untrusted comment: ...\n" + the base64 line + "\n", the base64 decoded to exactly `bytes`.
std::optional<QByteArray> ReadCommentedLine(strict::LineReader& lines, qsizetype bytes) {
    const auto first = lines.Next();
    const auto comment = first ? strict::After(*first, kUntrusted) : std::nullopt;
    // A first line without the untrusted-comment prefix, or with an unclean comment, fails the
    // whole read.
    if (!comment || !strict::CleanComment(*comment))
        return std::nullopt;
    const auto second = lines.Next();
    return second ? strict::ParseBase64(*second, bytes) : std::nullopt;
}

std::optional<PublicKey> DecodePublicKey(const QByteArray& raw) {
    // Raw holds exactly 42 bytes: the tag at 0, the id at 2..9 and the key at 10..41. Any tag but
    // "Ed" is refused.
    if (!raw.startsWith(kKeyAlg))
        return std::nullopt;
    PublicKey key;
    CopyTo(key.id, QByteArrayView(raw).sliced(2, 8));
    CopyTo(key.key, QByteArrayView(raw).sliced(10, 32));
    return key;
}

bool Fail(QString* why, const QString& text) {
    if (why)
        *why = text;
    return false;
}

} // namespace

// libsodium lays out the 64-byte secret key as seed, then public key, so the last 32 bytes are the
// public half.
PublicKey SecretKey::Public() const {
    PublicKey p;
    p.id = id;
    std::copy(key.begin() + 32, key.end(), p.key.begin());
    return p;
}

SecretKey::~SecretKey() {
    sodium_memzero(key.data(), key.size());
}

// sodium_init returns 0 on first start and 1 when already started; only a negative result means
// failure.
bool Ready() {
    return sodium_init() >= 0;
}

KeyPair Generate() {
    KeyPair pair;
    // When libsodium cannot start, the pair is returned default-constructed.
    if (!Ready())
        return pair;
    crypto_sign_keypair(pair.publicKey.key.data(), pair.secretKey.key.data());
    // The key id is 8 random bytes shared by both halves; it is not derived from the key.
    randombytes_buf(pair.publicKey.id.data(), pair.publicKey.id.size());
    pair.secretKey.id = pair.publicKey.id;
    return pair;
}

QString KeyIdText(const KeyId& id) {
    // Ids are shown most significant byte first over the little-endian stored bytes: 01 00 00 00
    // 00 00 00 00 gives "0000000000000001".
    QByteArray reversed(View(id).toByteArray());
    std::reverse(reversed.begin(), reversed.end());
    return QString::fromLatin1(reversed.toHex().toUpper());
}

std::optional<KeyId> ParseKeyIdText(QByteArrayView text) {
    if (text.size() != 16)
        return std::nullopt;
    // Only upper-case hex digits are accepted; lower-case ones are refused.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    QByteArray raw = QByteArray::fromHex(text.toByteArray());
    std::reverse(raw.begin(), raw.end());
    KeyId id;
    CopyTo(id, raw);
    return id;
}

QByteArray PublicKeyLine(const PublicKey& key) {
    return strict::Base64Text(kKeyAlg.toByteArray() + View(key.id).toByteArray() +
                              View(key.key).toByteArray());
}

QByteArray PublicKeyFile(const PublicKey& key, const QByteArray& comment) {
    const QByteArray words =
        comment.isEmpty() ? "minisign public key " + KeyIdText(key.id).toLatin1() : comment;
    return kUntrusted.toByteArray() + words + '\n' + PublicKeyLine(key) + '\n';
}

std::optional<PublicKey> ParsePublicKey(QByteArrayView text) {
    if (!Ready())
        return std::nullopt;
    // Tag (2 bytes), id (8 bytes), key (32 bytes).
    constexpr qsizetype kBytes = 2 + 8 + 32;
    // Text without the untrusted-comment prefix is the form a key list's root and edition lines
    // carry.
    if (!text.startsWith(kUntrusted)) {
        // The base64 line alone, with or without its line break.
        const QByteArrayView line = text.endsWith('\n') ? text.chopped(1) : text;
        const auto raw = strict::ParseBase64(line, kBytes);
        return raw ? DecodePublicKey(*raw) : std::nullopt;
    }
    strict::LineReader lines(text);
    const auto raw = ReadCommentedLine(lines, kBytes);
    // The two-line file form must end after its base64 line; anything more is refused.
    if (!raw || !lines.AtEnd())
        return std::nullopt;
    return DecodePublicKey(*raw);
}

QByteArray SecretKeyFile(const SecretKey& key, const QByteArray& password, ScryptCost cost) {
    // Sensitive picks libsodium's sensitive scrypt limits, any other cost the interactive ones.
    // They are stored in the file, so reading needs no cost argument.
    const bool sensitive = cost == ScryptCost::Sensitive;
    const quint64 ops = sensitive ? crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE
                                  : crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_INTERACTIVE;
    const quint64 mem = sensitive ? crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE
                                  : crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_INTERACTIVE;
    if (!Ready())
        return {};
    // An empty password writes an unsealed file: the KDF tag is two zero bytes, and the salt and
    // limits stay zero because Wiped(size) starts zeroed.
    const bool sealed = !password.isEmpty();
    Wiped raw(kSecretFileBytes);
    char* p = raw.bytes.data();
    std::copy(kKeyAlg.begin(), kKeyAlg.end(), p);
    const QByteArrayView kdf = sealed ? kScrypt : kNoKdf;
    std::copy(kdf.begin(), kdf.end(), p + 2);
    std::copy(kChecksumAlg.begin(), kChecksumAlg.end(), p + 4);
    if (sealed) {
        randombytes_buf(p + 6, size_t(kSaltBytes));
        StoreLe64(p + 6 + kSaltBytes, ops);
        StoreLe64(p + 6 + kSaltBytes + 8, mem);
    }
    char* inner = p + kSealedAt;
    std::copy(key.id.begin(), key.id.end(), inner);
    std::copy(key.key.begin(), key.key.end(), inner + 8);
    // The checksum covers the id and secret key before sealing, so unsealing with a wrong password
    // leaves bytes that no longer match it.
    const QByteArray chk = SecretChecksum(QByteArrayView(inner, 8 + 64));
    std::copy(chk.begin(), chk.end(), inner + 8 + 64);
    // Sealing covers id, key and checksum together; an scrypt failure yields an empty result.
    if (sealed && !Seal(inner, password, p + 6, ops, mem))
        return {};
    const QByteArray comment = sealed ? "minisign encrypted secret key" : "minisign secret key";
    return kUntrusted.toByteArray() + comment + '\n' + strict::Base64Text(raw.bytes) + '\n';
}

bool SecretKeyEncrypted(QByteArrayView text) {
    if (!Ready())
        return false;
    strict::LineReader lines(text);
    auto raw = ReadCommentedLine(lines, kSecretFileBytes);
    if (!raw)
        return false;
    Wiped wiped(std::move(*raw));
    // Only the KDF tag is read here; the other tags and any lines after the base64 line go
    // unchecked.
    return QByteArrayView(wiped.bytes).sliced(2, 2) == kScrypt;
}

std::optional<SecretKey> ParseSecretKey(QByteArrayView text, const QByteArray& password, QString* why) {
    if (!Ready()) {
        Fail(why, QStringLiteral("libsodium does not start"));
        return std::nullopt;
    }
    strict::LineReader lines(text);
    auto decoded = ReadCommentedLine(lines, kSecretFileBytes);
    if (!decoded || !lines.AtEnd()) {
        Fail(why, QStringLiteral("not a minisign secret key file"));
        return std::nullopt;
    }
    Wiped raw(std::move(*decoded));
    const QByteArrayView v(raw.bytes);
    const QByteArrayView kdf = v.sliced(2, 2);
    // The tags are checked before any scrypt work is done.
    if (!v.startsWith(kKeyAlg) || v.sliced(4, 2) != kChecksumAlg || (kdf != kScrypt && kdf != kNoKdf)) {
        Fail(why, QStringLiteral("unsupported secret key algorithms"));
        return std::nullopt;
    }
    char* inner = raw.bytes.data() + kSealedAt;
    if (kdf == kScrypt) {
        if (password.isEmpty()) {
            Fail(why, QStringLiteral("the secret key needs a password"));
            return std::nullopt;
        }
        // Both limits come from the file itself and are capped before scrypt runs.
        const quint64 ops = LoadLe64(v.data() + 6 + kSaltBytes);
        const quint64 mem = LoadLe64(v.data() + 6 + kSaltBytes + 8);
        if (ops > kMaxOpsLimit || mem > kMaxMemLimit) {
            Fail(why, QStringLiteral("the secret key's scrypt limits are too high"));
            return std::nullopt;
        }
        // Unseals in place inside the Wiped buffer, so the plain secret never leaves it.
        if (!Seal(inner, password, v.data() + 6, ops, mem)) {
            Fail(why, QStringLiteral("scrypt failed (memory)"));
            return std::nullopt;
        }
    }
    // minisign writes no checksum (zeros) into a key without password; the public half is checked below.
    const QByteArray chk = SecretChecksum(QByteArrayView(inner, 8 + 64));
    // Only an unsealed key with all-zero checksum bytes skips the comparison; a sealed key is
    // always compared, which is how a wrong password shows.
    const bool unchecked =
        kdf == kNoKdf && sodium_is_zero(reinterpret_cast<unsigned char*>(inner) + 8 + 64, 32);
    // sodium_memcmp compares in constant time.
    if (!unchecked && sodium_memcmp(chk.constData(), inner + 8 + 64, 32) != 0) {
        Fail(why, kdf == kScrypt ? QStringLiteral("wrong password for the secret key")
                                 : QStringLiteral("the secret key's checksum fails"));
        return std::nullopt;
    }
    SecretKey key;
    CopyTo(key.id, QByteArrayView(inner, 8));
    CopyTo(key.key, QByteArrayView(inner + 8, 64));
    // The public half must be the seed's.
    std::array<unsigned char, 32> pk{};
    Wiped sk(64);
    // Rebuilds the pair from the first 32 bytes as seed. This also covers unchecked keys, whose
    // public half would otherwise go unverified.
    crypto_sign_seed_keypair(pk.data(), Bytes(sk.bytes), key.key.data());
    if (sodium_memcmp(pk.data(), key.key.data() + 32, 32) != 0) {
        Fail(why, QStringLiteral("the secret key's public half is not its own"));
        return std::nullopt;
    }
    return key;
}

QByteArray Sign(const SecretKey& key, QByteArrayView message, const QByteArray& trustedComment,
                const QByteArray& untrustedComment) {
    const QByteArray untrusted =
        untrustedComment.isEmpty() ? "signature from minisign secret key" : untrustedComment;
    // Both comments must be clean and fit on one line with their prefix; otherwise an empty result
    // is returned.
    if (!Ready() || !strict::CleanComment(trustedComment) || !strict::CleanComment(untrusted) ||
        kTrusted.size() + trustedComment.size() > strict::kMaxLineBytes ||
        kUntrusted.size() + untrusted.size() > strict::kMaxLineBytes)
        return {};
    // The message is hashed with unkeyed BLAKE2b-512 and the hash is signed, giving a prehashed
    // "ED" signature; Sign never writes the plain "Ed" form.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), Bytes(message), size_t(message.size()), nullptr, 0);
    std::array<unsigned char, 64> sig{};
    crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), key.key.data());
    // The global signature covers the 64-byte signature followed by the trusted comment, so the
    // comment cannot be swapped onto another signature.
    const QByteArray global = View(sig).toByteArray() + trustedComment;
    std::array<unsigned char, 64> globalSig{};
    crypto_sign_detached(globalSig.data(), nullptr, Bytes(global), size_t(global.size()), key.key.data());
    return kUntrusted.toByteArray() + untrusted + '\n' +
           strict::Base64Text(kPrehashedAlg.toByteArray() + View(key.id).toByteArray() +
                              View(sig).toByteArray()) +
           '\n' + kTrusted.toByteArray() + trustedComment + '\n' + strict::Base64Text(View(globalSig)) + '\n';
}

std::vector<Signature> ParseSignatures(QByteArrayView text) {
    std::vector<Signature> blocks;
    if (!Ready())
        return blocks;
    strict::LineReader lines(text);
    // Reads four-line blocks until the text ends or a block fails. Blocks read before a failing
    // one are kept, and the rest of the text is ignored.
    while (!lines.AtEnd()) {
        const auto raw = ReadCommentedLine(lines, 2 + 8 + 64);
        const auto third = raw ? lines.Next() : std::nullopt;
        const auto trusted = third ? strict::After(*third, kTrusted) : std::nullopt;
        if (!trusted || !strict::CleanComment(*trusted))
            break;
        const auto fourth = lines.Next();
        const auto global = fourth ? strict::ParseBase64(*fourth, 64) : std::nullopt;
        // raw is set here, since trusted is only set when raw was.
        const QByteArrayView alg = QByteArrayView(*raw).first(2);
        // The signature tag may be prehashed or plain; any other tag ends the read.
        if (!global || (alg != kPrehashedAlg && alg != kKeyAlg))
            break;
        Signature s;
        s.prehashed = alg == kPrehashedAlg;
        CopyTo(s.id, QByteArrayView(*raw).sliced(2, 8));
        CopyTo(s.signature, QByteArrayView(*raw).sliced(10, 64));
        s.trustedComment = trusted->toByteArray();
        CopyTo(s.global, *global);
        blocks.push_back(std::move(s));
    }
    return blocks;
}

bool Verify(const PublicKey& key, const Signature& signature, QByteArrayView message) {
    // A signature is only tried with the key whose id it names.
    if (!Ready() || key.id != signature.id)
        return false;
    bool ok;
    // Prehashed signatures are checked over the same BLAKE2b-512 hash Sign makes, plain ones over
    // the message itself.
    if (signature.prehashed) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), Bytes(message), size_t(message.size()), nullptr, 0);
        ok = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                         key.key.data()) == 0;
    } else {
        ok = crypto_sign_verify_detached(signature.signature.data(), Bytes(message), size_t(message.size()),
                                         key.key.data()) == 0;
    }
    if (!ok)
        return false;
    // Both checks must hold: the signature over the message, and the global signature over that
    // signature plus the trusted comment.
    const QByteArray global = View(signature.signature).toByteArray() + signature.trustedComment;
    return crypto_sign_verify_detached(signature.global.data(), Bytes(global), size_t(global.size()),
                                       key.key.data()) == 0;
}

} // namespace minisign
