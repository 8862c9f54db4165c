/*
 * Writes and parses the edition manifest text. It is a header line, then catalogue, edition,
 * published, valid-until and key lines in that fixed order, then feed lines and then file lines,
 * each "SIZE SHA256 NAME". Text checks every field and throws std::invalid_argument on a bad or
 * duplicate value. Parse returns nullopt instead and puts the line number and reason in why. Feed
 * and File look entries up; Feed also matches names ending in "=*". SHA-256 of whole buffers and
 * of streams is done with libsodium.
 */
#include "signing/uEditionManifest.h"

#include "signing/uStrictText.h"

#include <QSet>
#include <sodium.h>
#include <stdexcept>

namespace edition {

namespace {

constexpr QByteArrayView kHeader = "velomar-edition 1";
constexpr QStringView kFeedPrefix = u"getupdate.php?";
constexpr QStringView kWildcard = u"=*";

// why may be null. The result is always false, so a caller can return it directly.
bool Fail(QString* why, int line, const QString& text) {
    if (why)
        *why = QStringLiteral("line %1: %2").arg(line).arg(text);
    return false;
}

// A feed names a query of getupdate.php; a file a path below baners/, prices/ or update/ whose folders
// are neither empty nor "." or "..".
bool FeedName(QStringView name) {
    return strict::CleanName(name) && name.startsWith(kFeedPrefix);
}

// Besides the prefix, every folder must be a real name: "update/a//b" and "prices/../x" are
// refused, and so is any part holding a backslash.
bool FileName(QStringView name) {
    if (!strict::CleanName(name) ||
        !(name.startsWith(u"baners/") || name.startsWith(u"prices/") || name.startsWith(u"update/")))
        return false;
    for (const QStringView part : name.split(u'/'))
        if (part.isEmpty() || part == u"." || part == u".." || part.contains(u'\\'))
            return false;
    return true;
}

// "SIZE SHA256 NAME"
std::optional<Entry> ParseEntry(QByteArrayView rest, bool feed) {
    // a and b are the first two spaces. The name is everything after the second, and all three
    // fields must parse.
    const qsizetype a = rest.indexOf(' ');
    const qsizetype b = a < 0 ? -1 : rest.indexOf(' ', a + 1);
    if (b < 0)
        return std::nullopt;
    const auto size = strict::ParseDecimal(rest.first(a));
    const auto sha = strict::ParseHex(rest.sliced(a + 1, b - a - 1), 32);
    const auto name = strict::ParseName(rest.sliced(b + 1));
    if (!size || !sha || !name || !(feed ? FeedName(*name) : FileName(*name)))
        return std::nullopt;
    return Entry{*name, qint64(*size), *sha};
}

// The same checks as ParseEntry, applied to an entry about to be written.
bool ValidEntry(const Entry& e, bool feed) {
    return e.size >= 0 && quint64(e.size) <= strict::kMaxDecimal && e.sha256.size() == 32 &&
           (feed ? FeedName(e.name) : FileName(e.name));
}

// Duplicates are checked within one kind only. A written line looks like "feed 12 <hex>
// getupdate.php?x=1".
void WriteEntries(QByteArray& out, const char* kind, const std::vector<Entry>& entries, bool feed) {
    QSet<QString> seen;
    for (const Entry& e : entries) {
        if (!ValidEntry(e, feed))
            throw std::invalid_argument("manifest: not a valid entry: " + e.name.toStdString());
        if (seen.contains(e.name))
            throw std::invalid_argument("manifest: listed twice: " + e.name.toStdString());
        seen.insert(e.name);
        out += kind;
        out += ' ' + QByteArray::number(e.size) + ' ' + HexText(e.sha256) + ' ' + e.name.toUtf8() + '\n';
    }
}

} // namespace

// The fields are checked before anything is built, so a bad manifest throws without giving partial
// text. Lines are written in the order Parse reads them.
QByteArray Manifest::Text() const {
    const QByteArray published_ = TimeText(published);
    const QByteArray validUntil_ = TimeText(validUntil);
    if (!strict::CleanToken(catalogue) || edition > strict::kMaxDecimal || published_.isEmpty() ||
        validUntil_.isEmpty())
        throw std::invalid_argument("manifest: a header field is not valid");
    QByteArray out = kHeader.toByteArray() + '\n';
    out += "catalogue " + catalogue.toUtf8() + '\n';
    out += "edition " + QByteArray::number(edition) + '\n';
    out += "published " + published_ + '\n';
    out += "valid-until " + validUntil_ + '\n';
    out += "key " + minisign::KeyIdText(key).toLatin1() + '\n';
    WriteEntries(out, "feed", feeds, true);
    WriteEntries(out, "file", files, false);
    return out;
}

// Each header line must be the next line and start with its prefix exactly; the first failure
// gives its fixed line number, 1 to 6.
std::optional<Manifest> Manifest::Parse(QByteArrayView text, QString* why) {
    strict::LineReader lines(text);
    Manifest m;
    const auto header = [&](QByteArrayView prefix) -> std::optional<QByteArrayView> {
        const auto line = lines.Next();
        return line ? strict::After(*line, prefix) : std::nullopt;
    };
    const auto magic = header(kHeader);
    // The header must be the whole line; anything after it is refused.
    if (!magic || !magic->isEmpty()) {
        Fail(why, 1, QStringLiteral("not an edition manifest"));
        return std::nullopt;
    }
    const auto catalogue = header("catalogue ");
    if (!catalogue || !strict::CleanToken(QString::fromLatin1(*catalogue))) {
        Fail(why, 2, QStringLiteral("catalogue"));
        return std::nullopt;
    }
    m.catalogue = QString::fromLatin1(*catalogue);
    const auto edition = header("edition ");
    const auto number = edition ? strict::ParseDecimal(*edition) : std::nullopt;
    if (!number) {
        Fail(why, 3, QStringLiteral("edition"));
        return std::nullopt;
    }
    m.edition = *number;
    const auto published = header("published ");
    m.published = published ? strict::ParseTime(*published) : QDateTime();
    if (!m.published.isValid()) {
        Fail(why, 4, QStringLiteral("published"));
        return std::nullopt;
    }
    const auto validUntil = header("valid-until ");
    m.validUntil = validUntil ? strict::ParseTime(*validUntil) : QDateTime();
    if (!m.validUntil.isValid()) {
        Fail(why, 5, QStringLiteral("valid-until"));
        return std::nullopt;
    }
    const auto keyLine = header("key ");
    const auto key = keyLine ? minisign::ParseKeyIdText(*keyLine) : std::nullopt;
    if (!key) {
        Fail(why, 6, QStringLiteral("key"));
        return std::nullopt;
    }
    m.key = *key;
    // The feed lines, then the file lines, each name once.
    QSet<QString> feeds, files;
    while (!lines.AtEnd()) {
        const auto line = lines.Next();
        // When Next gives no line, the number one past the last line read is reported.
        const int n = lines.Number() + (line ? 0 : 1);
        const auto feed = line ? strict::After(*line, "feed ") : std::nullopt;
        const auto file = line && !feed ? strict::After(*line, "file ") : std::nullopt;
        const auto entry = feed ? ParseEntry(*feed, true) : file ? ParseEntry(*file, false) : std::nullopt;
        // A feed line after any file line is refused, which keeps all feeds before all files.
        if (!entry || (feed && !m.files.empty())) {
            Fail(why, n, QStringLiteral("not a feed or file line in its place"));
            return std::nullopt;
        }
        // Feed and file names are tracked in separate sets.
        QSet<QString>& seen = feed ? feeds : files;
        if (seen.contains(entry->name)) {
            Fail(why, n, QStringLiteral("listed twice: ") + entry->name);
            return std::nullopt;
        }
        seen.insert(entry->name);
        (feed ? m.feeds : m.files).push_back(*entry);
    }
    return m;
}

// An exact name wins at once. Otherwise the longest matching "=*" name wins:
// "getupdate.php?a=1&b=*" gives the prefix "getupdate.php?a=1&b=" and matches
// "getupdate.php?a=1&b=7", but not "...&b=7&c=2", whose rest holds '&'. With no match the result
// is null.
const Entry* Manifest::Feed(QStringView query) const {
    const Entry* best = nullptr;
    qsizetype bestPrefix = -1;
    for (const Entry& e : feeds) {
        if (e.name == query)
            return &e;
        if (!e.name.endsWith(kWildcard))
            continue;
        const QStringView prefix = QStringView(e.name).chopped(1);
        if (query.startsWith(prefix) && !query.sliced(prefix.size()).contains(u'&') &&
            prefix.size() > bestPrefix) {
            best = &e;
            bestPrefix = prefix.size();
        }
    }
    return best;
}

// Exact match only; there are no wildcards for files.
const Entry* Manifest::File(QStringView path) const {
    for (const Entry& e : files)
        if (e.name == path)
            return &e;
    return nullptr;
}

QByteArray TimeText(const QDateTime& utc) {
    return strict::TimeText(utc);
}

QDateTime ParseTime(QByteArrayView text) {
    return strict::ParseTime(text);
}

// Gives an empty array when libsodium cannot initialise.
QByteArray Sha256(QByteArrayView bytes) {
    QByteArray out(crypto_hash_sha256_BYTES, '\0');
    if (sodium_init() < 0)
        return {};
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                       reinterpret_cast<const unsigned char*>(bytes.data()), quint64(bytes.size()));
    return out;
}

QByteArray HexText(QByteArrayView raw) {
    return raw.toByteArray().toHex();
}

// Keeps libsodium's hashing state on the heap, behind state_.
struct Sha256Stream::State {
    crypto_hash_sha256_state sha;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
    Reset();
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(QByteArrayView bytes) {
    crypto_hash_sha256_update(&state_->sha, reinterpret_cast<const unsigned char*>(bytes.data()),
                              quint64(bytes.size()));
}

// Initialises the state only when libsodium is ready.
void Sha256Stream::Reset() {
    if (sodium_init() >= 0)
        crypto_hash_sha256_init(&state_->sha);
}

// Resets after the digest, so the same object can hash the next input.
QByteArray Sha256Stream::Finish() {
    QByteArray out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256_final(&state_->sha, reinterpret_cast<unsigned char*>(out.data()));
    Reset();
    return out;
}

} // namespace edition
