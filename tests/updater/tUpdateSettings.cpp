// What the settings window saves is taken by the next run without a restart; a run that cannot reach
// the site says where its address is changed and opens the settings; a dead proxy is named. velomar-site
// on 127.0.0.1, and closed ports of 127.0.0.1.
#include "UpdateFixture.h"
#include "support/NginxProcess.h"
#include "support/SiteProcess.h"

#include "updater/uUpdateTexts.h"
#include "util/uSettingsSchema.h"

namespace {

QString ClosedAddress() {
    return QStringLiteral("127.0.0.1:%1").arg(NginxProcess::FreePort());
}

// The fixture's run reading its site and proxy from the fixture's store at each start.
void FromStore(UpdateFixture& f) {
    f.options.settings = &f.settings;
    f.options.environment = QProcessEnvironment(); // no VELOMAR_UPDATE_FEEDS from the test's own
    f.MakeWindow();
}

TEST(UpdateSettings, UnreachableSiteSaysWhereAndSavedAddressHoldsNextRun) {
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();
    const QString dead = QStringLiteral("http://") + ClosedAddress();
    UpdateFixture f(dead, dead);
    f.settings.setValue(setting::Key(setting::kUpdateFeeds), dead);
    f.settings.setValue(setting::Key(setting::kUpdateFiles), dead);
    f.settings.setValue(setting::Key(setting::kUpdateProxyMode), QStringLiteral("none"));
    FromStore(f);
    int opened = 0;
    // What the settings window does when the user types the site's address and saves.
    f.window->SetSettingsOpener([&] {
        ++opened;
        f.settings.setValue(setting::Key(setting::kUpdateFeeds), QString::fromStdString(site.Address()));
        f.settings.setValue(setting::Key(setting::kUpdateFiles), QString::fromStdString(site.Address()));
    });
    ASSERT_TRUE(f.window->bSettings()->isVisibleTo(f.window.get()));

    f.Tick({1, 2});
    ASSERT_TRUE(f.StartAndWait());
    QStringList log = f.window->LogLines();
    ASSERT_EQ(f.Run().Failures().size(), 2u) << log.join(QLatin1Char('\n')).toStdString();
    for (const UpdateFailure& failure : f.Run().Failures())
        EXPECT_TRUE(failure.unreachable) << failure.text.toStdString();
    // After the failures again, before the feeds not updated.
    EXPECT_EQ(log.mid(log.size() - 2, 1), QStringList{updtext::WhereAddressChanges()})
        << log.join(QLatin1Char('\n')).toStdString();

    f.window->bSettings()->click();
    EXPECT_EQ(opened, 1);
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait());
    log = f.window->LogLines();
    EXPECT_TRUE(f.Run().Failures().empty()) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(updtext::Loaded(1))) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(updtext::WhereAddressChanges()), 1); // the first run's only
    EXPECT_GT(f.Count(QStringLiteral("organizations")), 0);
}

// As at a first start that cannot reach the publisher's site: the signed edition is refused because no
// address answered, and the run says where the address is changed.
TEST(UpdateSettings, UnreachableSignedSiteSaysWhere) {
    const QString dead = QStringLiteral("http://") + ClosedAddress();
    UpdateFixture f(dead, dead);
    f.options.trust.roots = EditionTrust::BuiltIn();
    f.options.trust.requireSignature = true;
    ASSERT_FALSE(f.options.trust.roots.empty());
    f.MakeWindow();
    f.Tick({1, 2, 3});
    ASSERT_TRUE(f.StartAndWait());
    const QStringList log = f.window->LogLines();
    ASSERT_EQ(f.Run().Failures().size(), 1u) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.Run().Failures()[0].kind, UpdateFailure::Kind::Edition);
    EXPECT_TRUE(f.Run().Failures()[0].unreachable);
    EXPECT_TRUE(log.contains(updtext::WhereAddressChanges())) << log.join(QLatin1Char('\n')).toStdString();
}

// A manual proxy on a closed port: the failure names the proxy, not the site.
TEST(UpdateSettings, DeadManualProxyIsNamed) {
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();
    const QString proxy = ClosedAddress();
    UpdateFixture f(QString::fromStdString(site.Address()), QString::fromStdString(site.Address()));
    f.settings.setValue(setting::Key(setting::kUpdateFeeds), QString::fromStdString(site.Address()));
    f.settings.setValue(setting::Key(setting::kUpdateFiles), QString::fromStdString(site.Address()));
    f.settings.setValue(setting::Key(setting::kUpdateProxyMode), QStringLiteral("manual"));
    f.settings.setValue(setting::Key(setting::kUpdateProxy), proxy);
    FromStore(f);
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait());
    const QStringList log = f.window->LogLines();
    const QString all = log.join(QLatin1Char('\n'));
    ASSERT_EQ(f.Run().Failures().size(), 1u) << all.toStdString();
    const UpdateFailure& failure = f.Run().Failures()[0];
    EXPECT_TRUE(failure.unreachable);
    EXPECT_TRUE(failure.text.contains(QStringLiteral("нет соединения с прокси-сервером ") + proxy))
        << failure.text.toStdString();
    EXPECT_FALSE(failure.text.contains(QStringLiteral("нет соединения с сайтом")))
        << failure.text.toStdString();
    EXPECT_TRUE(log.contains(updtext::WhereAddressChanges())) << all.toStdString();

    // Saved back to the system's proxy, the next run goes directly to the site on 127.0.0.1.
    f.settings.setValue(setting::Key(setting::kUpdateProxyMode), QStringLiteral("system"));
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_TRUE(f.Run().Failures().empty()) << f.window->LogLines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
