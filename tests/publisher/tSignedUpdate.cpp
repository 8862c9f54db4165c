// The catalogue takes only its publisher's signed edition, whole, fresh and in order. The real sample
// edition is published signed and served by nginx on 127.0.0.1; a tampering velomar-site proxy sits
// between it and the program. Every refused row ends with the tables and files as they were and the
// cause in the window's log.
#include "SignedSite.h"

#include "support/ProxyProcess.h"
#include "updater/uUpdateTexts.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>

namespace {

TEST(SignedUpdate, TakesTheSignedEditionAndRemembersIt) {
    SignedSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    const QString base = QString::fromStdString(site.Address());
    UpdateFixture f(base, base);
    Trust(f);
    f.Tick({1, 2, 3, 4});
    ASSERT_TRUE(f.StartAndWait());
    // The one failure: a picture feed 4 names that the site does not have, so the edition does not list
    // it either. It is not asked for at all.
    ASSERT_EQ(f.Run().Failures().size(), 1u) << Joined(f).toStdString();
    EXPECT_EQ(f.Run().Failures()[0].text,
              updtext::WithCause(updtext::FileFailed(QStringLiteral("prices/nov_net.png")),
                                 updtext::CauseNotListed()));
    EXPECT_TRUE(f.window->LogLines().value(0).startsWith(QStringLiteral("Издание сайта № 1 от ")))
        << Joined(f).toStdString();
    EXPECT_GT(f.Count(QStringLiteral("jos_db2_dom_list")), 0);
    EXPECT_EQ(EditionState(f.folder).Edition(), 1u);
    // With VELOMAR_SCREENSHOT_DIR set: the window after the signed run, as update_signed.png.
    const QString screenshots = qEnvironmentVariable("VELOMAR_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        QDir().mkpath(screenshots);
        f.window->resize(900, 560);
        f.window->show();
        QTest::qWait(200);
        f.window->rLog()->verticalScrollBar()->setValue(0); // the edition taken, at the top
        EXPECT_TRUE(f.window->grab().save(screenshots + QStringLiteral("/update_signed.png")));
        f.window->hide();
    }
    // A repeat run fetches feeds 2 and 4 no more: their tables hold the very bodies the edition names.
    f.Tick({2, 4});
    const int before = f.window->LogLines().size();
    ASSERT_TRUE(f.StartAndWait());
    const QStringList second = f.window->LogLines().mid(before);
    EXPECT_TRUE(second.contains(updtext::NoUpdates(2))) << second.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(second.contains(updtext::NoUpdates(4))) << second.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(second.contains(updtext::Processing(2))) << second.join(QLatin1Char('\n')).toStdString();

    // Nothing new in any feed: the key list and the manifest come as 304 against the texts kept, feeds 1
    // and 3 say "nothing new", feeds 2 and 4 are not asked for.
    const std::size_t from = site.nginx->AccessLog().size();
    f.Tick({1, 2, 3, 4});
    ASSERT_TRUE(f.StartAndWait());
    const std::vector<NginxLogged> repeat = site.nginx->AccessLog();
    long long bytes = 0;
    int notModified = 0;
    for (std::size_t i = from; i < repeat.size(); ++i) {
        bytes += repeat[i].received + repeat[i].sent;
        notModified += repeat[i].status == 304 ? 1 : 0;
    }
    std::printf("signed repeat update: %zu requests, %lld bytes, %d answered 304\n", repeat.size() - from,
                bytes, notModified);
    EXPECT_EQ(repeat.size() - from, 6u);
    EXPECT_EQ(notModified, 4);
    EXPECT_LT(bytes, 5 * 1024);
    EXPECT_EQ(EditionState(f.folder).Edition(), 1u);
}

struct TamperCase {
    const char* what;
    std::vector<std::string> proxy; // the proxy's tamper arguments
    const char* cause;              // a part of a log line
};

class SignedUpdateRefusal : public ::testing::TestWithParam<TamperCase> {};

// What the network path does to a signed edition: the run changes nothing and says why.
TEST_P(SignedUpdateRefusal, ChangesNothing) {
    const TamperCase& c = GetParam();
    SignedSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    ProxyProcess proxy(site.Address(), c.proxy);
    ASSERT_TRUE(proxy.Ok()) << proxy.Error();
    const QString base = QString::fromStdString(proxy.Address());
    UpdateFixture f(base, base);
    Trust(f);
    const QString before = f.Digest();
    const QStringList files = DataFiles(f);
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait()) << c.what;
    EXPECT_EQ(f.Digest(), before) << c.what;
    EXPECT_EQ(DataFiles(f), files) << c.what;
    EXPECT_TRUE(Joined(f).contains(QString::fromUtf8(c.cause))) << c.what << "\n" << Joined(f).toStdString();
    EXPECT_FALSE(f.Run().Failures().empty()) << c.what;
}

