// An update from an edition bundle: the sample edition published signed, served by nginx on 127.0.0.1
// and written as a bundle by velomar-site. The bundle gives what the site gives; a bundle changed, cut,
// expired or older changes nothing; the program started with --update-from FILE --quit says how it went
// by its exit code.
#include "SignedSite.h"

#include "signing/uEditionBundle.h"
#include "support/ProgramCopy.h"
#include "updater/uUpdateTexts.h"

#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Every data file of the program folder with the SHA-1 of its bytes.
QStringList DataFileDigests(const UpdateFixture& f) {
    QStringList out;
    for (const QString& entry : DataFiles(f)) {
        const QString path = f.dir.path() + QLatin1Char('/') + entry;
        if (QFileInfo(path).isFile())
            out << entry + QLatin1Char(' ') +
                       QString::fromLatin1(
                           QCryptographicHash::hash(ReadBytes(path), QCryptographicHash::Sha1).toHex());
    }
    return out;
}

// Presses nothing: runs the update from `bundle` and waits, bounded, for everything to end.
bool UpdateFromFile(UpdateFixture& f, const QString& bundle) {
    f.window->StartFromFile(bundle);
    return QTest::qWaitFor([&f] { return f.Idle(); }, 60000);
}

QStringList FailureTexts(UpdateFixture& f) {
    QStringList texts;
    for (const UpdateFailure& failure : f.Run().Failures())
        texts << failure.text;
    return texts;
}

// A signed site with its bundle beside it.
struct BundledSite : SignedSite {
    QString bundle = dir.path() + QStringLiteral("/edition.velomar");
    explicit BundledSite(const QString& root = QString()) : SignedSite(root) {
        if (error.empty())
            error = WriteBundle(www, bundle);
    }
};

