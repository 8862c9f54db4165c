#pragma once

// The edition manifest (`edition.txt`), what the publisher signs for each edition: which catalogue, which
// edition, how long it holds, which key signs it, and the size and SHA-256 of every answer the site gives.
//
//   velomar-edition 1
//   catalogue velomar
//   edition 42                            only grows from one edition to the next
//   published 2026-12-13T18:00:00Z        UTC, to the second
//   valid-until 2026-12-27T18:00:00Z
//   key 8A1F0C3B5D7E9F20                  the signing key's id (minisign::KeyIdText)
//   feed SIZE SHA256 getupdate.php?dateupd=1702454400
//   feed SIZE SHA256 getupdate.php?dateupd=*
//   file SIZE SHA256 baners/top.gif
//   ...
//
// Lines end with "\n"; the header lines come first, in this order, each once, then the `feed` lines,
// then the `file` lines. A `feed` line names an
// answer of getupdate.php by its query as the program sends it; a value "*" at the end stands for every
// value of that last parameter that has no line of its own (the whole feed); a feed's name begins with
// "getupdate.php?". A `file` line names a file under baners/, prices/ or update/ by its path below the
// site, with '/' between folders (none of them empty, "." or ".."). SIZE is the
// decimal byte count of the answer as served without compression; SHA256 is 64 lower-case hexadecimal
// digits. A name may hold spaces but no control character, and no name appears twice.

#include "signing/uMinisign.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace edition {

// The catalogue this program takes editions of.
inline QString CatalogueId() {
    return QStringLiteral("velomar");
}

struct Entry {
    QString name;      // "getupdate.php?..." or "baners/...", as in the manifest
    qint64 size = 0;   // bytes
    QByteArray sha256; // 32 bytes (raw, not hex)
};

struct Manifest {
    QString catalogue;
    quint64 edition = 0;
    QDateTime published;  // UTC
    QDateTime validUntil; // UTC
    minisign::KeyId key{};
    std::vector<Entry> feeds;
    std::vector<Entry> files;

    // The text as signed. Names with a control character, or twice, throw std::invalid_argument, as does
    // any other field Parse would refuse.
    QByteArray Text() const;
    // Nothing, and `why` says which line failed, for anything that is not exactly the format above.
    static std::optional<Manifest> Parse(QByteArrayView text, QString* why = nullptr);

    // The entry of an answer of getupdate.php: its own line, else the "*" line whose text before the
    // "*" the query begins with and whose last value the query ends with (no '&' after it).
    // Null when the manifest has neither.
    const Entry* Feed(QStringView query) const;
    // The entry of a file, by its path below the site ("baners/top.gif"). Null when not listed.
    const Entry* File(QStringView path) const;
};

// Text of a time as the manifest and the key list write it ("2026-12-13T18:00:00Z"), and back
// (invalid for anything else).
QByteArray TimeText(const QDateTime& utc);
QDateTime ParseTime(QByteArrayView text);

// SHA-256 of bytes, raw; and as lower-case hex.
QByteArray Sha256(QByteArrayView bytes);
QByteArray HexText(QByteArrayView raw);

// SHA-256 over bytes given piece by piece.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    void Add(QByteArrayView bytes);
    void Reset();
    // The digest of what was added (32 bytes); the stream starts over after it.
    QByteArray Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace edition
