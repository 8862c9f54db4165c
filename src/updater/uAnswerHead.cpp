#include "updater/uAnswerHead.h"

#include "updater/uUpdateTexts.h"

#include <QNetworkRequest>
#include <QRegularExpression>

namespace {

HeadVerdict Failed(FetchFailure::Kind kind, int status, const QString& detail = QString()) {
    HeadVerdict verdict;
    verdict.action = HeadVerdict::Action::Fail;
    verdict.kind = kind;
    verdict.status = status;
    verdict.detail = detail;
    return verdict;
}

HeadVerdict Acted(HeadVerdict::Action action) {
    HeadVerdict verdict;
    verdict.action = action;
    return verdict;
}

// The date of a Last-Modified value, read as Qt reads it for QNetworkReply::header.
QDateTime LastModified(const QByteArray& value) {
    // Qt 6.4 reads the rest of a value after its first comma from two bytes on, past the value's end
    // when that comma is its last byte (and not the fourth): no date, and nothing read beyond it.
    const qsizetype comma = value.indexOf(',');
    if (comma >= 0 && comma != 3 && comma == value.size() - 1)
        return QDateTime();
    QNetworkRequest parser;
    parser.setRawHeader(QByteArrayLiteral("Last-Modified"), value);
    return parser.header(QNetworkRequest::LastModifiedHeader).toDateTime();
}

// Whether a 206 answer continues the partial: its Content-Range runs from where the partial ends
// to the end of the file.
bool ContinuesPartial(const HeaderPairs& headers, qint64 offset) {
    static const QRegularExpression form(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch range = form.match(
        QString::fromLatin1(HeaderValue(headers, "Content-Range").value_or(QByteArray()).trimmed()));
    if (!range.hasMatch())
        return false;
    // A number beyond qint64 is no position; the end is compared so that nothing can overflow.
    bool firstRead = false;
    bool lastRead = false;
    bool lengthRead = false;
    const qint64 first = range.captured(1).toLongLong(&firstRead);
    const qint64 last = range.captured(2).toLongLong(&lastRead);
    const qint64 length = range.captured(3).toLongLong(&lengthRead);
    return firstRead && lastRead && lengthRead && first == offset && last < length && length - last == 1;
}

} // namespace

std::optional<QByteArray> HeaderValue(const HeaderPairs& headers, const char* name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

HeadVerdict JudgeHead(int status, const HeaderPairs& headers, const HeadRequest& request) {
    using Kind = FetchFailure::Kind;
    using Action = HeadVerdict::Action;
    if (status == 304 && request.offset == 0 && request.conditional)
        return Acted(Action::NotModified);
    if (const auto location = HeaderValue(headers, "Location"); status >= 300 && status < 400 && location) {
        const QUrl target = request.current.resolved(QUrl::fromEncoded(location->trimmed()));
        if (!RedirectAllowed(request.current, target))
            return Failed(Kind::RedirectElsewhere, status, target.toDisplayString());
        if (request.redirects >= request.limits.maxRedirects)
            return Failed(Kind::TooManyRedirects, status);
        HeadVerdict verdict = Acted(Action::Redirect);
        verdict.target = target;
        return verdict;
    }
    HeadVerdict verdict = Acted(Action::Take);
    qint64 offset = request.offset;
    if (request.partial && offset > 0) {
        if ((status == 206 && !ContinuesPartial(headers, offset)) || status == 416)
            return Acted(Action::StartOver);
        if (status >= 200 && status < 300 && status != 206) {
            // The whole file (it changed, or the site ignores ranges): the partial starts over.
            verdict.emptyPartial = true;
            offset = 0;
        }
    }
    const auto failed = [&verdict](Kind kind, int status, const QString& detail = QString()) {
        HeadVerdict failure = Failed(kind, status, detail);
        failure.emptyPartial = verdict.emptyPartial;
        failure.gzip = verdict.gzip;
        return failure;
    };
    // A part where the whole was asked for is no answer.
    if (status < 200 || status >= 300 || (status == 206 && offset == 0))
        return failed(Kind::Status, status);
    const QByteArray coding =
        HeaderValue(headers, "Content-Encoding").value_or(QByteArray()).trimmed().toLower();
    if (coding == "gzip" || coding == "x-gzip")
        verdict.gzip = true;
    else if (!coding.isEmpty() && coding != "identity")
        return failed(Kind::Encoding, status, QString::fromLatin1(coding));
    bool known = false;
    const qint64 announced =
        HeaderValue(headers, "Content-Length").value_or(QByteArray()).trimmed().toLongLong(&known);
    // The partial counts: the file may not grow past the cap. Compared so that no sum can overflow.
    if (known && announced > request.limits.maxBytes - offset)
        return failed(Kind::TooLarge, status);
    if (known && request.budget && announced > request.budget->Left())
        return failed(Kind::RunTotal, 0,
                      updtext::RunTotalDetail(request.budget->used, request.budget->total, announced));
    if (known)
        verdict.length = announced;
    verdict.answer.etag = HeaderValue(headers, "ETag").value_or(QByteArray()).trimmed();
    verdict.answer.lastModified = LastModified(HeaderValue(headers, "Last-Modified").value_or(QByteArray()));
    if (request.partial) {
        // Resumed with a strong ETag, else with the date as the site wrote it; a compressed body never.
        if (!verdict.gzip && !verdict.answer.etag.isEmpty() && !verdict.answer.etag.startsWith("W/"))
            verdict.ifRange = verdict.answer.etag;
        else if (!verdict.gzip && verdict.answer.lastModified.isValid())
            verdict.ifRange = HeaderValue(headers, "Last-Modified").value_or(QByteArray()).trimmed();
    }
    return verdict;
}
