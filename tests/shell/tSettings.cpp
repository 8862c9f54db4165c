// The settings window: its values checked and kept (SettingsValues), the window over them offscreen, and
// "Проверить" against velomar-site on 127.0.0.1 and against a closed port.
#include "shell/uSettingsDialog.h"
#include "support/ControlAudit.h"
#include "support/NginxProcess.h"
#include "support/SiteProcess.h"
#include "updater/uProxyChoice.h"
#include "updater/uSiteCheck.h"
#include "util/uSettingsSchema.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Field = SettingsValues::Field;

// A self-signed certificate in PEM (the file is checked to hold one).
const char kPem[] = "-----BEGIN CERTIFICATE-----\n"
                    "MIIBhjCCASugAwIBAgIUDeyD+akNLE+NiPyrRiHNkA2GXWQwCgYIKoZIzj0EAwIw\n"
                    "FzEVMBMGA1UEAwwMdmVsb21hci10ZXN0MCAXDTI2MTIxNDAwNTAyNVoYDzIxMjYx\n"
                    "MTIwMDA1MDI1WjAXMRUwEwYDVQQDDAx2ZWxvbWFyLXRlc3QwWTATBgcqhkjOPQIB\n"
                    "BggqhkjOPQMBBwNCAASOJf/UAqnXVKmcP7vmAZZFA+JPHB+ZpnkFHz6EyM0JdlMO\n"
                    "DIFbnNZJAs/rWO/dCozGkpztcGYdgnwQEnsrvZFwo1MwUTAdBgNVHQ4EFgQUIBm2\n"
                    "QQxBZsP3YNp4PaPRrDeOZoQwHwYDVR0jBBgwFoAUIBm2QQxBZsP3YNp4PaPRrDeO\n"
                    "ZoQwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEAwhML0JO8LnJJ\n"
                    "xhg1RIiFWmR17JAwITGuaugxfvL/ufsCIQCWVpDEM7b8ZvjypKQ17y/MEzRUHGQG\n"
                    "PKkt8lmtDKdc2Q==\n"
                    "-----END CERTIFICATE-----\n";

struct Store {
    QTemporaryDir dir;
    QSettings settings{dir.path() + QStringLiteral("/Velomar.conf"), QSettings::IniFormat};
    QString Write(const QString& name, const QByteArray& bytes) const {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }
};

