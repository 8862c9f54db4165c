#pragma once

// The real main window over a program folder that holds the sample folder's frame (index, start page,
// style), with the first-run questions answered: the fixture of the window tests that need no more.

#include "WebTestSupport.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "support/Recorders.h"
#include "support/RecordingPrompts.h"

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

class SampleWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"info/index.htm", "info/start.htm", "info/style.css"})
            ASSERT_TRUE(CopySample(folder, QString::fromLatin1(name))) << name;
        settings =
            std::make_unique<QSettings>(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        settings->setValue(QStringLiteral("Start Page"), 1);
        settings->setValue(QStringLiteral("StartUpdate"), 1);
    }
    void TearDown() override { Stop(); }

    // An empty catalogue database.
    void MakeEmptyDatabase() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder + QStringLiteral("arch.db")).toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_close(db);
    }
    // The core and the window for the command line args, not yet created on screen.
    void Create(const QStringList& args = {}) {
        Stop();
        MainCore::Options options{folder, CommandLine(args), settings.get(), &prompts, {}, &desktop};
        options.userFolder = userFolder;
        core = std::make_unique<MainCore>(std::move(options));
        window = std::make_unique<TfMain>(*core);
    }
    // A window on screen and active (the keys work in the active window), its start page shown.
    void Start(const QStringList& args = {}) {
        Create(args);
        QSignalSpy spy(window->WebBrowser(), &WebPane::written);
        window->FormCreate();
        window->resize(1100, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(spy.wait(10000));
    }
    void Stop() {
        window.reset(); // the panes go before the core that holds their browser profile
        core.reset();
    }

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/prog/");
    QString userFolder = dir.path() + QStringLiteral("/user"); // empty: no favourites or history kept
    std::unique_ptr<QSettings> settings;
    SilentPrompts prompts;
    RecordingDesktop desktop;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<TfMain> window;
};