const std::string kExtraItem = "<item><el name=\"id_org\">990001</el><el name=\"cd\">y</el><el "
                               "name=\"logo_org_file_name\">extra.gif</el>"
                               "</item>";

INSTANTIATE_TEST_SUITE_P(Rows, SignedUpdateRefusal,
                         ::testing::Values(TamperCase{"one byte of feed 1 changed",
                                                      {"--tamper", "byte", "--tamper-on", "dateupd"},
                                                      "не совпадает с подписанным изданием"},
                                           TamperCase{"feed 1 cut short without a length",
                                                      {"--tamper", "cut", "--tamper-on", "dateupd"},
                                                      "не совпадает с подписанным изданием"},
                                           TamperCase{
                                               "feed 1 naming an extra file",
                                               {"--tamper", "append:" + kExtraItem, "--tamper-on", "dateupd"},
                                               "не совпадает с подписанным изданием"},
                                           TamperCase{"the manifest changed",
                                                      {"--tamper", "byte", "--tamper-on", "edition.txt"},
                                                      "издание сайта не принято"},
                                           TamperCase{"only the manifest's signature changed",
                                                      {"--tamper", "byte:150", "--tamper-on", ".minisig"},
                                                      "подпись не сходится"},
                                           TamperCase{"no manifest at all",
                                                      {"--tamper", "drop", "--tamper-on", "edition.txt"},
                                                      "сайт не дал подписанного издания"},
                                           TamperCase{"the key list changed",
                                                      {"--tamper", "byte:40", "--tamper-on", "keys.txt"},
                                                      "издание сайта не принято"}));