TEST(BundleUpdate, GivesWhatTheSiteGivesAndIsSavedAgainAfterAnOnlineRun) {
    BundledSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    const QString base = QString::fromStdString(site.Address());

    UpdateFixture online(base, base);
    Trust(online);
    online.Tick({1, 2, 3, 4});
    ASSERT_TRUE(online.StartAndWait());
    ASSERT_EQ(EditionState(online.folder).Edition(), 1u) << Joined(online).toStdString();

    // The same ticks from the file: not one request reaches the site.
    UpdateFixture offline(base, base);
    Trust(offline);
    offline.Tick({1, 2, 3, 4});
    const std::size_t requests = site.nginx->AccessLog().size();
    const QString screenshots = qEnvironmentVariable("VELOMAR_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        // The window while it updates from the file: feeds 1 and 2 taken, feed 3 under way.
        offline.window->resize(900, 560);
        offline.window->show();
        offline.window->StartFromFile(site.bundle);
        ASSERT_TRUE(QTest::qWaitFor(
            [&offline] { return offline.window->LogLines().contains(updtext::Requested(3)); }, 60000));
        QDir().mkpath(screenshots);
        EXPECT_TRUE(offline.window->grab().save(screenshots + QStringLiteral("/update_from_file.png")));
        ASSERT_TRUE(QTest::qWaitFor([&offline] { return offline.Idle(); }, 60000));
        offline.window->hide();
    } else {
        ASSERT_TRUE(UpdateFromFile(offline, site.bundle));
    }
    EXPECT_EQ(site.nginx->AccessLog().size(), requests);
    EXPECT_TRUE(Joined(offline).contains(QStringLiteral("Файл издания № 1 от ")))
        << Joined(offline).toStdString();
    EXPECT_EQ(offline.Digest(), online.Digest());
    EXPECT_EQ(DataFileDigests(offline), DataFileDigests(online));
    EXPECT_EQ(FailureTexts(offline), FailureTexts(online)) << Joined(offline).toStdString();
    EXPECT_EQ(EditionState(offline.folder).Edition(), 1u);
    // The staging folder is gone with the run.
    EXPECT_TRUE(QDir(offline.folder)
                    .entryList({QStringLiteral(".bundle-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    // Nothing to save after a run from a file, only after one from the site.
    EXPECT_FALSE(offline.window->bSaveEdition()->isEnabled());
    ASSERT_TRUE(online.window->bSaveEdition()->isEnabled());

    // The edition the online run took, saved for an office without the line, gives the same again.
    const QString saved = online.dir.path() + QStringLiteral("/office.velomar");
    online.window->SetFileDialogs({}, [&saved] { return saved; });
    bool savedOk = false;
    QObject::connect(&online.Run(), &UpdateRun::EditionSaved, [&savedOk](bool ok) { savedOk = ok; });
    online.window->bSaveEdition()->click();
    ASSERT_TRUE(QTest::qWaitFor([&online] { return !online.Run().Saving(); }, 60000));
    ASSERT_TRUE(savedOk) << Joined(online).toStdString();
    UpdateFixture office(base, base);
    Trust(office);
    office.Tick({1, 2, 3, 4});
    ASSERT_TRUE(UpdateFromFile(office, saved));
    EXPECT_EQ(office.Digest(), online.Digest()) << Joined(office).toStdString();
    EXPECT_EQ(DataFileDigests(office), DataFileDigests(online));
}

// The bundle's bytes, changed by a row.
struct BundleCase {
    const char* what;
    std::function<QByteArray(const QByteArray& bundle)> change;
    std::function<QString()> cause; // a part of a log line
};

QByteArray FlipInFeed(const QByteArray& bundle) {
    QByteArray out = bundle;
    const qsizetype at = out.indexOf("<el name=");
    if (at >= 0)
        out[at + 4] = 'E';
    return out;
}

// The bundle's own texts with one more member that the manifest does not list.
QByteArray WithExtraMember(const QByteArray& bundle) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("extra.velomar"));
    edition::BundleReader reader{QByteArrayView(bundle)};
    edition::BundleWriter writer(path);
    for (int i = 0; i < 4 && reader.Next(); ++i) {
        QByteArray text;
        reader.ReadAll(1 << 20, text);
        writer.Add(reader.Name(), text);
    }
    writer.Add(QStringLiteral("baners/evil.sh"), "#!/bin/sh\n");
    return writer.Finish() ? ReadBytes(path) : QByteArray();
}

// The four texts, the key list first.
QByteArray TextsOutOfOrder(const QByteArray& bundle) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.velomar"));
    edition::BundleReader reader{QByteArrayView(bundle)};
    std::vector<std::pair<QString, QByteArray>> texts;
    for (int i = 0; i < 4 && reader.Next(); ++i) {
        QByteArray text;
        reader.ReadAll(1 << 20, text);
        texts.emplace_back(reader.Name(), text);
    }
    edition::BundleWriter writer(path);
    for (const int i : {2, 3, 0, 1})
        writer.Add(texts[i].first, texts[i].second);
    return writer.Finish() ? ReadBytes(path) : QByteArray();
}

class BundleRefusal : public ::testing::TestWithParam<BundleCase> {};

TEST_P(BundleRefusal, ChangesNothing) {
    const BundleCase& c = GetParam();
    BundledSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    const QString base = QString::fromStdString(site.Address());
    UpdateFixture f(base, base);
    Trust(f);
    const QString bad = f.dir.path() + QStringLiteral("/bad.velomar");
    WriteBytes(bad, c.change(ReadBytes(site.bundle)));
    const QString before = f.Digest();
    const QStringList files = DataFiles(f);
    f.Tick({1, 2, 3, 4});
    ASSERT_TRUE(UpdateFromFile(f, bad)) << c.what;
    EXPECT_EQ(f.Digest(), before) << c.what;
    EXPECT_EQ(DataFiles(f), files) << c.what;
    EXPECT_TRUE(f.window->LogLines().contains(updtext::BundleRefused())) << c.what << "\n"
                                                                         << Joined(f).toStdString();
    EXPECT_TRUE(Joined(f).contains(c.cause())) << c.what << "\n" << Joined(f).toStdString();
    EXPECT_EQ(f.Run().Failures().size(), 1u) << c.what;
    EXPECT_EQ(EditionState(f.folder).Edition(), 0u) << c.what;
    EXPECT_EQ(EditionState(f.folder).KeysVersion(), 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BundleRefusal,
    ::testing::Values(
        BundleCase{"a byte of a feed answer changed", FlipInFeed,
                   [] { return QStringLiteral("в файле издания не совпадает с подписанным изданием"); }},
        BundleCase{"cut at two thirds", [](const QByteArray& b) { return b.left(b.size() * 2 / 3); },
                   [] { return QStringLiteral("файл издания повреждён или обрезан"); }},
        BundleCase{"a member the manifest does not list", WithExtraMember,
                   [] { return updtext::BundleNotListed(QStringLiteral("baners/evil.sh")); }},
        BundleCase{"the texts out of their order", TextsOutOfOrder,
                   [] { return updtext::BundleNotEdition(QStringLiteral("edition.txt")); }},
        BundleCase{"no archive at all", [](const QByteArray&) { return QByteArray(4096, 'x'); },
                   [] { return updtext::BundleUnreadable(QStringLiteral("Unrecognized archive format")); }},
        BundleCase{"the manifest's signature changed",
                   [](const QByteArray& b) {
                       QByteArray out = b;
                       // A letter of the signature line, before the manifest signature's trusted comment.
                       const qsizetype at = out.indexOf("\ntrusted comment:");
                       if (at > 0)
                           out[at - 3] = out[at - 3] == 'A' ? 'B' : 'A';
                       return out;
                   },
                   [] { return QStringLiteral("подпись не сходится"); }}));

// An expired bundle is refused with its date, an older one after a newer with both numbers.
TEST(BundleUpdate, ExpiredAndOlderBundlesAreRefused) {
    BundledSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    const QString base = QString::fromStdString(site.Address());

    // Edition 2 of a changed catalogue, with its bundle.
    QTemporaryDir next;
    MakeNextEdition(next.path());
    BundledSite newer(next.path());
    ASSERT_TRUE(newer.error.empty()) << newer.error;
    newer.Publish(next.path(), SiteKeys() + "sample-edition.key");
    ASSERT_TRUE(newer.error.empty()) << newer.error;
    ASSERT_TRUE(WriteBundle(newer.www, newer.bundle).empty());

    UpdateFixture f(base, base);
    Trust(f);
    const QString untouched = f.Digest();
    f.Run().SetClock([] { return QDateTime::currentDateTimeUtc().addDays(30); });
    f.Tick({1});
    ASSERT_TRUE(UpdateFromFile(f, newer.bundle));
    EXPECT_TRUE(Joined(f).contains(QStringLiteral("издание сайта устарело, оно действовало до ")))
        << Joined(f).toStdString();
    EXPECT_EQ(f.Digest(), untouched);

    f.Reopen(base, base);
    f.Tick({1});
    ASSERT_TRUE(UpdateFromFile(f, newer.bundle));
    ASSERT_EQ(EditionState(f.folder).Edition(), 2u) << Joined(f).toStdString();
    const QString taken = f.Digest();
    EXPECT_NE(taken, untouched);
    f.Tick({1});
    ASSERT_TRUE(UpdateFromFile(f, site.bundle));
    EXPECT_TRUE(Joined(f).contains(QStringLiteral("старее уже полученного № 2"))) << Joined(f).toStdString();
    EXPECT_EQ(f.Digest(), taken);
}

// A feed the bundle does not hold fails with that cause; the files it names stay owed.
TEST(BundleUpdate, WhatTheBundleLacksFailsAndStaysOwed) {
    BundledSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    const QString base = QString::fromStdString(site.Address());
    // The texts and feed 1 only.
    const QString thin = site.dir.path() + QStringLiteral("/thin.velomar");
    {
        edition::BundleReader reader(site.bundle);
        edition::BundleWriter writer(thin);
        while (reader.Next()) {
            if (reader.Name().startsWith(QStringLiteral("getupdate.php?&")) ||
                reader.Name().startsWith(QStringLiteral("getupdate.php?tablestat")) ||
                reader.Name().contains(QLatin1Char('/')))
                continue;
            QByteArray bytes;
            ASSERT_TRUE(reader.ReadAll(1 << 24, bytes));
            ASSERT_TRUE(writer.Add(reader.Name(), bytes));
        }
        ASSERT_TRUE(writer.Finish()) << writer.Error().toStdString();
    }
    UpdateFixture f(base, base);
    Trust(f);
    f.Tick({1, 3});
    ASSERT_TRUE(UpdateFromFile(f, thin));
    EXPECT_TRUE(f.window->LogLines().contains(updtext::Loaded(1))) << Joined(f).toStdString();
    EXPECT_TRUE(f.window->LogLines().contains(updtext::CauseNotInBundle())) << Joined(f).toStdString();
    EXPECT_GT(f.Run().Owed(), 0);
    // The site then gives what is still owed, and the article feed.
    f.Tick({3});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_EQ(f.Run().Owed(), 0) << Joined(f).toStdString();
}

// "Стоп" while the bundle is being checked: nothing of it is used or left behind.
TEST(BundleUpdate, AStopWhileTheBundleIsCheckedLeavesNothing) {
    BundledSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    const QString base = QString::fromStdString(site.Address());
    UpdateFixture f(base, base);
    Trust(f);
    const QString before = f.Digest();
    const QStringList files = DataFiles(f);
    f.Tick({1, 2});
    f.window->StartFromFile(site.bundle);
    ASSERT_TRUE(f.window->bStop()->isEnabled());
    f.window->bStop()->click();
    ASSERT_TRUE(QTest::qWaitFor([&f] { return f.Idle(); }, 60000));
    QTest::qWait(100);
    EXPECT_TRUE(f.window->LogLines().contains(updtext::Stopped())) << Joined(f).toStdString();
    EXPECT_EQ(f.window->LogLines().last(), f.Run().NotUpdatedLine());
    EXPECT_EQ(f.Digest(), before);
    EXPECT_EQ(DataFiles(f), files);
    EXPECT_TRUE(f.window->sCheckBox(1)->isChecked());
    EXPECT_TRUE(f.window->bStart()->isEnabled());
    EXPECT_TRUE(f.window->bFromFile()->isEnabled());
}

// velomar --update-from FILE --quit: the window updates from the file and the program ends, 0 when the
// run had no error, 1 when the bundle was refused.
TEST(BundleUpdate, TheCommandLineUpdatesAndQuitsWithTheVerdict) {
    BundledSite site;
    ASSERT_TRUE(site.error.empty()) << site.error;
    ProgramCopy copy;
    ASSERT_TRUE(copy.Valid());
    copy.env.insert(QString::fromLatin1(EditionTrust::RootKeysVariable()),
                    QStringLiteral(VELOMAR_SOURCE_DIR "/data/publisher/keys/sample-root.pub"));
    const QString& program = copy.folder;
    const QTemporaryDir& home = copy.home;
    const auto run = [&](const QString& bundle) {
        QProcess p;
        if (!copy.Start(p, {QStringLiteral("--update-from"), bundle, QStringLiteral("--quit")}))
            return -3;
        return ProgramCopy::ExitCode(p, 120000);
    };
    const QString cut = home.path() + QStringLiteral("/cut.velomar");
    const QByteArray whole = ReadBytes(site.bundle);
    WriteBytes(cut, whole.left(whole.size() / 2));
    EXPECT_EQ(run(cut), 1);
    EXPECT_EQ(EditionState(program).Edition(), 0u);
    // The window's default tick, feed 1, whose files the edition all has: a run without an error.
    EXPECT_EQ(run(site.bundle), 0);
    EXPECT_EQ(EditionState(program).Edition(), 1u);
}

} // namespace