// Each field's typed value, and whether it may be saved.
TEST(SettingsValues, EachFieldIsCheckedAsTyped) {
    Store store;
    const QString pem = store.Write(QStringLiteral("ca.pem"), kPem);
    const QString notPem = store.Write(QStringLiteral("notes.txt"), "no certificate here");
    struct Case {
        const char* name;
        Field field;
        std::function<void(SettingsValues&)> set;
        bool ok;
    };
    const auto manual = [](const char* address) {
        return [address](SettingsValues& v) {
            v.proxyMode = ProxyChoice::Mode::Manual;
            v.proxy = QString::fromUtf8(address);
        };
    };
    const std::vector<Case> cases = {
        {"http site", Field::Feeds,
         [](SettingsValues& v) { v.feeds = QStringLiteral("http://127.0.0.1:8080"); }, true},
        {"https site with a path", Field::Feeds,
         [](SettingsValues& v) { v.feeds = QStringLiteral("https://mirror.example/velomar/"); }, true},
        {"blank site", Field::Feeds, [](SettingsValues& v) { v.feeds = QStringLiteral("  "); }, false},
        {"site without a scheme", Field::Feeds,
         [](SettingsValues& v) { v.feeds = QStringLiteral("www.velomar-sib.ru"); }, false},
        {"ftp site", Field::Files, [](SettingsValues& v) { v.files = QStringLiteral("ftp://example.org"); },
         false},
        {"site without a host", Field::Files, [](SettingsValues& v) { v.files = QStringLiteral("http://"); },
         false},
        {"site with a query", Field::Files,
         [](SettingsValues& v) { v.files = QStringLiteral("http://a.example/?x=1"); }, false},
        {"two mirrors", Field::Mirrors,
         [](SettingsValues& v) { v.mirrors = QStringLiteral("http://a.example; https://b.example"); }, true},
        {"a bad mirror", Field::Mirrors,
         [](SettingsValues& v) { v.mirrors = QStringLiteral("http://a.example;b.example"); }, false},
        {"manual proxy host:port", Field::Proxy, manual("127.0.0.1:3128"), true},
        {"manual proxy with user", Field::Proxy, manual("http://user:secret@proxy.example:8080"), true},
        {"manual socks5 proxy", Field::Proxy, manual("socks5://127.0.0.1:1080"), true},
        {"manual proxy without a port", Field::Proxy, manual("proxy.example"), false},
        {"manual proxy port 0", Field::Proxy, manual("proxy.example:0"), false},
        {"manual proxy blank", Field::Proxy, manual(""), false},
        {"manual proxy ftp", Field::Proxy, manual("ftp://proxy.example:21"), false},
        {"system mode ignores the address", Field::Proxy,
         [](SettingsValues& v) {
             v.proxyMode = ProxyChoice::Mode::System;
             v.proxy = QStringLiteral("not an address");
         },
         true},
        {"no certificate file", Field::CaFile, [](SettingsValues& v) { v.caFile.clear(); }, true},
        {"a PEM file", Field::CaFile, [&pem](SettingsValues& v) { v.caFile = pem; }, true},
        {"a missing file", Field::CaFile,
         [&store](SettingsValues& v) { v.caFile = store.dir.path() + QStringLiteral("/missing.pem"); },
         false},
        {"a folder", Field::CaFile, [&store](SettingsValues& v) { v.caFile = store.dir.path(); }, false},
        {"a file without certificates", Field::CaFile, [&notPem](SettingsValues& v) { v.caFile = notPem; },
         false},
        {"feed limit at its top", Field::MaxFeedMiB,
         [](SettingsValues& v) { v.maxFeedMiB = setting::kMaxFeedMiB.most; }, true},
        {"feed limit 0", Field::MaxFeedMiB, [](SettingsValues& v) { v.maxFeedMiB = 0; }, false},
        {"no minimum rate", Field::MinRateBytes, [](SettingsValues& v) { v.minRateBytes = 0; }, true},
        {"request minutes above a day", Field::MaxRequestMinutes,
         [](SettingsValues& v) { v.maxRequestMinutes = 24 * 60 + 1; }, false},
        {"zoom 25 %", Field::Zoom, [](SettingsValues& v) { v.zoomPercent = 25; }, true},
        {"zoom 301 %", Field::Zoom, [](SettingsValues& v) { v.zoomPercent = 301; }, false},
    };
    for (const Case& c : cases) {
        SettingsValues values = SettingsValues::Load(store.settings);
        ASSERT_TRUE(values.Problems().empty()) << c.name; // the defaults may be saved
        c.set(values);
        EXPECT_EQ(values.Problem(c.field).isEmpty(), c.ok)
            << c.name << ": " << values.Problem(c.field).toStdString();
        EXPECT_EQ(values.Problems().empty(), c.ok) << c.name;
        EXPECT_EQ(values.Save(store.settings), c.ok) << c.name;
    }
}

