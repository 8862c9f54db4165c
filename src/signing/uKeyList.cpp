#include "signing/uKeyList.h"

namespace edition {

QByteArray KeyList::Text() const {
    return {};
}

std::optional<KeyList> KeyList::Parse(QByteArrayView, QString*) {
    return std::nullopt;
}

bool KeyList::Revoked(const minisign::KeyId& id) const {
    for (const minisign::KeyId& r : revoked)
        if (r == id)
            return true;
    return false;
}

KeyChain::KeyChain(std::vector<minisign::PublicKey> roots, quint64 minListVersion)
    : roots_(std::move(roots)), minListVersion_(minListVersion) {}

Verdict KeyChain::TakeKeyList(QByteArrayView, QByteArrayView, const QString&, const QDateTime&) {
    return {Refusal::Malformed, {}};
}

Verdict KeyChain::CheckManifest(QByteArrayView, QByteArrayView, const QString&, quint64, const QDateTime&,
                                Manifest&) const {
    return {Refusal::Malformed, {}};
}

} // namespace edition
