// velomar-site proxy in front of the published sample edition on nginx: every answer passed on as nginx
// gave it, or tampered with as asked, only for the requests it is told to touch.
#include <QTemporaryDir>
#include <bit>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>

#include "PublishedEdition.h"
#include "SiteClient.h"
#include "support/NginxProcess.h"
#include "support/ProxyProcess.h"
#include "support/SiteProcess.h"

namespace {

// The tamper tests pick their target by a text it contains: "tablenedv" matches kFeed only,
// "nov501" matches kPicture only, and ".7z" matches kArchive only. kOtherFeed contains none of
// these texts, but it does contain "tablenov=ok", the text routed in
// RoutesTakeTheirRequestsElsewhere.
const std::string kFeed = "/getupdate.php?tablenedv=ok";
const std::string kPicture = "/prices/nov501.png";
const std::string kArchive = "/update/stati2026.7z";
const std::string kOtherFeed = "/getupdate.php?tablenov=ok"; // never tampered with below

// What a client learns from an answer's head, beside its status.
const char* const kHeaders[] = {"content-type",  "content-length", "content-encoding",
                                "content-range", "etag",           "last-modified"};

// One nginx serves the published edition for the whole suite. Each test starts its own proxies in
// front of it, so tamper and route arguments never carry from one test to the next.
class ProxyOverNginx : public ::testing::Test {
protected:
    // The free port is chosen first because PublishEdition is given it before nginx starts
    // listening on it. An empty string from PublishEdition means success.
    static void SetUpTestSuite() {
        www_ = std::make_unique<QTemporaryDir>();
        const int port = NginxProcess::FreePort();
        // A failed ASSERT here returns from the setup early and leaves nginx_ null. SetUp then
        // fails every test with "no edition" instead of crashing.
        ASSERT_EQ(PublishEdition(QString::fromStdString(SiteProcess::SampleRoot()), www_->path(), port), "");
        nginx_ = std::make_unique<NginxProcess>(port, Include(www_->path()));
    }
    // nginx is stopped before its temporary directory is removed, so it never serves from a
    // deleted root.
    static void TearDownTestSuite() {
        nginx_.reset();
        www_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(nginx_ && nginx_->Ok()) << (nginx_ ? nginx_->Error() : "no edition");
    }

    // Timings follow the rule stated in the second test: a first value of 1000 gives up after a
    // second of silence.
    static RawAnswer Direct(const std::string& target, const std::string& headers = {}) {
        return RawGet(nginx_->Port(), target, 3000, 15000, headers);
    }

