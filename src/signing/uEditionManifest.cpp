#include "signing/uEditionManifest.h"

namespace edition {

QByteArray Manifest::Text() const {
    return {};
}

std::optional<Manifest> Manifest::Parse(QByteArrayView, QString*) {
    return std::nullopt;
}

const Entry* Manifest::Feed(QStringView) const {
    return nullptr;
}

const Entry* Manifest::File(QStringView) const {
    return nullptr;
}

QByteArray TimeText(const QDateTime&) {
    return {};
}

QDateTime ParseTime(QByteArrayView) {
    return {};
}

QByteArray Sha256(QByteArrayView) {
    return {};
}

QByteArray HexText(QByteArrayView raw) {
    return raw.toByteArray().toHex();
}

struct Sha256Stream::State {};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}
Sha256Stream::~Sha256Stream() = default;
void Sha256Stream::Add(QByteArrayView) {}
void Sha256Stream::Reset() {}
QByteArray Sha256Stream::Finish() {
    return {};
}

} // namespace edition
