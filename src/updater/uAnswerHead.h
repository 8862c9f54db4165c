#pragma once

// The verdict on an HTTP answer's status line and headers (`JudgeHead`): whether the getter takes its
// body, fails and why, follows a redirect, starts a resumed download over, or ends on "not modified".
// Pure: the headers come as name/value bytes and the request's state as values (`HeadRequest`), so the
// rules that judge a live reply judge any bytes the same way. HttpGet asks it once per answer.

#include "updater/uHttpGet.h"
#include "updater/uValidators.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

// An answer's headers as QNetworkReply::rawHeaderPairs gives them: repeated names already joined.
using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// What the request was when its answer came.
struct HeadRequest {
    QUrl current;             // the address asked (after the redirects followed so far)
    int redirects = 0;        // redirects followed so far
    qint64 offset = 0;        // bytes of the partial file the request asked to go on from; 0: the whole
    bool partial = false;     // a get to file through a partial file
    bool conditional = false; // validators were sent (If-None-Match, If-Modified-Since)
    FetchLimits limits;
    const ByteBudget* budget = nullptr; // the run's byte budget; null: none
};

struct HeadVerdict {
    enum class Action {
        Take,        // the body is taken (after the disk check of `length`)
        Fail,        // the request fails: kind, status, detail
        Redirect,    // the request goes on at target
        StartOver,   // the partial is emptied and the whole file asked for again
        NotModified, // what the client holds is current
    };
    Action action = Action::Fail;
    FetchFailure::Kind kind = FetchFailure::Kind::None;
    int status = 0;
    QString detail;
    QUrl target;
    // A whole file came where the rest of a partial was asked for: the partial is emptied before the
    // verdict is acted on, and the rest of the answer was judged as an answer to the whole.
    bool emptyPartial = false;
    bool gzip = false;            // the body is gzip-compressed
    std::optional<qint64> length; // Content-Length, when it is a number
    Validators answer;            // Take: the answer's ETag and Last-Modified
    QByteArray
        ifRange; // Take through a partial: what resumes it (a strong ETag, else the date); empty: nothing
};

// The value of the header `name` (any letter case) as QNetworkReply::rawHeader gives it; nullopt when
// the answer has no such header.
std::optional<QByteArray> HeaderValue(const HeaderPairs& headers, const char* name);

// Judges the answer of the given status and headers to request. Only a 2xx answer is taken (a 206 only
// to a range request, and only when its Content-Range runs from the partial's end to the end of the
// file); a 304 to a conditional request is "not modified"; a redirect is followed only on the same site
// and only maxRedirects times; the body may be gzip or not compressed; an announced length beyond the
// size cap (the partial counted) or the run's budget fails the request.
HeadVerdict JudgeHead(int status, const HeaderPairs& headers, const HeadRequest& request);
