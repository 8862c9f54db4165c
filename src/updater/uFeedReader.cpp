#include "updater/uFeedReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

std::string_view Sv(QByteArrayView v) {
    return std::string_view(v.data(), static_cast<std::size_t>(v.size()));
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// First occurrence of `needle` in `hay` at or after `from`, ASCII case ignored; -1 when none.
qsizetype FindNoCase(QByteArrayView hay, QByteArrayView needle, qsizetype from = 0) {
    const qsizetype n = needle.size();
    if (n == 0)
        return from <= hay.size() ? from : -1;
    const char first = AsciiLower(needle[0]);
    const char upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
    for (qsizetype i = from; i + n <= hay.size(); ++i) {
        const char c = hay[i];
        if ((c == first || c == upper) && EqualNoCase(hay.data() + i + 1, needle.data() + 1, n - 1))
            return i;
    }
    return -1;
}

// The Knuth-Morris-Pratt failure function of `part`.
template <typename Ch> std::vector<qsizetype> Failure(const Ch* p, qsizetype m) {
    std::vector<qsizetype> f(static_cast<std::size_t>(m), 0);
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        while (k > 0 && p[i] != p[k])
            k = f[k - 1];
        if (p[i] == p[k])
            ++k;
        f[i] = k;
    }
    return f;
}

// Deleting the leftmost occurrence again and again gives the same text as this single pass: each
// character is pushed onto the output, and an occurrence is popped the moment it is complete. The
// output never holds an occurrence, so the one completed first is the leftmost of the whole text at
// that point. The matcher state after each output character is kept, so a pop resumes in O(1).
template <typename Ch, typename Out>
void RemoveAllInto(const Ch* t, qsizetype n, const Ch* p, qsizetype m, Out& out) {
    const std::vector<qsizetype> f = Failure(p, m);
    std::vector<qsizetype> state;
    state.reserve(static_cast<std::size_t>(n));
    qsizetype len = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Ch c = t[i];
        qsizetype k = len == 0 ? 0 : state[static_cast<std::size_t>(len - 1)];
        while (k > 0 && c != p[k])
            k = f[k - 1];
        if (c == p[k])
            ++k;
        out[len] = c;
        if (state.size() <= static_cast<std::size_t>(len))
            state.push_back(k);
        else
            state[static_cast<std::size_t>(len)] = k;
        ++len;
        if (k == m)
            len -= m;
    }
    out.resize(len);
}

} // namespace

QByteArrayView ReadAttribute(QByteArrayView attribute, QByteArrayView text) {
    // Find attribute + "=".
    qsizetype at = -1;
    const qsizetype a = attribute.size();
    for (qsizetype from = 0;;) {
        const void* eq =
            from < text.size() ? std::memchr(text.data() + from, '=', text.size() - from) : nullptr;
        if (!eq)
            break;
        const qsizetype e = static_cast<const char*>(eq) - text.data();
        if (e >= a && EqualNoCase(text.data() + e - a, attribute.data(), a)) {
            at = e;
            break;
        }
        from = e + 1;
    }
    if (at < 0)
        return {};
    QByteArrayView t = text.sliced(at + 1);
    if (t.isEmpty())
        return {};
    QByteArrayView result;
    const char q = t[0];
    if (q == '"' || q == '\'') {
        t = t.sliced(1);
        const std::size_t end = Sv(t).find(q);
        result = end == std::string_view::npos ? t : t.first(static_cast<qsizetype>(end));
    } else {
        const std::size_t end = Sv(t).find_first_of(" >");
        result = end == std::string_view::npos ? t : t.first(static_cast<qsizetype>(end));
    }
    const qsizetype http = FindNoCase(result, "http://");
    if (http > 0)
        result = result.sliced(http);
    return result;
}

QByteArray RemoveAll(QByteArrayView text, QByteArrayView part) {
    if (part.isEmpty() || text.size() < part.size())
        return text.toByteArray();
    if (Sv(text).find(Sv(part)) == std::string_view::npos)
        return text.toByteArray();
    QByteArray out(text.size(), Qt::Uninitialized);
    RemoveAllInto(text.data(), text.size(), part.data(), part.size(), out);
    return out;
}

QString RemoveAll(QStringView text, QStringView part) {
    if (part.isEmpty() || !text.contains(part))
        return text.toString();
    QString out(text.size(), Qt::Uninitialized);
    RemoveAllInto(text.constData(), text.size(), part.constData(), part.size(), out);
    return out;
}

// ---- FeedReader ------------------------------------------------------------------------------

qsizetype FeedReader::Finder::Find(QByteArrayView hay, qsizetype from) {
    // The remembered answer holds for any start between the last search's start and its result.
    if (from_ >= 0 && from >= from_ && (at_ < 0 || from <= at_))
        return at_;
    from_ = from;
    if (from > hay.size()) {
        at_ = -1;
        return at_;
    }
    const std::size_t found = Sv(hay).find(Sv(needle_), static_cast<std::size_t>(from));
    at_ = found == std::string_view::npos ? -1 : static_cast<qsizetype>(found);
    return at_;
}

FeedReader::FeedReader(QByteArrayView body) : body_(body) {}

bool FeedReader::Next(FeedItem& item) {
    item.clear();
    if (done_)
        return false;
    const qsizetype open = open_.Find(body_, pos_);
    const qsizetype close = close_.Find(body_, pos_);
    if (open < 0 || close < 0) {
        done_ = true;
        pos_ = body_.size();
        return false;
    }
    // The item's text runs from pos_ up to and including the "<" of "</item>".
    const qsizetype end = close + 1;
    qsizetype p = pos_;
    for (;;) {
        const qsizetype el = el_.Find(body_, p);
        if (el < 0 || el + 3 > end)
            break;
        p = el + 1;
        const QByteArrayView rest = body_.sliced(p, end - p);
        const QByteArrayView name = ReadAttribute("name", rest);
        const qsizetype gt = gt_.Find(body_, p);
        if (gt < 0 || gt >= end) {
            item.push_back({name, QByteArrayView()});
            p = end;
            break;
        }
        p = gt + 1;
        const qsizetype endEl = endEl_.Find(body_, p);
        if (endEl < 0 || endEl + 5 > end) {
            // No "</el>": the value runs to the "</item>".
            item.push_back({name, body_.sliced(p, std::max<qsizetype>(0, close - p))});
            p = end;
            break;
        }
        item.push_back({name, body_.sliced(p, endEl - p)});
        p = endEl + 5;
    }
    pos_ = close + 7;
    return true;
}