// Saved values are read back as they were typed, and the updater reads the same keys.
TEST(SettingsValues, SavedValuesComeBack) {
    Store store;
    const QString pem = store.Write(QStringLiteral("ca.pem"), kPem);
    SettingsValues values = SettingsValues::Load(store.settings);
    EXPECT_EQ(values.feeds, QString::fromLatin1(setting::kPublisherSite));
    EXPECT_EQ(values.proxyMode, ProxyChoice::Mode::System);
    EXPECT_FALSE(values.atStart);
    EXPECT_EQ(values.zoomPercent, 100);
    values.feeds = QStringLiteral("http://127.0.0.1:8081");
    values.files = QStringLiteral("http://127.0.0.1:8082");
    values.mirrors = QStringLiteral("http://a.example  https://b.example");
    values.proxyMode = ProxyChoice::Mode::Manual;
    values.proxy = QStringLiteral("127.0.0.1:3128");
    values.atStart = true;
    values.maxFeedMiB = 7;
    values.maxFileMiB = 8;
    values.minRateBytes = 0;
    values.minRateSeconds = 9;
    values.maxRunMiB = 10;
    values.maxRequestMinutes = 11;
    values.caFile = pem;
    values.zoomPercent = 150;
    ASSERT_TRUE(values.Save(store.settings));

    QSettings again(store.settings.fileName(), QSettings::IniFormat);
    const SettingsValues back = SettingsValues::Load(again);
    EXPECT_EQ(back.feeds, values.feeds);
    EXPECT_EQ(back.files, values.files);
    EXPECT_EQ(back.mirrors, QStringLiteral("http://a.example;https://b.example"));
    EXPECT_EQ(back.proxyMode, ProxyChoice::Mode::Manual);
    EXPECT_EQ(back.proxy, values.proxy);
    EXPECT_TRUE(back.atStart);
    EXPECT_EQ((std::vector<qint64>{back.maxFeedMiB, back.maxFileMiB, back.minRateBytes, back.minRateSeconds,
                                   back.maxRunMiB, back.maxRequestMinutes}),
              (std::vector<qint64>{7, 8, 0, 9, 10, 11}));
    EXPECT_EQ(back.caFile, pem);
    EXPECT_EQ(back.zoomPercent, 150);
    EXPECT_DOUBLE_EQ(setting::Read(again, setting::kZoom), 1.5);
    const ProxyChoice proxy = ProxyChoice::Read(again);
    EXPECT_EQ(proxy.mode, ProxyChoice::Mode::Manual);
    EXPECT_EQ(ProxyChoice::Name(*ProxyChoice::Parse(proxy.address)), QStringLiteral("127.0.0.1:3128"));
}

// The window: a bad value typed marks its field, says why and disables "Сохранить"; a good one saves.
TEST(SettingsWindow, BadValueStopsSavingGoodOneIsSaved) {
    Store store;
    TfSettings window(store.settings);
    window.show();
    ASSERT_TRUE(window.bSave()->isEnabled());
    QSignalSpy saved(&window, &TfSettings::Saved);

    window.eFeeds()->clear();
    QTest::keyClicks(window.eFeeds(), QStringLiteral("velomar.example"));
    EXPECT_FALSE(window.bSave()->isEnabled());
    EXPECT_TRUE(window.eFeeds()->property("invalid").toBool());
    EXPECT_TRUE(window.lProblem()->text().contains(QStringLiteral("http://")))
        << window.lProblem()->text().toStdString();
    window.bSaveClick();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(store.settings.contains(setting::Key(setting::kUpdateFeeds)));

    window.eFeeds()->clear();
    QTest::keyClicks(window.eFeeds(), QStringLiteral("http://127.0.0.1:8090"));
    window.cbProxyMode()->setCurrentIndex(
        window.cbProxyMode()->findData(static_cast<int>(ProxyChoice::Mode::Manual)));
    EXPECT_FALSE(window.bSave()->isEnabled()); // a manual proxy without an address
    QTest::keyClicks(window.eProxy(), QStringLiteral("127.0.0.1:3128"));
    window.seZoom()->setValue(125);
    window.cbAtStart()->setChecked(true);
    ASSERT_TRUE(window.bSave()->isEnabled()) << window.lProblem()->text().toStdString();
    EXPECT_FALSE(window.eFeeds()->property("invalid").toBool());
    EXPECT_TRUE(window.lProblem()->text().isEmpty());
    window.bSave()->click();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(window.isVisible());
    store.settings.sync();
    EXPECT_EQ(store.settings.value(QStringLiteral("Update/Feeds")).toString(),
              QStringLiteral("http://127.0.0.1:8090"));
    EXPECT_EQ(store.settings.value(QStringLiteral("Update/ProxyMode")).toString(), QStringLiteral("manual"));
    EXPECT_EQ(store.settings.value(QStringLiteral("Update/Proxy")).toString(),
              QStringLiteral("127.0.0.1:3128"));
    EXPECT_TRUE(setting::Read(store.settings, setting::kUpdateAtStart));
    EXPECT_DOUBLE_EQ(setting::Read(store.settings, setting::kZoom), 1.25);

    // With VELOMAR_SCREENSHOT_DIR set, the window as it opens again is written there as settings.png.
    if (const QString dir = qEnvironmentVariable("VELOMAR_SCREENSHOT_DIR"); !dir.isEmpty()) {
        window.Load();
        window.show();
        window.eMirrors()->setText(QStringLiteral("velomar-mirror.example"));
        window.lCheck()->setText(QStringLiteral("Соединение работает: сайт 127.0.0.1 ответил."));
        window.adjustSize();
        QDir().mkpath(dir);
        window.grab().save(dir + QStringLiteral("/settings.png"));
    }
}

