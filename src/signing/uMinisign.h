#pragma once

// Ed25519 keys and detached signatures in minisign's formats (libsodium underneath), so that Debian's
// `minisign` verifies what the publisher signs and the publisher may sign with a key minisign made.
//
//   public key file   "untrusted comment: ...\n" + base64("Ed" || key id[8] || public key[32]) + "\n"
//   secret key file   "untrusted comment: ...\n" + base64("Ed" || kdf[2] || "B2" || salt[32] ||
//                     opslimit[8, LE] || memlimit[8, LE] || sealed(key id[8] || secret key[64] ||
//                     checksum[32])) + "\n"; kdf "Sc" (scrypt, the three sealed parts XORed with the
//                     key derived from the password) or two zero bytes (no password); checksum is
//                     BLAKE2b-256("Ed" || key id || secret key) (minisign leaves it zero in a key
//                     without password, and it is read so; the public key must then be the seed's)
//   signature file    "untrusted comment: ...\n" + base64("ED" || key id[8] || Ed25519 over
//                     BLAKE2b-512(message)) + "\n" + "trusted comment: " + T + "\n" +
//                     base64(Ed25519 over (signature[64] || T)) + "\n"
//                     ("Ed", the legacy form over the message itself, is read too, never written)
//
// Several signature blocks may follow one another in one file (a key list signed by two roots);
// minisign itself reads the first.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace minisign {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
    KeyId id{};
    std::array<unsigned char, 32> key{};
    bool operator==(const PublicKey&) const = default;
};

struct SecretKey {
    KeyId id{};
    std::array<unsigned char, 64> key{}; // libsodium's form: the seed and the public key
    PublicKey Public() const;
    ~SecretKey(); // wipes the key
};

struct KeyPair {
    PublicKey publicKey;
    SecretKey secretKey;
};

struct Signature {
    KeyId id{};
    bool prehashed = true;                     // "ED": over BLAKE2b-512 of the message
    std::array<unsigned char, 64> signature{}; // over the message or its hash
    QByteArray trustedComment;                 // after "trusted comment: ", without the line break
    std::array<unsigned char, 64> global{};    // over signature || trustedComment
};

// False when libsodium cannot start (then nothing here works); called by every function below.
bool Ready();

// A new key pair from the system's random source, with a random key id.
KeyPair Generate();

// The key id as minisign prints it: 16 upper-case hexadecimal digits, the id's bytes from last to first.
QString KeyIdText(const KeyId& id);
// Back from exactly that text; nothing for anything else.
std::optional<KeyId> ParseKeyIdText(QByteArrayView text);

QByteArray PublicKeyFile(const PublicKey& key, const QByteArray& comment = {});
// The base64 line alone, as `minisign -P` takes it.
QByteArray PublicKeyLine(const PublicKey& key);
// From a public key file or its base64 line alone. Nothing when it is not one.
std::optional<PublicKey> ParsePublicKey(QByteArrayView text);

// How much work and memory scrypt spends on a password: libsodium's "sensitive" limits (1 GiB, as
// minisign writes them) or its "interactive" ones (16 MiB, for tests and throwaway keys).
enum class ScryptCost { Sensitive, Interactive };

// An empty password writes the key without encryption (minisign -W reads it).
QByteArray SecretKeyFile(const SecretKey& key, const QByteArray& password = {},
                         ScryptCost cost = ScryptCost::Sensitive);
// Nothing, and `why` says so, when the text is not a secret key file, the password is wrong (or
// missing for an encrypted key) or the checksum fails.
std::optional<SecretKey> ParseSecretKey(QByteArrayView text, const QByteArray& password,
                                        QString* why = nullptr);
// The secret key file needs a password.
bool SecretKeyEncrypted(QByteArrayView text);

// The signature file of `message` (prehashed). The untrusted comment defaults to minisign's words.
// Empty when a comment holds a control character other than the tab (a line break among them) or is
// too long for a line.
QByteArray Sign(const SecretKey& key, QByteArrayView message, const QByteArray& trustedComment,
                const QByteArray& untrustedComment = {});

// Every signature block of a signature file, in order; empty when the first is malformed. A block
// that does not parse ends the list.
std::vector<Signature> ParseSignatures(QByteArrayView text);

// Both the signature over the message and the global signature over the trusted comment hold, by
// `key` (whose id must be the signature's).
bool Verify(const PublicKey& key, const Signature& signature, QByteArrayView message);

} // namespace minisign
