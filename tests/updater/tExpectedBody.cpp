// A body the signed edition names is taken only whole and as named: its size and SHA-256 are checked
// as it streams, before it is handed over or takes a file's place (velomar-site on 127.0.0.1).
#include "UpdateFixture.h"
#include "support/SiteProcess.h"

#include "signing/uEditionManifest.h"
#include "updater/uHttpGet.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <optional>

namespace {

using Kind = FetchFailure::Kind;

// Whether and how one request ended: done is set by either success signal, body is filled only for
// text requests, and failure is the getter's kind once the signals are in.
struct Outcome {
    bool done = false;
    QByteArray body;
    Kind failure = Kind::None;
};

// One request of the getter, to text or to `file`, waited for (bounded).
Outcome Get(HttpGet& get, const QString& url, const QString& file = QString()) {
    // The spies exist before the request starts, so a signal sent early is not missed.
    QSignalSpy text(&get, &HttpGet::DoneString);
    QSignalSpy stored(&get, &HttpGet::DoneFile);
    QSignalSpy error(&get, &HttpGet::Error);
    get.SetURL(url);
    get.SetFileName(file);
    const bool started = file.isEmpty() ? get.GetString() : get.GetFile();
    EXPECT_TRUE(started);
    // Waits in 100 ms slices on the error spy and checks all three spies between slices, so a
    // success ends the loop within one slice and the whole wait stays near 10 s at most.
    for (int i = 0; i < 100 && text.isEmpty() && stored.isEmpty() && error.isEmpty(); ++i)
        error.wait(100);
    Outcome outcome;
    outcome.done = !text.isEmpty() || !stored.isEmpty();
    if (!text.isEmpty())
        outcome.body = qvariant_cast<FeedBodyPtr>(text.first().first())->Bytes().toByteArray();
    outcome.failure = get.Failure().kind;
    return outcome;
}

struct ExpectCase {
    const char* what;
    const char* fault; // of velomar-site, or nullptr
    // A delta of -1 names a size one below the real one, so the body turns out a byte longer than
    // named; +1 is the reverse.
    qint64 sizeDelta;  // added to the real size
    bool flipSha;      // one bit of the SHA-256 turned
    bool taken;
    Kind failure = Kind::Mismatch; // when not taken
};

class ExpectedBodyTest : public ::testing::TestWithParam<ExpectCase> {};

TEST_P(ExpectedBodyTest, FeedTakenOnlyAsNamed) {
    const ExpectCase& c = GetParam();
    SiteProcess plain;
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    QNetworkAccessManager network;
    const QString query = QStringLiteral("/getupdate.php?tablenedv=ok");
    // The body is first fetched with no expectation from a site without faults, to learn the real
    // bytes whose size and hash are then named.
    HttpGet reference(network);
    const Outcome real = Get(reference, QString::fromStdString(plain.Address()) + query);
    ASSERT_TRUE(real.done);

    std::vector<std::string> args;
    if (c.fault)
        args = {"--fault", c.fault};
    SiteProcess site(args);
    ASSERT_TRUE(site.Ok()) << site.Error();
    HttpGet get(network);
    get.SetTransferTimeout(2000);
    QByteArray sha = edition::Sha256(real.body);
    if (c.flipSha)
        sha[5] = static_cast<char>(sha[5] ^ 0x10);
    get.SetExpected(ExpectedBody{real.body.size() + c.sizeDelta, sha});
    const Outcome got = Get(get, QString::fromStdString(site.Address()) + query);
    EXPECT_EQ(got.done, c.taken) << c.what;
    if (c.taken)
        EXPECT_EQ(got.body, real.body) << c.what;
    else
        EXPECT_EQ(got.failure, c.failure) << c.what;
}

// Every failing row expects Mismatch except the gzip stream cut short, which ends as Cut.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExpectedBodyTest,
    ::testing::Values(ExpectCase{"as named", nullptr, 0, false, true},
                      ExpectCase{"as named, in many small pieces", "trickle:2048", 0, false, true},
                      ExpectCase{"one bit of the hash off", nullptr, 0, true, false},
                      ExpectCase{"a byte longer than named", nullptr, -1, false, false},
                      ExpectCase{"a byte shorter than named", nullptr, 1, false, false},
                      ExpectCase{"a gzip stream cut short", "gzip-short", 0, false, false, Kind::Cut},
                      ExpectCase{"endless: stopped at the named size", "endless", 0, false, false}));

// A file whose body is not the named one never takes the old file's place.
TEST(ExpectedBody, FileNotAsNamedKeepsTheOldFile) {
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();
    const QString base = QString::fromStdString(site.Address());
    const QDir baners(QString::fromStdString(SiteProcess::SampleRoot()) + QStringLiteral("/baners"));
    const QString name = baners.entryList(QDir::Files).value(0);
    ASSERT_FALSE(name.isEmpty());
    const QByteArray real = ReadBytes(baners.filePath(name));
    QTemporaryDir dir;
    // The local folder is banners while the site's is baners; the old content written here must
    // survive the failed fetch.
    const QString target = dir.path() + QStringLiteral("/banners/") + name;
    WriteBytes(target, "old banner");
    QNetworkAccessManager network;
    HttpGet get(network);
    QByteArray wrong = edition::Sha256(real);
    wrong[0] = static_cast<char>(wrong[0] ^ 1);
    get.SetExpected(ExpectedBody{real.size(), wrong});
    EXPECT_EQ(Get(get, base + QStringLiteral("/baners/") + name, target).failure, Kind::Mismatch);
    EXPECT_EQ(ReadBytes(target), "old banner");
    // Hidden files are listed too, so any partial file left beside the target would show up here.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/banners")).entryList(QDir::Files | QDir::Hidden),
              QStringList{name});
    // The same getter, after its failure, fetches again with the right hash and this time replaces
    // the file.
    get.SetExpected(ExpectedBody{real.size(), edition::Sha256(real)});
    EXPECT_TRUE(Get(get, base + QStringLiteral("/baners/") + name, target).done);
    EXPECT_EQ(ReadBytes(target), real);
}

} // namespace