    static std::unique_ptr<QTemporaryDir> www_;
    static std::unique_ptr<NginxProcess> nginx_;
};
std::unique_ptr<QTemporaryDir> ProxyOverNginx::www_;
std::unique_ptr<NginxProcess> ProxyOverNginx::nginx_;

// Only the status, the whole body and the six kHeaders are compared. Headers such as Date or
// Connection may differ between two answers without failing.
void ExpectSameAnswer(const RawAnswer& direct, const RawAnswer& proxied, const std::string& what) {
    EXPECT_EQ(proxied.Status(), direct.Status()) << what;
    // Bodies are compared whole and only their sizes shown: they may be long, and binary.
    EXPECT_TRUE(proxied.Body() == direct.Body())
        << what << ": " << proxied.Body().size() << " bytes, nginx's " << direct.Body().size();
    for (const char* header : kHeaders)
        EXPECT_EQ(proxied.Header(header), direct.Header(header)) << what << ": " << header;
}

// Each row first checks nginx's own answer for the expected status and encoding. A wrong nginx
// setup then fails as such, not as a proxy difference.
TEST_F(ProxyOverNginx, PassesEveryAnswerOnAsNginxGaveIt) {
    ProxyProcess proxy(nginx_->Address());
    ASSERT_TRUE(proxy.Ok()) << proxy.Error();
    // The ETag from a plain direct request makes the If-None-Match row a real conditional request
    // that nginx answers with 304.
    const std::string etag = Direct(kPicture).Header("etag");
    ASSERT_FALSE(etag.empty());
    const struct {
        const char* name;
        std::string target, headers;
        int status;
        const char* encoding;
    } rows[] = {
        {"plain", kFeed, "", 200, ""},
        {"gzip", kFeed, "Accept-Encoding: gzip\r\n", 200, "gzip"},
        {"304", kPicture, "If-None-Match: " + etag + "\r\n", 304, ""},
        {"206", kPicture, "Range: bytes=100-299\r\n", 206, ""},
        {"404", "/prices/nosuch.png", "", 404, ""},
    };
    for (const auto& row : rows) {
        const RawAnswer direct = Direct(row.target, row.headers);
        // ASSERT stops the whole test on a wrong status, since comparing the proxy against an
        // unexpected answer would prove nothing.
        ASSERT_EQ(direct.Status(), row.status) << row.name;
        EXPECT_EQ(direct.Header("content-encoding"), row.encoding) << row.name;
        ExpectSameAnswer(direct, RawGet(proxy.Port(), row.target, 3000, 15000, row.headers), row.name);
    }
    // An HTTP/1.1 client keeps its connection for the next request.
    const std::string request = "GET " + kPicture + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Both requests are written at once on one connection. Two 200 status lines in the bytes read
    // back show the proxy kept the connection open after the first answer.
    const RawAnswer two = RawExchange(proxy.Port(), request + request, 1000, 10000);
    size_t answers = 0;
    // `at` moves one past each match before searching again, so a status line is never counted
    // twice.
    for (size_t at = 0; (at = two.bytes.find("HTTP/1.1 200 OK", at)) != std::string::npos; ++at)
        ++answers;
    EXPECT_EQ(answers, 2u);
}

// Whether the two bodies are the same but for one bit of the byte at `at`.
bool OneBitApart(const std::string& a, const std::string& b, size_t at) {
    // Bodies of different lengths, or an `at` past the end, can never be one bit apart.
    if (a.size() != b.size() || at >= a.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // XOR leaves a 1 for each bit that differs, and popcount counts them. For example, 'A'
        // (0x41) against 'C' (0x43) gives 0x02, a count of 1. This is allowed only at `at`, and
        // every other byte must give 0.
        const int bits = std::popcount(static_cast<unsigned char>(a[i] ^ b[i]));
        if (bits != (i == at ? 1 : 0))
            return false;
    }
    return true;
}

// Each row's check receives nginx's plain answer, the proxied answer and the proxy's port, so rows
// like stall and cut can make further requests of their own.
TEST_F(ProxyOverNginx, TampersWithTheAnswersItIsToldToOnly) {
    const std::string extra = "<item><el name=\"id\">999</el><el name=\"foto\">extra.png</el></item>";
    // `plain` is nginx's own answer to the target without the row's headers.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string target, headers;
        std::function<void(const RawAnswer& plain, const RawAnswer& got, int proxyPort)> check;
    } rows[] = {
        {"byte, the middle one, of the plain body of a request that accepts gzip",
         {"--tamper", "byte", "--tamper-on", "tablenedv"},
         kFeed,
         "Accept-Encoding: gzip\r\n",
         [](const RawAnswer& plain, const RawAnswer& got, int) {
             // The request accepts gzip, yet the answer has no content-encoding and the plain
             // body's length. So the proxy tampered with the uncompressed body. For a 1001-byte
             // body, the flipped byte is at 500.
             EXPECT_EQ(got.Status(), 200);
             EXPECT_EQ(got.Header("content-encoding"), "");
             EXPECT_EQ(got.Header("content-length"), std::to_string(plain.Body().size()));
             EXPECT_TRUE(OneBitApart(plain.Body(), got.Body(), plain.Body().size() / 2));
         }},
        {"byte:7",
         {"--tamper", "byte:7", "--tamper-on", "nov501"},
         kPicture,
         "",
         [](const RawAnswer& plain, const RawAnswer& got, int) {
             EXPECT_EQ(got.Header("content-length"), plain.Header("content-length"));
             EXPECT_TRUE(OneBitApart(plain.Body(), got.Body(), 7));
         }},
        {"cut",
         {"--tamper", "cut", "--tamper-on", ".7z"},
         kArchive,
         "",
         [&](const RawAnswer& plain, const RawAnswer& got, int proxyPort) {
             // With neither content-length nor chunked encoding, the only end of the body is the
             // server closing the connection. The proxy closes after half the body, so a 1000-byte
             // archive arrives as its first 500 bytes.
             EXPECT_EQ(got.Status(), 200);
             EXPECT_EQ(got.Header("content-length"), "");
             EXPECT_EQ(got.Header("transfer-encoding"), "");
             EXPECT_TRUE(got.closedByServer);
             EXPECT_TRUE(got.Body() == plain.Body().substr(0, plain.Body().size() / 2)) << got.Body().size();
             // An HTTP/1.1 client takes the half for the whole answer.
             httplib::Client client("127.0.0.1", proxyPort);
             client.set_read_timeout(10);
             const auto result = client.Get(kArchive);
             ASSERT_TRUE(result) << httplib::to_string(result.error());
             EXPECT_EQ(result->status, 200);
             EXPECT_TRUE(result->body == plain.Body().substr(0, plain.Body().size() / 2))
                 << result->body.size();
         }},
        {"append",
         {"--tamper", "append:" + extra, "--tamper-on", "tablenedv"},
         kFeed,
         "Accept-Encoding: gzip\r\n",
         [&](const RawAnswer& plain, const RawAnswer& got, int) {
             // The appended text lengthens both the body and content-length by extra.size().
             // ReadFeed finds exactly one more item.
             EXPECT_EQ(got.Status(), 200);
             EXPECT_TRUE(got.Body() == plain.Body() + extra) << got.Body().size();
             EXPECT_EQ(got.Header("content-length"), std::to_string(plain.Body().size() + extra.size()));
             EXPECT_EQ(ReadFeed(got.Body()).size(), ReadFeed(plain.Body()).size() + 1);
         }},
        {"drop",
         {"--tamper", "drop", "--tamper-on", "nov501"},
         kPicture,
         "",
         [](const RawAnswer&, const RawAnswer& got, int) { EXPECT_EQ(got.Status(), 404); }},
        {"stall",
         {"--tamper", "stall", "--tamper-on", ".7z"},
         kArchive,
         "",
         [](const RawAnswer&, const RawAnswer& got, int proxyPort) {
             // Connected, nothing received and not closed by the server: the client gave up after
             // its silence limit while the proxy still held the request.
             EXPECT_TRUE(got.connected);
             EXPECT_EQ(got.bytes, "");
             EXPECT_FALSE(got.closedByServer);
             // Meanwhile the other requests are answered.
             EXPECT_EQ(RawGet(proxyPort, kPicture).Status(), 200);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh proxy per row keeps one row's tamper from reaching the next row's requests.
        ProxyProcess proxy(nginx_->Address(), row.args);
        ASSERT_TRUE(proxy.Ok()) << proxy.Error();
        // The plain answer is fetched without the row's headers, so for gzip rows it is the
        // uncompressed body the tamper worked on.
        const RawAnswer plain = Direct(row.target);
        ASSERT_EQ(plain.Status(), 200);
        // The stalled request is given up after a second of silence.
        row.check(plain, RawGet(proxy.Port(), row.target, 1000, 5000, row.headers), proxy.Port());
        // After every tamper, a gzip request for kOtherFeed must pass unchanged. This shows the
        // tamper touched only requests containing its text.
        ExpectSameAnswer(Direct(kOtherFeed, "Accept-Encoding: gzip\r\n"),
                         RawGet(proxy.Port(), kOtherFeed, 3000, 15000, "Accept-Encoding: gzip\r\n"),
                         "a request the tamper is not meant for");
    }
}

// A request that holds a route's text goes to the route's site, here velomar-site answering 500; the
// others to the upstream.
TEST_F(ProxyOverNginx, RoutesTakeTheirRequestsElsewhere) {
    SiteProcess failing({"--fault", "status-500"});
    ASSERT_TRUE(failing.Ok()) << failing.Error();
    ProxyProcess proxy(nginx_->Address(), {"--route", "tablenov=ok=" + failing.Address()});
    ASSERT_TRUE(proxy.Ok()) << proxy.Error();
    // kOtherFeed contains the route's text, so the failing site answers it with 500. kFeed does
    // not, and goes to nginx.
    EXPECT_EQ(RawGet(proxy.Port(), kOtherFeed).Status(), 500);
    ExpectSameAnswer(Direct(kFeed), RawGet(proxy.Port(), kFeed), "not routed");
    // An address with a path puts it in front of the request's.
    ProxyProcess prices(nginx_->Address() + "/prices/");
    ASSERT_TRUE(prices.Ok()) << prices.Error();
    // Through the proxy with the /prices/ path, "/nov501.png" reaches nginx as kPicture.
    ExpectSameAnswer(Direct(kPicture), RawGet(prices.Port(), "/nov501.png"), "under a path");
}

// The proxy speaks to 127.0.0.1 only, and knows its tampers: anything else ends it before it listens.
TEST(Proxy, RefusesOtherAddressesAndUnknownTampers) {
    // Every row must make the proxy fail before it listens. There are bad upstream hosts, schemes,
    // ports, queries and user parts, a route to another host, a route without its text, and
    // tampers that are unknown or wrongly argued.
    const struct {
        std::string upstream;
        std::vector<std::string> args;
    } rows[] = {
        {"http://localhost:8080", {}},
        {"http://10.0.0.1:80", {}},
        {"http://127.0.0.2:80", {}},
        {"http://127.0.0.1.example.org:80", {}},
        {"https://127.0.0.1:8443", {}},
        {"http://127.0.0.1:0", {}},
        {"http://127.0.0.1:65536", {}},
        {"http://127.0.0.1:8080?x=1", {}},
        {"http://user@127.0.0.1:8080", {}},
        {"http://127.0.0.1:8080", {"--route", "update=http://192.168.0.1:80"}},
        {"http://127.0.0.1:8080", {"--route", "http://127.0.0.1:8081"}},
        {"http://127.0.0.1:8080", {"--tamper", "flip"}},
        {"http://127.0.0.1:8080", {"--tamper", "byte:x"}},
        {"http://127.0.0.1:8080", {"--tamper", "append:"}},
        {"http://127.0.0.1:8080", {"--tamper", "drop:1"}},
    };
    for (const auto& row : rows) {
        ProxyProcess proxy(row.upstream, row.args);
        // Only the last argument is printed, which is enough to tell the rows that share an
        // upstream apart.
        EXPECT_FALSE(proxy.Ok()) << row.upstream << " " << (row.args.empty() ? "" : row.args.back());
    }
}

} // namespace
