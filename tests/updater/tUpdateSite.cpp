/*
 * Checks how UpdateSite::Read picks the feeds address, the files address and the CA file, and how
 * UpdateLimits::Read turns stored values into limits. Each test writes to a fresh INI file in a
 * temporary folder and passes a QProcessEnvironment built by hand. That way neither the user's
 * stored settings nor the test process's own variables reach the readers. The address cases run as
 * one parameterised test over a table of SiteCase rows.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "updater/uUpdateSite.h"

namespace {

// One row of the address table: what the environment and the settings give for each of the two
// addresses, and what Read must return; what names the row in failure messages.
struct SiteCase {
    const char* what;
    QString envFeeds, envFiles;         // empty: variable not set
    QString settingFeeds, settingFiles; // empty: value not stored
    QString wantFeeds, wantFiles;
};

class UpdateSiteTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(UpdateSiteTest, TakesEnvironmentThenSettingsThenDefault) {
    const SiteCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file-backed IniFormat store inside the temporary folder, so values written here are what
    // Read sees, and they vanish with the folder.
    QSettings settings(dir.filePath(QStringLiteral("velomar.ini")), QSettings::IniFormat);
    // Only non-empty values are written, which is how a row says a key is absent; a blank string
    // such as one space is not empty and is stored.
    if (!c.settingFeeds.isEmpty())
        settings.setValue(UpdateSite::FeedsKey(), c.settingFeeds);
    if (!c.settingFiles.isEmpty())
        settings.setValue(UpdateSite::FilesKey(), c.settingFiles);
    // Starts empty rather than from the system environment, so only the variables inserted below
    // exist.
    QProcessEnvironment env;
    if (!c.envFeeds.isEmpty())
        env.insert(QLatin1String(UpdateSite::FeedsVariable()), c.envFeeds);
    if (!c.envFiles.isEmpty())
        env.insert(QLatin1String(UpdateSite::FilesVariable()), c.envFiles);

    const UpdateSite site = UpdateSite::Read(settings, env);
    EXPECT_EQ(site.feeds, c.wantFeeds) << c.what;
    EXPECT_EQ(site.files, c.wantFiles) << c.what;
}

// The certificate authorities of one's own for an https site: none by default, else the file named.
TEST(UpdateSite, CaFileFromTheSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("velomar.ini")), QSettings::IniFormat);
    // With nothing stored, caFile is an empty QString; the second read shows that blanks around
    // the stored path are trimmed.
    EXPECT_EQ(UpdateSite::Read(settings, QProcessEnvironment()).caFile, QString());
    settings.setValue(UpdateSite::CaFileKey(), QStringLiteral(" /etc/velomar/ca.pem "));
    EXPECT_EQ(UpdateSite::Read(settings, QProcessEnvironment()).caFile,
              QStringLiteral("/etc/velomar/ca.pem"));
}

// The address that both feeds and files fall back to when neither the environment nor the settings
// give a usable one.
const QString kReal = QStringLiteral("http://www.velomar-sib.ru");

// Rows cover precedence and tidying: the environment wins over the settings for each address
// separately, each address falls back on its own, surrounding blanks and final slashes are dropped
// (a value ending in two slashes loses both), and a blank-only value counts as absent.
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

// The limits of an update: the defaults, values from the settings, and values that are no whole number
// above 0 (which keep the default; a minimum rate of 0 switches it off, a negative one keeps it).
TEST(UpdateLimits, DefaultsAndSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("velomar.ini")), QSettings::IniFormat);
    // An empty store yields the defaults; sizes are in units of UpdateLimits::kMiB and times in
    // milliseconds, so the request limit of 60 * 60000 is one hour.
    const UpdateLimits defaults = UpdateLimits::Read(settings);
    EXPECT_EQ(defaults.maxFeedBytes, 512 * UpdateLimits::kMiB);
    EXPECT_EQ(defaults.maxFileBytes, 256 * UpdateLimits::kMiB);
    EXPECT_EQ(defaults.minRate, 1024);
    EXPECT_EQ(defaults.rateWindowMs, 60000);
    EXPECT_EQ(defaults.maxRunBytes, 2048 * UpdateLimits::kMiB);
    EXPECT_EQ(defaults.maxRequestMs, 60 * 60000);

    // Worked values: 64 MiB becomes 64 * kMiB bytes, a non-numeric word keeps the 256 MiB default,
    // a minimum rate of 0 is kept as 0, 20 seconds becomes 20000 ms and 5 minutes becomes 300000
    // ms.
    settings.setValue(QStringLiteral("Update/MaxFeedMiB"), 64);
    settings.setValue(QStringLiteral("Update/MaxFileMiB"), QStringLiteral("много"));
    settings.setValue(QStringLiteral("Update/MinRateBytes"), 0);
    settings.setValue(QStringLiteral("Update/MinRateSeconds"), 20);
    settings.setValue(QStringLiteral("Update/MaxRunMiB"), 300);
    settings.setValue(QStringLiteral("Update/MaxRequestMinutes"), 5);
    const UpdateLimits read = UpdateLimits::Read(settings);
    EXPECT_EQ(read.maxRunBytes, 300 * UpdateLimits::kMiB);
    EXPECT_EQ(read.maxRequestMs, 5 * 60000);
    EXPECT_EQ(read.maxFeedBytes, 64 * UpdateLimits::kMiB);
    EXPECT_EQ(read.maxFileBytes, 256 * UpdateLimits::kMiB);
    EXPECT_EQ(read.minRate, 0);
    EXPECT_EQ(read.rateWindowMs, 20000);

    // A negative rate and a zero window are both refused, so each falls back to its default of
    // 1024 and 60000 rather than to the previous read's values.
    settings.setValue(QStringLiteral("Update/MinRateBytes"), -5);
    settings.setValue(QStringLiteral("Update/MinRateSeconds"), 0);
    const UpdateLimits negative = UpdateLimits::Read(settings);
    EXPECT_EQ(negative.minRate, 1024);
    EXPECT_EQ(negative.rateWindowMs, 60000);
}

} // namespace
