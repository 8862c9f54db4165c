/*
 * Reads and writes the remembered edition and key state as "name value" lines under a fixed
 * header. Load parses everything into a copy and adopts it only if every line is known and valid.
 * Committed, KeysTaken and ForAnchor change the state in memory; Save writes it whole.
 */
#include "updater/uEditionState.h"

#include "signing/uEditionManifest.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace {

// A file over 1 MiB is not read at all.
constexpr qint64 kMaxStateBytes = 1 << 20;
const char kHeader[] = "velomar-edition-state 1";

} // namespace

EditionState::EditionState(QString programFolder) : path_(programFolder + FileName()) {
    Load();
}

void EditionState::Load() {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStateBytes)
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.front() != kHeader)
        return;
    // The copy keeps path_; its remembered fields are cleared so the file alone fills them, and
    // *this changes only after the last line parses.
    EditionState read(*this);
    read.edition_ = read.keysVersion_ = 0;
    read.validUntil_ = {};
    read.roots_.clear();
    read.anchor_.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty())
            continue;
        // The name runs up to the first space; a line with no space gets an empty value, so
        // "edition" alone fails to parse a number and rejects the file.
        const qsizetype space = line.indexOf(' ');
        const QByteArray name = line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        bool ok = true;
        if (name == "edition") {
            read.edition_ = value.toULongLong(&ok);
        } else if (name == "valid-until") {
            read.validUntil_ = edition::ParseTime(value);
            ok = read.validUntil_.isValid();
        } else if (name == "keys-version") {
            read.keysVersion_ = value.toULongLong(&ok);
        } else if (name == "anchor") {
            read.anchor_ = value;
            // Only a 64-character value (a hex SHA-256) is accepted.
            ok = value.size() == 64;
        } else if (name == "root") {
            const auto key = minisign::ParsePublicKey(value);
            ok = key.has_value();
            if (ok)
                read.roots_.push_back(*key);
        } else {
            ok = false;
        }
        if (!ok)
            return; // not the program's own: nothing of it counts
    }
    *this = std::move(read);
}

void EditionState::Committed(quint64 edition, const QDateTime& validUntil) {
    // An older edition is ignored; an equal one is taken and updates validUntil.
    if (edition < edition_)
        return;
    edition_ = edition;
    validUntil_ = validUntil;
}

void EditionState::KeysTaken(quint64 version, const std::vector<minisign::PublicKey>& roots) {
    keysVersion_ = version;
    roots_ = roots;
}

QByteArray EditionState::AnchorOf(const std::vector<minisign::PublicKey>& configured) {
    QList<QByteArray> lines;
    for (const minisign::PublicKey& key : configured)
        lines << minisign::PublicKeyLine(key);
    // Sorting makes the anchor independent of key order: roots [A, B] and [B, A] give the same
    // hash.
    std::sort(lines.begin(), lines.end());
    return edition::HexText(edition::Sha256(lines.join('\n')));
}

void EditionState::ForAnchor(const std::vector<minisign::PublicKey>& configured) {
    const QByteArray anchor = AnchorOf(configured);
    if (anchor == anchor_)
        return;
    // A first anchor on an empty state is just recorded; any held roots or key version are dropped
    // when the anchor changes, while the edition number stays.
    if (!anchor_.isEmpty() || !roots_.empty()) {
        roots_.clear();
        keysVersion_ = 0;
    }
    anchor_ = anchor;
}

bool EditionState::Save() const {
    QByteArray text = QByteArray(kHeader) + '\n';
    text += "edition " + QByteArray::number(edition_) + '\n';
    // Lines for an invalid time or an empty anchor are left out, and Load then leaves those fields
    // at their defaults.
    if (validUntil_.isValid())
        text += "valid-until " + edition::TimeText(validUntil_) + '\n';
    text += "keys-version " + QByteArray::number(keysVersion_) + '\n';
    if (!anchor_.isEmpty())
        text += "anchor " + anchor_ + '\n';
    for (const minisign::PublicKey& root : roots_)
        text += "root " + minisign::PublicKeyLine(root) + '\n';
    QSaveFile file(path_);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}
