#include "documents/uDocumentText.h"

#include <string_view>

#include "util/uFiles.h"
#include "util/uSwitches.h"

#include <QDir>
#include <QStringView>
#include <vector>

QFileInfoList HtmFiles(const QString& diskFolder) {
    return QDir(diskFolder)
        .entryInfoList({QStringLiteral("*.htm")}, QDir::Files | QDir::Hidden | QDir::System,
                       QDir::Name | QDir::IgnoreCase);
}

namespace {

// The characters below this code lowered by a table of their own.
constexpr char16_t kLowerTable = 0x2300;

// Where needle (lower-case ASCII) starts in text at or after from, Latin capitals taken as small letters (as
// in AsciiLower(text).indexOf(needle, from), without lowering a copy of the whole text); -1 when nowhere.
qsizetype IndexOfAsciiNoCase(const QString& text, QLatin1StringView needle, qsizetype from) {
    const QChar* t = text.constData();
    const qsizetype m = needle.size();
    for (qsizetype i = from; i + m <= text.size(); ++i) {
        qsizetype k = 0;
        for (; k < m; ++k) {
            char16_t c = t[i + k].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            if (c != needle[k].unicode())
                break;
        }
        if (k == m)
            return i;
    }
    return -1;
}

} // namespace

std::optional<QString> LinkTitle(const QString& text) {
    const qsizetype open = IndexOfAsciiNoCase(text, QLatin1StringView("<title>"), 0);
    if (open < 0)
        return std::nullopt;
    const qsizetype start = open + 7;
    const qsizetype close = IndexOfAsciiNoCase(text, QLatin1StringView("</title"), start);
    return close < 0 ? QString() : AsciiLower(text.mid(start, close - start));
}

bool ContainsAnyWord(const QString& loweredText, const QStringList& words) {
    for (const QString& w : words) {
        if (loweredText.contains(w))
            return true;
    }
    return false;
}

LoweredWords::LoweredWords(QStringList words) : words_(std::move(words)) {
    for (const QString& w : words_)
        utf8_.push_back(w.toUtf8());
}

bool LoweredWords::In(QByteArrayView utf8) {
    lowered_.resize(utf8.size());
    char* out = lowered_.data();
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            out[i] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
            continue;
        }
        const unsigned char next = i + 1 < n ? in[i + 1] : 0;
        if (b == 0xD0 && next >= 0x80 && next <= 0xBF) {
            if (next <= 0x8F) { // U+0400-U+040F: U+0450-U+045F
                out[i] = static_cast<char>(0xD1);
                out[i + 1] = static_cast<char>(next + 0x10);
            } else if (next <= 0x9F) { // U+0410-U+041F: U+0430-U+043F
                out[i] = static_cast<char>(0xD0);
                out[i + 1] = static_cast<char>(next + 0x20);
            } else if (next <= 0xAF) { // U+0420-U+042F: U+0440-U+044F
                out[i] = static_cast<char>(0xD1);
                out[i + 1] = static_cast<char>(next - 0x20);
            } else { // U+0430-U+043F, lower already
                out[i] = static_cast<char>(b);
                out[i + 1] = static_cast<char>(next);
            }
            ++i;
            continue;
        }
        if (b == 0xD1 && next >= 0x80 && next <= 0x9F) { // U+0440-U+045F, lower already
            out[i] = static_cast<char>(b);
            out[i + 1] = static_cast<char>(next);
            ++i;
            continue;
        }
        // Any other character: the text is lowered as Unicode says.
        return ContainsAnyWord(QString::fromUtf8(utf8).toLower(), words_);
    }
    const std::string_view text(lowered_.constData(), static_cast<std::size_t>(n));
    for (const QByteArray& w : utf8_)
        if (text.find(std::string_view(w.constData(), static_cast<std::size_t>(w.size()))) !=
            std::string_view::npos)
            return true;
    return false;
}

std::optional<FoundFile> ScanFile(const QString& path, const QStringList& words, const Log* log) {
    const QString text = LoadTextFile(path, log);
    if (!ContainsAnyWord(text.toLower(), words))
        return std::nullopt;
    return FoundFile{LinkTitle(text)};
}

bool RunsHoldAnyWord(const QStringList& runs, const QStringList& words) {
    for (const QString& run : runs) {
        if (ContainsAnyWord(run, words))
            return true;
    }
    return false;
}

namespace {

// The characters whose lowering is one character, the same wherever they stand: Latin (but the dotted
// capital I, which lowers to two), Cyrillic, and the punctuation and symbols from U+2000 on.
bool LowersAlone(char16_t c) {
    return (c < 0x370 && c != 0x130) || (c >= 0x400 && c < 0x530) || (c >= 0x2000 && c < kLowerTable);
}

} // namespace

QString LoweredText(const QString& text) {
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> lower(kLowerTable);
        for (char32_t c = 0; c < kLowerTable; ++c)
            lower[c] = char16_t(QChar::toLower(c));
        return lower;
    }();
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    const QChar* from = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = from[i].unicode();
        if (!LowersAlone(c))
            return text.toLower(); // another script: Qt's own lowering, with its special cases
        to[i] = QChar(table[c]);
    }
    return out;
}

namespace {

// The distinct letter runs of a lowered text, in the order they first occur: an open-addressed table of
// the runs met so far (their place in the text and a hash of their characters), so that the thousands of
// words of a document cost a hash and, rarely, a comparison each.
class RunCollector {
public:
    explicit RunCollector(const QString& lowered) : text_(lowered.constData()) { slots_.assign(64, -1); }
    // The run at [start, start + length) with its hash; added to runs when not met before.
    void Add(qsizetype start, qsizetype length, quint32 hash, QStringList& runs) {
        const QStringView run(text_ + start, length);
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const int at = slots_[i];
            if (at < 0)
                break;
            const Span& known = spans_[std::size_t(at)];
            if (known.hash == hash && known.length == length &&
                QStringView(text_ + known.start, known.length) == run)
                return;
        }
        spans_.push_back({start, length, hash});
        runs.append(run.toString());
        if (spans_.size() * 2 > slots_.size())
            Grow();
        mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i] >= 0)
            i = (i + 1) & mask;
        slots_[i] = int(spans_.size() - 1);
    }

private:
    struct Span {
        qsizetype start;
        qsizetype length;
        quint32 hash;
    };
    void Grow() {
        slots_.assign(slots_.size() * 2, -1);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t n = 0; n + 1 < spans_.size(); ++n) {
            std::size_t i = spans_[n].hash & mask;
            while (slots_[i] >= 0)
                i = (i + 1) & mask;
            slots_[i] = int(n);
        }
    }
    const QChar* text_;
    std::vector<Span> spans_;
    std::vector<int> slots_;
};

} // namespace

DocumentDigest Digest(const QString& text) {
    const QString lowered = LoweredText(text);
    QStringList runs;
    RunCollector collector(lowered);
    const qsizetype n = lowered.size();
    const QChar* data = lowered.constData();
    qsizetype i = 0;
    while (i < n) {
        if (!IsWordCharacter(data[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        quint32 hash = 2166136261u; // FNV-1a over the characters
        while (i < n && IsWordCharacter(data[i])) {
            hash = (hash ^ data[i].unicode()) * 16777619u;
            ++i;
        }
        collector.Add(start, i - start, hash, runs);
    }
    return {runs, LinkTitle(text)};
}
