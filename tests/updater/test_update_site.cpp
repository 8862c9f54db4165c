/*
 * Checks that UpdateSite::Read takes the feeds address and the files address first from the
 * process environment, then from the settings store, and otherwise from a built-in default. Each
 * address is chosen on its own. Each parameter case builds a fresh INI store in a temporary folder
 * and an empty QProcessEnvironment. It fills in only the case's non-empty values and compares both
 * fields of the result. Further cases check that blanks and final slashes are dropped and that
 * blank values count as absent.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "updater/uUpdateSite.h"

namespace {

// One row of the table; what is streamed after a failed expectation so the log shows which case
// broke.
struct SiteCase {
    const char* what;
    QString envFeeds, envFiles;         // empty: variable not set
    QString settingFeeds, settingFiles; // empty: value not stored
    QString wantFeeds, wantFiles;
};

// The fixture adds nothing; it exists only so that INSTANTIATE_TEST_SUITE_P can feed the SiteCase
// rows.
class UpdateSiteTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(UpdateSiteTest, TakesEnvironmentThenSettingsThenDefault) {
    const SiteCase& c = GetParam();
    // A new folder per run keeps values stored by one case from being seen by the next.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file-backed store in the temporary folder keeps the test away from the user's real
    // settings.
    QSettings settings(dir.filePath(QStringLiteral("velomar.ini")), QSettings::IniFormat);
    // Only an empty QString skips storing; a value of blanks such as " " is stored, which the last
    // case relies on to show that Read treats it as absent.
    if (!c.settingFeeds.isEmpty())
        settings.setValue(UpdateSite::FeedsKey(), c.settingFeeds);
    if (!c.settingFiles.isEmpty())
        settings.setValue(UpdateSite::FilesKey(), c.settingFiles);
    // A default-constructed QProcessEnvironment is empty, so variables of the process running the
    // test cannot reach Read.
    QProcessEnvironment env;
    if (!c.envFeeds.isEmpty())
        env.insert(QLatin1String(UpdateSite::FeedsVariable()), c.envFeeds);
    if (!c.envFiles.isEmpty())
        env.insert(QLatin1String(UpdateSite::FilesVariable()), c.envFiles);

    const UpdateSite site = UpdateSite::Read(settings, env);
    EXPECT_EQ(site.feeds, c.wantFeeds) << c.what;
    EXPECT_EQ(site.files, c.wantFiles) << c.what;
}

// The address the cases expect when neither source gives a usable value.
const QString kReal = QStringLiteral("http://www.velomar-sib.ru");

INSTANTIATE_TEST_SUITE_P(
    Sources, UpdateSiteTest,
    ::testing::Values(SiteCase{"nothing given: the publisher's site", {}, {}, {}, {}, kReal, kReal},
                      SiteCase{"settings only",
                               {},
                               {},
                               "http://mirror.example/upd",
                               "http://files.example",
                               "http://mirror.example/upd",
                               "http://files.example"},
                      SiteCase{"environment beats settings", "http://127.0.0.1:8080", "http://127.0.0.1:8081",
                               "http://mirror.example", "http://files.example", "http://127.0.0.1:8080",
                               "http://127.0.0.1:8081"},
                      SiteCase{"each address on its own",
                               "http://127.0.0.1:9",
                               {},
                               {},
                               "http://files.example",
                               "http://127.0.0.1:9",
                               "http://files.example"},
                      SiteCase{"final slashes and blanks dropped",
                               " http://127.0.0.1:7/ ",
                               {},
                               {},
                               "http://f.example//",
                               "http://127.0.0.1:7",
                               "http://f.example"},
                      SiteCase{"blank values count as absent", "  ", {}, " ", {}, kReal, kReal}));

} // namespace