// Every control is named for a screen reader and reachable by Tab.
TEST(SettingsWindow, ControlsAreNamedAndReachableByTab) {
    Store store;
    TfSettings window(store.settings);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QList<QWidget*> controls = {window.eFeeds(),      window.eFiles(),  window.eMirrors(),
                                      window.cbProxyMode(), window.eProxy(),  window.bCheck(),
                                      window.cbAtStart(),   window.eCaFile(), window.seZoom(),
                                      window.bSave(),       window.bCancel()};
    // Every control of the window, listed or not, has a Russian name.
    const QStringList unnamed = audit::Unnamed(window);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    window.eFeeds()->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> reached;
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        // A spin box's own line edit stands for the spin box.
        reached.insert(qobject_cast<QAbstractSpinBox*>(focus->parentWidget()) ? focus->parentWidget()
                                                                              : focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (QWidget* control : controls)
        EXPECT_TRUE(reached.contains(control)) << control->objectName().toStdString();
}

// "Проверить": the live site through no proxy works; a closed port of the site, and a closed port as the
// manual proxy, are named.
TEST(SettingsWindow, CheckSaysWhatFailed) {
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();
    const int closed = NginxProcess::FreePort();
    ASSERT_GT(closed, 0);
    const QString closedAddress = QStringLiteral("127.0.0.1:%1").arg(closed);
    Store store;
    TfSettings window(store.settings);
    window.SetCheckTimeout(10000);
    window.show();
    struct Case {
        const char* name;
        QString feeds;
        ProxyChoice::Mode mode;
        QString proxy;
        bool ok;
        QString words;
    };
    const std::vector<Case> cases = {
        {"live site, no proxy", QString::fromStdString(site.Address()), ProxyChoice::Mode::None, QString(),
         true, QStringLiteral("Соединение работает")},
        {"live site, system proxy (loopback goes directly)", QString::fromStdString(site.Address()),
         ProxyChoice::Mode::System, QString(), true, QStringLiteral("Соединение работает")},
        {"closed site port", QStringLiteral("http://") + closedAddress, ProxyChoice::Mode::None, QString(),
         false, QStringLiteral("отказал в соединении")},
        {"closed proxy port", QString::fromStdString(site.Address()), ProxyChoice::Mode::Manual,
         closedAddress, false, QStringLiteral("Нет соединения с прокси-сервером ") + closedAddress},
        {"an address that is none", QStringLiteral("velomar"), ProxyChoice::Mode::None, QString(), false,
         QStringLiteral("Адрес сайта записан с ошибкой")},
    };
    for (const Case& c : cases) {
        window.eFeeds()->setText(c.feeds);
        window.cbProxyMode()->setCurrentIndex(window.cbProxyMode()->findData(static_cast<int>(c.mode)));
        window.eProxy()->setText(c.proxy);
        QSignalSpy done(&window, &TfSettings::CheckDone);
        window.bCheck()->click();
        ASSERT_TRUE(done.wait(15000) || done.count() == 1) << c.name;
        EXPECT_EQ(done.at(0).at(0).toBool(), c.ok) << c.name;
        EXPECT_TRUE(window.lCheck()->text().contains(c.words))
            << c.name << ": " << window.lCheck()->text().toStdString();
        EXPECT_TRUE(window.bCheck()->isEnabled());
    }
}

} // namespace
