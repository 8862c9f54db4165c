#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "signing/uKeyList.h"
#include "signing/uMinisign.h"

// The publisher's keys as minisign key files, and the key list that names them (src/signing/uKeyList.h).
// A root key stays offline and signs only the key list; an edition key lives on the publishing machine
// and signs each edition's manifest (EditionSigning.h). The key list lies in WWW, beside the editions:
// WWW/keys.txt and WWW/keys.txt.minisig, served as /keys.txt and /keys.txt.minisig.
namespace publisher {

inline const char* KeyListName() {
    return "keys.txt";
}
inline const char* KeyListSignatureName() {
    return "keys.txt.minisig";
}

// The trusted comment of a signature of the file `name`, made at `time`, in minisign's own words.
QByteArray SignatureComment(const QString& name, const QDateTime& time);

// Asked for the password of the encrypted secret key file at the path given.
using PasswordSource = std::function<QByteArray(const QString& keyPath)>;

// A secret key file; the password is asked for only when the file is encrypted. Throws
// std::runtime_error naming the file and what is wrong.
minisign::SecretKey ReadSecretKey(const QString& path, const PasswordSource& password);
// A public key file (or a file of its base64 line alone). Throws.
minisign::PublicKey ReadPublicKey(const QString& path);
// A key id as minisign prints it (16 hexadecimal digits, either case) back to the id.
std::optional<minisign::KeyId> ParseKeyIdText(const QString& text);

struct KeyPairFiles {
    QString publicPath; // BASE.pub
    QString secretPath; // BASE.key, mode 0600
    minisign::KeyId id{};
};
// A new key pair into BASE.pub and BASE.key, the secret key encrypted with `password` unless it is empty;
// `comment` (one line) replaces the untrusted comments' default words. Nothing is written when either
// file exists. Throws.
KeyPairFiles WriteKeyPair(const QString& base, const QByteArray& password, const QByteArray& comment = {});

struct KeyListRequest {
    QString www;
    QString catalogue = edition::CatalogueId();
    quint64 version = 0;
    int validDays = 365;
    std::vector<minisign::SecretKey> signers;  // the root keys that sign, the first one's block first
    std::vector<minisign::PublicKey> editions; // keys that may sign editions
    std::vector<minisign::KeyId> revoked;
    std::vector<minisign::PublicKey> newRoots; // the list's roots; empty: those of the signers
};
// Writes WWW/keys.txt and WWW/keys.txt.minisig (one signature block per signer, in order), each written
// beside and renamed into place. Refuses (throws) a version not above that of the list WWW holds, and a
// list WWW holds that cannot be read.
edition::KeyList WriteKeyList(const KeyListRequest& request, const QDateTime& now);

} // namespace publisher
