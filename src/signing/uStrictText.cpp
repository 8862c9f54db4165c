/*
 * Reads and writes the exact text forms the signed formats share: a line reader that hands out
 * views into the caller's buffer, prefix stripping, bounded decimal, lower-case hexadecimal and
 * padded base64, checks for comments, names and tokens, and UTC times. Every reader gives nothing,
 * or an invalid time, instead of throwing, so callers chain optionals and refuse at the first
 * failure. The views that LineReader and After return point into the caller's text, which must
 * outlive them. Base64 goes through libsodium, which each base64 call starts itself.
 */
#include "signing/uStrictText.h"

#include <sodium.h>

namespace strict {

std::optional<QByteArrayView> LineReader::Next() {
    // A last line without "\n" yields nothing while AtEnd() stays false, and pos_ and number_ keep
    // their values, so a caller can tell a cut-off text from its end.
    if (AtEnd())
        return std::nullopt;
    const qsizetype end = text_.indexOf('\n', pos_);
    // A line of exactly kMaxLineBytes bytes passes; one byte more is refused.
    if (end < 0 || end - pos_ > kMaxLineBytes)
        return std::nullopt;
    const QByteArrayView line = text_.sliced(pos_, end - pos_);
    // Moving past the "\n" makes the next search start on the following line; number_ counts only
    // the lines returned.
    pos_ = end + 1;
    ++number_;
    return line;
}

std::optional<QByteArrayView> After(QByteArrayView line, QByteArrayView prefix) {
    if (!line.startsWith(prefix))
        return std::nullopt;
    return line.sliced(prefix.size());
}

std::optional<quint64> ParseDecimal(QByteArrayView text) {
    // The 16-digit cap keeps value * 10 within quint64 before the kMaxDecimal check, since
    // 9999999999999999 is far below 2^64; "0" alone passes, "007" is refused.
    if (text.isEmpty() || text.size() > 16 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    if (value > kMaxDecimal)
        return std::nullopt;
    return value;
}

std::optional<QByteArray> ParseHex(QByteArrayView text, qsizetype bytes) {
    if (text.size() != 2 * bytes)
        return std::nullopt;
    // Only lower-case digits pass, so each byte has a single spelling, and fromHex sees nothing
    // but valid digits.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    return QByteArray::fromHex(text.toByteArray());
}

std::optional<QByteArray> ParseBase64(QByteArrayView text, qsizetype bytes) {
    if (sodium_init() < 0)
        return std::nullopt;
    // Padded base64 of `bytes` bytes has exactly this length; anything else is refused before decoding.
    if (text.size() != (bytes + 2) / 3 * 4)
        return std::nullopt;
    // libsodium maps some bytes above 0x7f to base64 digits: the alphabet is checked here first.
    const qsizetype padding = (3 - bytes % 3) % 3;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '+' || c == '/';
        // The number of "=" is fixed by `bytes`, not taken from the text: positions before the
        // padding must be base64 digits and the last `padding` ones must be "=".
        if (i < text.size() - padding ? !digit : c != '=')
            return std::nullopt;
    }
    QByteArray out(bytes, '\0');
    size_t length = 0;
    const char* end = nullptr;
    const int rc =
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), text.data(),
                          size_t(text.size()), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
    // Decoding must consume the whole text and yield exactly `bytes` bytes; trailing characters or
    // a short result refuse.
    if (rc != 0 || end != text.data() + text.size() || length != size_t(bytes))
        return std::nullopt;
    return out;
}

QByteArray Base64Text(QByteArrayView raw) {
    // A failed libsodium start and an empty input both give an empty result.
    if (sodium_init() < 0)
        return {};
    QByteArray out(qsizetype(sodium_base64_ENCODED_LEN(size_t(raw.size()), sodium_base64_VARIANT_ORIGINAL)),
                   '\0');
    sodium_bin2base64(out.data(), size_t(out.size()), reinterpret_cast<const unsigned char*>(raw.data()),
                      size_t(raw.size()), sodium_base64_VARIANT_ORIGINAL);
    // sodium_base64_ENCODED_LEN counts the terminating zero that sodium_bin2base64 writes.
    out.chop(1); // the terminating zero
    return out;
}

bool CleanComment(QByteArrayView text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 upwards pass, so UTF-8 comments are kept; DEL is refused like the other
        // control characters.
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

bool CleanName(QStringView name) {
    if (name.isEmpty() || !name.isValidUtf16())
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

std::optional<QString> ParseName(QByteArrayView text) {
    QString name = QString::fromUtf8(text);
    // The round trip refuses any byte sequence that fromUtf8 would replace, since its toUtf8 then
    // differs from `text`.
    if (name.toUtf8() != text || !CleanName(name))
        return std::nullopt;
    return name;
}

bool CleanToken(QStringView token) {
    // The length is counted in UTF-16 units; every unit must lie between 0x21 and 0x7e.
    if (token.isEmpty() || token.size() > 64)
        return false;
    for (const QChar c : token)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

QDateTime ParseTime(QByteArrayView text) {
    // yyyy-MM-ddTHH:mm:ssZ
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != qsizetype(sizeof kShape - 1))
        return {};
    // A 'd' in kShape demands a digit at that position; any other character must appear literally.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
            return {};
    }
    const auto number = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    // The shape alone lets through dates such as 2023-02-30 or times such as 24:00:00, which QDate
    // and QTime refuse here.
    if (!date.isValid() || !QTime::isValid(h, m, s))
        return {};
    return QDateTime(date, QTime(h, m, s), Qt::UTC);
}

QByteArray TimeText(const QDateTime& utc) {
    if (!utc.isValid())
        return {};
    const QDateTime t = utc.toUTC();
    // Years outside 1 to 9999 have no four-digit "yyyy" form that ParseTime could read back.
    if (t.date().year() < 1 || t.date().year() > 9999)
        return {};
    // Seconds are kept and milliseconds dropped, so ParseTime of this text gives the time to the
    // second.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + 'Z';
}

QString TimeDetail(const QDateTime& utc) {
    // Seconds are dropped in this form.
    return utc.toUTC().toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(" UTC");
}

} // namespace strict