// Editions of their own: an older one after a newer, one past its valid-until, one signed by a key the
// key list does not name, and feed 1 of the next edition under this one's manifest.
TEST(SignedUpdate, RollbackFreezeUnknownKeyAndMixedEditionsAreRefused) {
    SignedSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    const QString base = QString::fromStdString(site.Address());

    // The next edition: organisations changed, published as edition 2 into a www of its own.
    QTemporaryDir next;
    MakeNextEdition(next.path());
    SignedSite newer(next.path());
    ASSERT_TRUE(newer.error.empty()) << newer.error;
    newer.Publish(next.path(), SiteKeys() + "sample-edition.key"); // edition 2, served at once
    ASSERT_TRUE(newer.error.empty()) << newer.error;
    const QString newerBase = QString::fromStdString(newer.Address());

    // Feed 1 of edition 2 under the manifest of edition 1.
    {
        ProxyProcess mixed(site.Address(), {"--route", "dateupd=" + newer.Address()});
        ASSERT_TRUE(mixed.Ok()) << mixed.Error();
        const QString address = QString::fromStdString(mixed.Address());
        UpdateFixture f(address, address);
        Trust(f);
        const QString before = f.Digest();
        f.Tick({1});
        ASSERT_TRUE(f.StartAndWait());
        EXPECT_EQ(f.Digest(), before);
        EXPECT_TRUE(Joined(f).contains(updtext::CauseMismatch())) << Joined(f).toStdString();
    }

    UpdateFixture f(newerBase, newerBase);
    Trust(f);
    f.Tick({2});
    ASSERT_TRUE(f.StartAndWait());
    ASSERT_EQ(EditionState(f.folder).Edition(), 2u) << Joined(f).toStdString();
    const QString taken = f.Digest();
    const QStringList files = DataFiles(f);

    // Rollback: edition 1 after edition 2.
    f.Reopen(base, base);
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_TRUE(Joined(f).contains(QStringLiteral("старее уже полученного № 2"))) << Joined(f).toStdString();

    // Freeze: the clock a month on, past the edition's valid-until.
    f.Reopen(newerBase, newerBase);
    f.Run().SetClock([] { return QDateTime::currentDateTimeUtc().addDays(30); });
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_TRUE(Joined(f).contains(QStringLiteral("издание сайта устарело, оно действовало до ")))
        << Joined(f).toStdString();

    // A key the key list does not name.
    QTemporaryDir keys;
    QProcess keygen;
    keygen.start(
        QString::fromStdString(SiteProcess::Executable()),
        {QStringLiteral("keygen"), QStringLiteral("--out"), keys.filePath(QStringLiteral("stranger"))});
    ASSERT_TRUE(keygen.waitForFinished(30000) && keygen.exitCode() == 0) << keygen.readAll().toStdString();
    SignedSite stranger(next.path(), keys.filePath(QStringLiteral("stranger.key")),
                        {QStringLiteral("--valid-days"), QStringLiteral("14")});
    ASSERT_TRUE(stranger.error.empty()) << stranger.error;
    const QString strangerBase = QString::fromStdString(stranger.Address());
    f.Reopen(strangerBase, strangerBase);
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_TRUE(Joined(f).contains(QStringLiteral("издание подписано неизвестным ключом")))
        << Joined(f).toStdString();

    EXPECT_EQ(f.Digest(), taken);
    EXPECT_EQ(DataFiles(f), files);
    EXPECT_EQ(EditionState(f.folder).Edition(), 2u);
}

// A first mirror that lies about feed 1 is passed over for the next, and the run goes on.
TEST(SignedUpdate, ALyingMirrorIsPassedOver) {
    SignedSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    ProxyProcess liar(site.Address(), {"--tamper", "byte", "--tamper-on", "dateupd"});
    ASSERT_TRUE(liar.Ok()) << liar.Error();
    const QString lying = QString::fromStdString(liar.Address());
    UpdateFixture f(lying, lying);
    f.options.mirrors = {QString::fromStdString(site.Address())};
    Trust(f);
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_TRUE(Joined(f).contains(updtext::MirrorSkipped(lying, updtext::CauseMismatch())))
        << Joined(f).toStdString();
    EXPECT_TRUE(f.window->LogLines().contains(updtext::Loaded(1))) << Joined(f).toStdString();
    EXPECT_EQ(f.Run().Failures().size(), 0u) << Joined(f).toStdString();
    EXPECT_EQ(EditionState(f.folder).Edition(), 1u);
}

// An old site without a manifest: refused while a signature is required; with
// Update/RequireSignature=false it updates, and the run says the data is unchecked.
TEST(SignedUpdate, AnOldSiteOnlyWhereNoSignatureIsRequired) {
    SiteProcess old;
    ASSERT_TRUE(old.Ok()) << old.Error();
    const QString base = QString::fromStdString(old.Address());
    UpdateFixture f(base, base);
    Trust(f, true);
    const QString before = f.Digest();
    f.Tick({2});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_EQ(f.Digest(), before);
    EXPECT_TRUE(Joined(f).contains(updtext::EditionRefused())) << Joined(f).toStdString();
    ASSERT_EQ(f.Run().Failures().size(), 1u);
    EXPECT_EQ(f.Run().Failures()[0].kind, UpdateFailure::Kind::Edition);

    Trust(f, false);
    f.Tick({2});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_TRUE(f.window->LogLines().contains(updtext::Unsigned())) << Joined(f).toStdString();
    EXPECT_TRUE(f.window->LogLines().contains(updtext::Loaded(2))) << Joined(f).toStdString();
}

} // namespace
