#include "signing/uMinisign.h"

#include <sodium.h>

namespace minisign {

PublicKey SecretKey::Public() const {
    PublicKey p;
    p.id = id;
    std::copy(key.begin() + 32, key.end(), p.key.begin());
    return p;
}

bool Ready() {
    return sodium_init() >= 0;
}

KeyPair Generate() {
    return {};
}

QString KeyIdText(const KeyId&) {
    return {};
}

QByteArray PublicKeyFile(const PublicKey&, const QByteArray&) {
    return {};
}

QByteArray PublicKeyLine(const PublicKey&) {
    return {};
}

std::optional<PublicKey> ParsePublicKey(QByteArrayView) {
    return std::nullopt;
}

QByteArray SecretKeyFile(const SecretKey&, const QByteArray&) {
    return {};
}

std::optional<SecretKey> ParseSecretKey(QByteArrayView, const QByteArray&, QString*) {
    return std::nullopt;
}

bool SecretKeyEncrypted(QByteArrayView) {
    return false;
}

QByteArray Sign(const SecretKey&, QByteArrayView, const QByteArray&, const QByteArray&) {
    return {};
}

std::vector<Signature> ParseSignatures(QByteArrayView) {
    return {};
}

bool Verify(const PublicKey&, const Signature&, QByteArrayView) {
    return false;
}

} // namespace minisign
