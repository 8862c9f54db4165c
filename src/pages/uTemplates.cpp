#include "pages/uTemplates.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

inline char16_t Fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// A stretch of characters still to be fed into the output: the rest of the text or of an inserted value.
struct Pending {
    const char16_t* p;
    qsizetype left;
    bool inserted;
};

// Knuth-Morris-Pratt matcher over the folded tag.
class Matcher {
public:
    explicit Matcher(const QString& tag) : tag_(tag.size()), fail_(tag.size(), 0) {
        for (qsizetype i = 0; i < tag.size(); ++i)
            tag_[i] = Fold(tag[i].unicode());
        for (qsizetype i = 1, k = 0; i < Size(); ++i) {
            while (k > 0 && tag_[i] != tag_[k])
                k = fail_[k - 1];
            if (tag_[i] == tag_[k])
                ++k;
            fail_[i] = k;
        }
    }
    qsizetype Size() const { return qsizetype(tag_.size()); }
    char16_t First() const { return tag_[0]; }
    // State after one more character: the length of the longest suffix that is a prefix of the tag.
    qsizetype Step(qsizetype s, char16_t c) const {
        c = Fold(c);
        while (s > 0 && tag_[s] != c)
            s = fail_[s - 1];
        return tag_[s] == c ? s + 1 : 0;
    }

private:
    std::vector<char16_t> tag_;
    std::vector<qsizetype> fail_;
};

// The first character at or after from that folds to c (c itself folded), or end.
const char16_t* FindFolded(const char16_t* from, const char16_t* end, char16_t c) {
    if (c >= u'a' && c <= u'z') {
        const char16_t upper = char16_t(c - (u'a' - u'A'));
        for (; from < end; ++from)
            if (*from == c || *from == upper)
                return from;
        return end;
    }
    // Runs between tag starts are short in HTML: a plain loop beats a vectorised search started per run.
    for (; from < end; ++from)
        if (*from == c)
            return from;
    return end;
}

} // namespace

qsizetype IndexNoCase(const QString& sub, const QString& text, qsizetype from) {
    if (sub.isEmpty() || from < 0 || from > text.size())
        return -1;
    const auto* t = reinterpret_cast<const char16_t*>(text.constData());
    const auto* s = reinterpret_cast<const char16_t*>(sub.constData());
    const qsizetype n = sub.size();
    const char16_t first = Fold(s[0]);
    const char16_t* const last = t + text.size() - n + 1; // past the last place sub can begin
    for (const char16_t* p = t + from; p < last; ++p) {
        p = FindFolded(p, last, first);
        if (p == last)
            break;
        qsizetype k = 1;
        while (k < n && Fold(p[k]) == Fold(s[k]))
            ++k;
        if (k == n)
            return p - t;
    }
    return -1;
}

int PosNoCase(const QString& sub, const QString& text) {
    const qsizetype i = IndexNoCase(sub, text, 0);
    return i < 0 ? 0 : int(i + 1);
}

QString ReplaceTag(const QString& text, const QString& tag, qint64 value) {
    return ReplaceTag(text, tag, QString::number(value));
}

// The text is fed character by character into the output while a matcher follows the output's end.
// The output never holds a whole occurrence, so the first occurrence of the restart-from-the-beginning
// loop is always the one that completes at the output's end. When it completes, it is cut off and the
// value is fed in front of the rest, so that occurrences across its junctions complete in turn. After a
// cut the matcher state is rebuilt from the last tag-length-1 output characters, which is all it depends on.
QString ReplaceTag(const QString& text, const QString& tag, const QString& value) {
    if (tag.isEmpty() || PosNoCase(tag, value) != 0 || IndexNoCase(tag, text) < 0)
        return text;
    const Matcher m(tag);
    const qsizetype L = m.Size();
    const auto* vp = reinterpret_cast<const char16_t*>(value.constData());
    const qsizetype vn = value.size();

    // Occurrences made only by feeding inserted values back in can go on for ever (or grow the text
    // exponentially); past this budget the replacement is abandoned and the text is returned unchanged.
    const qsizetype budget = 8 * (text.size() + vn) + (qsizetype(1) << 22);
    qsizetype cascadeFed = 0;

    QString out;
    out.resize(text.size() + 16);
    char16_t* w = reinterpret_cast<char16_t*>(out.data());
    qsizetype len = 0;
    qsizetype state = 0;

    // Room for n more characters of output.
    auto room = [&](qsizetype n) {
        if (len + n > out.size()) {
            out.resize(std::max(out.size() * 2, len + n));
            w = reinterpret_cast<char16_t*>(out.data());
        }
    };
    // The output's last characters have come, without a cut, from the stretch at this depth of the stack:
    // streak of them.
    std::size_t streakDepth = 0;
    qsizetype streak = 0;

    std::vector<Pending> stack;
    stack.push_back({reinterpret_cast<const char16_t*>(text.constData()), text.size(), false});
    const char16_t first = m.First();
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.left == 0) {
            stack.pop_back();
            continue;
        }
        if (streakDepth != stack.size()) {
            streakDepth = stack.size();
            streak = 0;
        }
        if (top.inserted && streak >= L - 1 && top.left > L - 1) {
            // The value holds no occurrence, and the output's last L - 1 characters are its own: no
            // occurrence can end before its last L - 1 characters. Copy up to there and take the matcher's
            // state from the output's end.
            const qsizetype run = top.left - (L - 1);
            room(run);
            std::memcpy(w + len, top.p, sizeof(char16_t) * std::size_t(run));
            len += run;
            top.p += run;
            top.left -= run;
            streak += run;
            state = 0;
            continue;
        }
        if (state == 0) {
            // Characters that do not begin the tag leave the matcher where it is: copy them at once.
            const char16_t* skip = FindFolded(top.p, top.p + top.left, first);
            const qsizetype run = skip - top.p;
            if (run > 0) {
                room(run);
                std::memcpy(w + len, top.p, sizeof(char16_t) * std::size_t(run));
                len += run;
                top.p += run;
                top.left -= run;
                streak += run;
                continue;
            }
        }
        const char16_t c = *top.p++;
        --top.left;
        const bool inserted = top.inserted;
        room(1);
        w[len++] = c;
        ++streak;
        state = m.Step(state, c);
        if (state < L)
            continue;
        len -= L;
        state = 0;
        streak = 0;
        for (qsizetype i = len - std::min(len, L - 1); i < len; ++i)
            state = m.Step(state, w[i]);
        if (vn == 0)
            continue;
        if (inserted) {
            cascadeFed += vn;
            if (cascadeFed > budget)
                return text;
        }
        stack.push_back({vp, vn, true});
    }
    out.truncate(len);
    return out;
}
