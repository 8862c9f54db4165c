// Fuzz target of the judgement of an HTTP answer's head (JudgeHead).
//
// The first bytes pick the status and the request's state (a partial and its offset, validators sent,
// redirects followed, the run's budget, the address asked); the rest are the header lines, "name:value".
// The verdict must be the one the rules give, read here plainly and with exact arithmetic: "not
// modified" only for a 304 to a conditional request for the whole; a redirect only to the same site and
// within the count; a range answer taken only when its Content-Range runs from the partial's end to the
// file's end; a body taken only from a 2xx, gzip or not compressed, and never when its announced length
// passes the size cap with the partial or the run's budget.

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "updater/uAnswerHead.h"

namespace {

using Action = HeadVerdict::Action;
using Kind = FetchFailure::Kind;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// A decimal number that fits in qint64, or nothing.
std::optional<qint64> Digits(const QByteArray& text) {
    if (text.isEmpty())
        return std::nullopt;
    __int128 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<qint64>::max())
            return std::nullopt;
    }
    return static_cast<qint64>(value);
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "bytes FIRST-LAST/LENGTH" (blanks after "bytes", none elsewhere) runs from offset to the end.
bool RangeToEnd(const QByteArray& value, qint64 offset) {
    const QByteArray v = value.trimmed();
    if (!v.startsWith("bytes"))
        return false;
    qsizetype at = 5;
    while (at < v.size() && Blank(v[at]))
        ++at;
    if (at == 5)
        return false;
    const QByteArray rest = v.mid(at);
    const qsizetype dash = rest.indexOf('-');
    const qsizetype slash = rest.indexOf('/');
    if (dash < 0 || slash < dash)
        return false;
    const auto first = Digits(rest.left(dash));
    const auto last = Digits(rest.mid(dash + 1, slash - dash - 1));
    const auto length = Digits(rest.mid(slash + 1));
    return first && last && length && *first == offset && static_cast<__int128>(*last) + 1 == *length;
}

// Content-Length as a number with an optional sign, blanks around it.
std::optional<qint64> Length(const std::optional<QByteArray>& value) {
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 n = value->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

HeadVerdict Expected(int status, const HeaderPairs& headers, const HeadRequest& r) {
    HeadVerdict v;
    const auto fail = [&v](Kind kind, int s, const QString& detail = QString()) {
        v.action = Action::Fail;
        v.kind = kind;
        v.status = s;
        v.detail = detail;
        return v;
    };
    if (status == 304 && r.offset == 0 && r.conditional) {
        v.action = Action::NotModified;
        return v;
    }
    const auto location = HeaderValue(headers, "Location");
    if (status / 100 == 3 && location) {
        const QUrl target = r.current.resolved(QUrl::fromEncoded(location->trimmed()));
        if (!RedirectAllowed(r.current, target))
            return fail(Kind::RedirectElsewhere, status, target.toDisplayString());
        if (r.redirects >= r.limits.maxRedirects)
            return fail(Kind::TooManyRedirects, status);
        v.action = Action::Redirect;
        v.target = target;
        return v;
    }
    qint64 offset = r.offset;
    if (r.partial && offset > 0) {
        if (status == 416 ||
            (status == 206 && !RangeToEnd(HeaderValue(headers, "Content-Range").value_or(""), offset))) {
            v.action = Action::StartOver;
            return v;
        }
        if (status / 100 == 2 && status != 206) {
            v.emptyPartial = true;
            offset = 0;
        }
    }
    if (status / 100 != 2 || (status == 206 && offset == 0))
        return fail(Kind::Status, status);
    const QByteArray coding = HeaderValue(headers, "Content-Encoding").value_or("").trimmed().toLower();
    v.gzip = coding == "gzip" || coding == "x-gzip";
    if (!v.gzip && !coding.isEmpty() && coding != "identity")
        return fail(Kind::Encoding, status, QString::fromLatin1(coding));
    v.length = Length(HeaderValue(headers, "Content-Length"));
    if (v.length && static_cast<__int128>(offset) + *v.length > r.limits.maxBytes)
        return fail(Kind::TooLarge, status);
    if (v.length && r.budget && *v.length > r.budget->Left())
        return fail(Kind::RunTotal, 0);
    v.action = Action::Take;
    v.answer.etag = HeaderValue(headers, "ETag").value_or("").trimmed();
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    static const QUrl kAddresses[] = {QUrl(QStringLiteral("http://site.ru/feed/org.php")),
                                      QUrl(QStringLiteral("https://site.ru:8443/a/b?x=1")),
                                      QUrl(QStringLiteral("http://127.0.0.1:8080/f/"))};
    static const qint64 kOffsets[] = {0,
                                      1,
                                      7,
                                      4096,
                                      1 << 20,
                                      64 << 20,
                                      std::numeric_limits<qint64>::max() / 2,
                                      std::numeric_limits<qint64>::max()};
    const int status = 100 + ((data[0] << 8) | data[1]) % 500;
    ByteBudget budget;
    budget.Reset(1 << 20);
    budget.used = (data[3] & 0x1F) * 40000;
    HeadRequest request;
    request.partial = data[2] & 1;
    request.conditional = data[2] & 2;
    request.budget = data[2] & 4 ? &budget : nullptr;
    request.redirects = data[2] >> 5;
    request.offset = kOffsets[(data[2] >> 3) & 3 ? data[3] >> 5 : 0];
    request.current = kAddresses[data[1] % 3];
    request.limits.maxBytes = data[3] & 0x80 ? std::numeric_limits<qint64>::max() : 8 << 20;

    HeaderPairs headers;
    // A copy, as a reply's headers are: Qt reads a date up to its NUL.
    const QByteArray text(reinterpret_cast<const char*>(data) + 4, static_cast<qsizetype>(size - 4));
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.append({line.left(colon), line.mid(colon + 1)});
    }

    const HeadVerdict got = JudgeHead(status, headers, request);
    const HeadVerdict want = Expected(status, headers, request);
    Check(got.action == want.action);
    if (got.action == Action::Fail) {
        Check(got.kind == want.kind && got.status == want.status);
        Check(got.kind == Kind::RunTotal || got.detail == want.detail);
    }
    if (got.action == Action::Redirect)
        Check(got.target == want.target && got.target.isValid());
    if (got.action == Action::Fail || got.action == Action::Take) {
        Check(got.emptyPartial == want.emptyPartial);
        Check(got.gzip == want.gzip);
    }
    if (got.action == Action::Take) {
        Check(got.length == want.length);
        Check(got.answer.etag == want.answer.etag);
        // Resumed only through a partial, never a compressed body, by the ETag when it is strong.
        Check(got.ifRange.isEmpty() || (request.partial && !got.gzip));
        if (!got.ifRange.isEmpty() && !got.answer.etag.isEmpty() && !got.answer.etag.startsWith("W/"))
            Check(got.ifRange == got.answer.etag);
        Check(!got.ifRange.isEmpty() || !request.partial || got.gzip || got.answer.etag.isEmpty() ||
              got.answer.etag.startsWith("W/"));
    }
    return 0;
}
