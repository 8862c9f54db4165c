#pragma once

// The reading rules shared by the signed formats (minisign's files, the edition manifest, the key list):
// lines, numbers, hexadecimal, base64, names and times, each read exactly and within bounds, never
// throwing. Internal to the signing library.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

namespace strict {

// The longest line any of the formats accepts, without its line break (minisign's own limit for a
// trusted comment line).
inline constexpr qsizetype kMaxLineBytes = 8192;

// The largest number a decimal field holds: 2^53.
inline constexpr quint64 kMaxDecimal = quint64(1) << 53;

// Lines that each end with "\n", no longer than kMaxLineBytes.
class LineReader {
public:
    explicit LineReader(QByteArrayView text) : text_(text) {}
    bool AtEnd() const { return pos_ >= text_.size(); }
    // The next line without its "\n"; nothing when it has no "\n" or is too long.
    std::optional<QByteArrayView> Next();
    // 1-based number of the line Next() returned last.
    int Number() const { return number_; }

private:
    QByteArrayView text_;
    qsizetype pos_ = 0;
    int number_ = 0;
};

// `line` is `prefix` followed by the rest, which is returned.
std::optional<QByteArrayView> After(QByteArrayView line, QByteArrayView prefix);

// Decimal digits without sign or leading zeros, at most kMaxDecimal.
std::optional<quint64> ParseDecimal(QByteArrayView text);

// Exactly 2 * bytes lower-case hexadecimal digits, as raw bytes.
std::optional<QByteArray> ParseHex(QByteArrayView text, qsizetype bytes);

// Base64 (original alphabet, padded, nothing ignored) of exactly `bytes` bytes.
std::optional<QByteArray> ParseBase64(QByteArrayView text, qsizetype bytes);
QByteArray Base64Text(QByteArrayView raw);

// A comment of minisign's files: no control character but the tab.
bool CleanComment(QByteArrayView text);

// A name: non-empty UTF-8 that reads back to the same bytes, with no control character.
bool CleanName(QStringView name);
std::optional<QString> ParseName(QByteArrayView text);

// A token (catalogue name): 1 to 64 printable ASCII characters without space.
bool CleanToken(QStringView token);

// "yyyy-MM-ddTHH:mm:ssZ" in UTC; invalid for anything else.
QDateTime ParseTime(QByteArrayView text);
QByteArray TimeText(const QDateTime& utc);
// A time as the refusals name it: "dd.MM.yyyy HH:mm UTC".
QString TimeDetail(const QDateTime& utc);

} // namespace strict
