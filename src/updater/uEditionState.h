#pragma once

// What the program folder remembers of the signed editions it took (`EditionState`), in
// "edition-state.txt" beside arch.db: the edition number last committed and its valid-until (an older
// edition is a rollback), and the key list's version and root keys last taken (a replaced root stays
// replaced).

#include "signing/uMinisign.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

class EditionState {
public:
    // programFolder ends with '/'. Reads the file; a missing or malformed one is an empty state.
    explicit EditionState(QString programFolder);

    static QString FileName() { return QStringLiteral("edition-state.txt"); }

    quint64 Edition() const { return edition_; }
    QDateTime ValidUntil() const { return validUntil_; }
    quint64 KeysVersion() const { return keysVersion_; }
    // Empty: none taken yet (the program's own roots stand).
    const std::vector<minisign::PublicKey>& Roots() const { return roots_; }
    // What the key state grew from: the root keys configured when the first key list was taken. Other
    // roots configured since (another publisher's) start the key state afresh (ForAnchor).
    QByteArray Anchor() const { return anchor_; }
    static QByteArray AnchorOf(const std::vector<minisign::PublicKey>& configured);
    // Drops the roots and the key list's version taken under another anchor than `configured`'s.
    void ForAnchor(const std::vector<minisign::PublicKey>& configured);

    // An import of this edition committed.
    void Committed(quint64 edition, const QDateTime& validUntil);
    // A key list was taken.
    void KeysTaken(quint64 version, const std::vector<minisign::PublicKey>& roots);

    // Written whole and renamed into place; false when it could not be written.
    bool Save() const;

private:
    void Load();

    QString path_;
    quint64 edition_ = 0;
    QDateTime validUntil_;
    quint64 keysVersion_ = 0;
    std::vector<minisign::PublicKey> roots_;
    QByteArray anchor_; // hex SHA-256 of the configured roots
};
