/*
 * Tests JudgeHead, which reads an HTTP answer's status and headers against the request that asked
 * for it and returns a verdict: an action, a failure kind with its detail, or what was taken
 * (length, coding, validators, redirect target). Each test builds its requests with Request and
 * its headers with Headers, then checks only the verdict fields that case decides.
 */
#include "updater/uAnswerHead.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Action = HeadVerdict::Action;
using Kind = FetchFailure::Kind;
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Defaults to a fresh download from offset 0; the fixed current URL is what relative Location
// values resolve against.
HeadRequest Request(qint64 offset = 0, bool partial = false) {
    HeadRequest request;
    request.current = QUrl(QStringLiteral("http://site.ru/feed/org.php"));
    request.offset = offset;
    request.partial = partial;
    return request;
}

HeaderPairs Headers(std::initializer_list<std::pair<const char*, const char*>> list) {
    HeaderPairs headers;
    for (const auto& [name, value] : list)
        headers.append({QByteArray(name), QByteArray(value)});
    return headers;
}

} // namespace

// The verdicts of the plain answers: taken, not modified, redirected on the site only, refused codings.
TEST(AnswerHead, PlainAnswers) {
    // Only a conditional request may meet 304; the same 304 to a plain request fails as a Status
    // error.
    HeadRequest conditional = Request();
    conditional.conditional = true;
    const HeadVerdict taken =
        JudgeHead(200, Headers({{"content-encoding", " GZIP "}, {"Content-Length", "12"}, {"ETag", "\"e\""}}),
                  Request());
    EXPECT_EQ(taken.action, Action::Take);
    EXPECT_TRUE(taken.gzip);
    EXPECT_EQ(taken.length, 12);
    EXPECT_EQ(taken.answer.etag, "\"e\"");
    EXPECT_EQ(JudgeHead(304, {}, conditional).action, Action::NotModified);
    EXPECT_EQ(JudgeHead(304, {}, Request()).kind, Kind::Status);

    const HeadVerdict same = JudgeHead(302, Headers({{"Location", "../a?b"}}), Request());
    EXPECT_EQ(same.action, Action::Redirect);
    EXPECT_EQ(same.target, QUrl(QStringLiteral("http://site.ru/a?b")));
    // Same host, but https instead of http, so it counts as elsewhere.
    EXPECT_EQ(JudgeHead(301, Headers({{"Location", "https://site.ru/x"}}), Request()).kind,
              Kind::RedirectElsewhere);
    HeadRequest spent = Request();
    // With the redirect count already at the limit, any further redirect fails.
    spent.redirects = spent.limits.maxRedirects;
    EXPECT_EQ(JudgeHead(307, Headers({{"Location", "/x"}}), spent).kind, Kind::TooManyRedirects);

    const HeadVerdict coded = JudgeHead(200, Headers({{"Content-Encoding", "br"}}), Request());
    EXPECT_EQ(coded.kind, Kind::Encoding);
    EXPECT_EQ(coded.detail, QStringLiteral("br"));
}

// A range answer continues the partial only when its numbers are numbers and run from the partial's end
// to the file's end; an announced length past the cap with the partial fails, whatever the sum.
TEST(AnswerHead, RangesAndLengthsThatDoNotFit) {
    struct Case {
        int status;
        const char* range;
        Action action;
    };
    // The partial holds 7 bytes: only a range starting at 7 and ending at total-1 (99 of 100)
    // continues it; an unknown total, an end past the total or an end beyond qint64 starts over.
    for (const Case& c :
         {Case{206, "bytes 7-99/100", Action::Take}, Case{206, "bytes 8-99/100", Action::StartOver},
          Case{206, "bytes 7-99/*", Action::StartOver},
          Case{206, "bytes 7-9223372036854775807/0", Action::StartOver},
          Case{206, "bytes 7-99999999999999999999/1", Action::StartOver},
          Case{416, "bytes */100", Action::StartOver}, Case{200, "", Action::Take}}) {
        const HeadVerdict verdict =
            JudgeHead(c.status, Headers({{"Content-Range", c.range}}), Request(7, true));
        EXPECT_EQ(verdict.action, c.action) << c.range;
        EXPECT_EQ(verdict.emptyPartial, c.status == 200) << c.range;
    }

    // Offset 4611686018427387903 plus an announced length of 9223372036854775807 overflows qint64;
    // even with the cap at kMax the verdict is TooLarge.
    HeadRequest big = Request(kMax / 2, true);
    big.limits.maxBytes = kMax;
    EXPECT_EQ(JudgeHead(206,
                        Headers({{"Content-Length", "9223372036854775807"},
                                 {"Content-Range",
                                  "bytes 4611686018427387903-9223372036854775806/9223372036854775807"}}),
                        big)
                  .kind,
              Kind::TooLarge);
}

// A Last-Modified that is no date leaves the answer undated and the partial not resumable by it.
TEST(AnswerHead, DatesThatAreNoDates) {
    // Only the last value, starting with 'S', is a real date; the others hold a comma but no date.
    for (const char* date : {"abcde,", ",", "a,", "Sun, 06 Nov 1994 08:49:37 GMT"}) {
        const HeadVerdict verdict = JudgeHead(200, Headers({{"Last-Modified", date}}), Request(0, true));
        EXPECT_EQ(verdict.action, Action::Take);
        EXPECT_EQ(verdict.answer.lastModified.isValid(), date[0] == 'S') << date;
        EXPECT_EQ(verdict.ifRange.isEmpty(), date[0] != 'S') << date;
    }
}
