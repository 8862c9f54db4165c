/*
 * Tests setting::Read for whole-number, real and text entries and the keys the updater and window
 * state use. It also checks that schema keys are unique with defaults inside their ranges. Finally
 * it checks that the README tables name every schema key with the same default and range. Store
 * gives each case a store holding only that case's key.
 */
#include "util/uSettingsSchema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <map>

namespace {

// A settings store of its own in a temporary folder, holding key = value when value is valid.
class Store {
public:
    // dir_ is declared before settings_, so it is built first and filePath names a folder that
    // exists.
    Store() : settings_(dir_.filePath(QStringLiteral("velomar.ini")), QSettings::IniFormat) {}
    QSettings& With(const char* key, const QVariant& value) {
        // Clearing drops the previous case's key, so every case starts from an empty store.
        settings_.clear();
        // An invalid QVariant stands for "not stored".
        if (value.isValid())
            settings_.setValue(QString::fromLatin1(key), value);
        return settings_;
    }

private:
    QTemporaryDir dir_;
    QSettings settings_;
};

TEST(SettingsSchema, WholeNumbersKeepTheDefaultUnlessAtLeastTheLeastAndStopAtTheMost) {
    // The cases show the rules: blanks around a number are trimmed. Below the least, unparsable
    // text and overflow all keep the fallback. Above the most, the value is lowered to the most;
    // for example 100000 reads as 1440.
    constexpr setting::Whole kPositive{"Test/Positive", 60, 1, 1440};
    constexpr setting::Whole kOrZero{"Test/OrZero", 1024, 0, setting::kMostMiB};
    const struct {
        const setting::Whole& entry;
        QVariant stored;
        qint64 read;
    } cases[] = {
        {kPositive, QVariant(), 60},
        {kPositive, 5, 5},
        {kPositive, QStringLiteral("5"), 5},
        {kPositive, QStringLiteral(" 7 "), 7},
        {kPositive, 1, 1},
        {kPositive, 0, 60},
        {kPositive, -3, 60},
        {kPositive, QStringLiteral("много"), 60},
        {kPositive, QStringLiteral("1.5"), 60},
        {kPositive, QStringLiteral(""), 60},
        {kPositive, 1440, 1440},
        {kPositive, 100000, 1440},
        {kPositive, QStringLiteral("99999999999999999999"), 60},
        {kOrZero, 0, 0},
        {kOrZero, -5, 1024},
        {kOrZero, qint64{1} << 40, setting::kMostMiB},
        {setting::kArchiveMaxBytes, qint64{1} << 50, qint64{1} << 50},
        {setting::kSaveLockWaitMs, 0, 0},
        {setting::kSaveLockWaitMs, 300, 300},
        {setting::kSaveLockWaitMs, QStringLiteral("много"), 30000},
        {setting::kSaveLockWaitMs, -1, 30000},
        {setting::kSaveLockWaitMs, qint64{1} << 40, std::numeric_limits<int>::max()},
        {setting::kHistoryMaxEntries, QStringLiteral(""), 5000},
        {setting::kHistoryMaxEntries, 0, 5000},
        {setting::kHistoryMaxEntries, qint64{1} << 40, 1000000},
    };
    // One Store is reused; With resets it before every case.
    Store store;
    for (const auto& c : cases)
        EXPECT_EQ(setting::Read(store.With(c.entry.key, c.stored), c.entry), c.read)
            << c.entry.key << " = " << c.stored.toString().toStdString();
}

// For zoom, zero, negatives, nan, inf and text keep 1.0; a positive value outside the range is
// moved to its edge, so 0.1 reads as 0.25 and 7 as 3.0.
TEST(SettingsSchema, RealNumbersKeepTheDefaultUnlessAboveZeroAndAreBroughtIntoRange) {
    const struct {
        QVariant stored;
        double read;
    } cases[] = {
        {QVariant(), 1.0},
        {1.5, 1.5},
        {QStringLiteral("1.25"), 1.25},
        {0.1, 0.25},
        {7, 3.0},
        {0, 1.0},
        {-2, 1.0},
        {QStringLiteral("nan"), 1.0},
        {QStringLiteral("inf"), 1.0},
        {QStringLiteral("крупно"), 1.0},
    };
    Store store;
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(setting::Read(store.With(setting::kZoom.key, c.stored), setting::kZoom), c.read)
            << c.stored.toString().toStdString();
}

// Stored text is trimmed at both ends; blank or absent text gives the entry's default, which for
// the CA file is empty.
TEST(SettingsSchema, TextsAreTrimmedAndKeepTheDefaultWhenBlank) {
    const struct {
        const setting::Text& entry;
        QVariant stored;
        const char* read;
    } cases[] = {
        {setting::kUpdateFeeds, QVariant(), "http://www.velomar-sib.ru"},
        {setting::kUpdateFeeds, QStringLiteral("  "), "http://www.velomar-sib.ru"},
        {setting::kUpdateFeeds, QStringLiteral(" https://mirror.example/ "), "https://mirror.example/"},
        {setting::kUpdateCaFile, QVariant(), ""},
        {setting::kUpdateCaFile, QStringLiteral(" /etc/velomar/ca.pem "), "/etc/velomar/ca.pem"},
    };
    Store store;
    for (const auto& c : cases)
        EXPECT_EQ(setting::Read(store.With(c.entry.key, c.stored), c.entry), QString::fromLatin1(c.read))
            << c.entry.key;
}

// Paths of the program folder become one flat key each: their separators are no groups of the store.
TEST(SettingsSchema, WhatTheUpdaterRemembersIsKeyedByFeedAndByPercentEncodedPath) {
    // '/' becomes %2F and a space %20, and non-ASCII letters are written as their UTF-8 bytes in
    // percent form.
    EXPECT_EQ(setting::FeedStateKey(2), QStringLiteral("UpdateState/Feed2"));
    EXPECT_EQ(setting::FileStateKey(QStringLiteral("logos/a b.gif")),
              QStringLiteral("UpdateState/Files/logos%2Fa%20b.gif"));
    EXPECT_EQ(setting::PartialStateKey(QStringLiteral("info/статьи.7z")),
              QStringLiteral("UpdateState/Partial/info%2F%D1%81%D1%82%D0%B0%D1%82%D1%8C%D0%B8.7z"));
    EXPECT_EQ(setting::SplitterKey(QStringLiteral("sColumns")), QStringLiteral("Window/sColumns"));
}

// No key may appear twice in All(); the listed entries must be in it with least, fallback and most
// in ascending order.
TEST(SettingsSchema, EveryKeyOnceWithItsDefaultInRange) {
    QSet<QString> keys;
    for (const setting::Described& d : setting::All()) {
        EXPECT_FALSE(keys.contains(d.key)) << d.key.toStdString();
        keys.insert(d.key);
    }
    for (const setting::Whole& w :
         {setting::kMaxFeedMiB, setting::kMaxFileMiB, setting::kMinRateBytes, setting::kMinRateSeconds,
          setting::kMaxRunMiB, setting::kMaxRequestMinutes, setting::kArchiveMaxBytes,
          setting::kArchiveDiskReserveBytes, setting::kArchiveMaxRatio, setting::kArchiveMaxMembers,
          setting::kSaveLockWaitMs}) {
        EXPECT_TRUE(keys.contains(setting::Key(w))) << w.key;
        EXPECT_LE(w.least, w.fallback) << w.key;
        EXPECT_LE(w.fallback, w.most) << w.key;
    }
    EXPECT_TRUE(keys.contains(setting::Key(setting::kZoom)));
    EXPECT_LE(setting::kZoom.least, setting::kZoom.fallback);
    EXPECT_LE(setting::kZoom.fallback, setting::kZoom.most);
}

// One row of a README table that names keys of the settings store.
struct Row {
    // Keys come from the backticked names of the first cell; one cell can name several.
    QStringList keys;
    std::map<QString, QString> cells; // by the column's heading
};

// A line "| a | b |" splits into "", " a ", " b ", ""; mid drops the pieces outside the outer
// pipes, leaving "a" and "b".
QStringList Cells(const QString& line) {
    QStringList cells = line.split(QLatin1Char('|'));
    cells = cells.mid(1, cells.size() - 2);
    for (QString& cell : cells)
        cell = cell.trimmed();
    return cells;
}

// The rows of every table whose first column is headed "Key" or "Setting".
std::vector<Row> SettingsRows(const QString& readme) {
    // Static, so the pattern is compiled once however often the README is scanned.
    static const QRegularExpression kCode(QStringLiteral("`([^`]+)`"));
    std::vector<Row> rows;
    QStringList headings;
    bool inTable = false;
    // A line not starting with '|' ends any table. The first '|' line after it is the heading, and
    // "---" rows are skipped.
    for (const QString& line : readme.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('|'))) {
            headings.clear();
            inTable = false;
            continue;
        }
        const QStringList cells = Cells(line);
        if (headings.isEmpty()) {
            headings = cells;
            inTable =
                headings.value(0) == QLatin1String("Key") || headings.value(0) == QLatin1String("Setting");
            continue;
        }
        // Rows of tables headed by anything other than "Key" or "Setting" are passed over.
        if (!inTable || cells.value(0).startsWith(QLatin1String("---")))
            continue;
        Row row;
        for (qsizetype i = 0; i < headings.size(); ++i)
            row.cells[headings[i]] = cells.value(i);
        for (const QRegularExpressionMatch& m : kCode.globalMatch(cells.value(0)))
            row.keys.append(m.captured(1));
        rows.push_back(row);
    }
    return rows;
}

// A default cell names the default first, and may explain it after a space: "104857600 (100 MiB)".
bool SameDefault(const QString& cell, const QString& fallback) {
    // "104857600 (100 MiB)" matches a default of 104857600, but "1048576000" does not, because
    // only an exact match or the default followed by " (" passes.
    return cell == fallback || cell.startsWith(fallback + QStringLiteral(" ("));
}

TEST(SettingsSchema, TheReadmeTablesNameEveryKeyWithItsDefaultAndRange) {
    // The path is joined at compile time from the VELOMAR_SOURCE_DIR literal.
    QFile file(QStringLiteral(VELOMAR_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<Row> rows = SettingsRows(QString::fromUtf8(file.readAll()));
    ASSERT_FALSE(rows.empty());

    std::map<QString, setting::Described> schema;
    for (const setting::Described& d : setting::All())
        schema[d.key] = d;
    QSet<QString> named;
    for (const Row& row : rows) {
        // cells is a std::map, so begin() is the alphabetically first heading, not necessarily the
        // first column.
        EXPECT_FALSE(row.keys.isEmpty()) << row.cells.begin()->second.toStdString();
        for (const QString& key : row.keys) {
            const auto it = schema.find(key);
            if (it == schema.end()) {
                ADD_FAILURE() << "the README names " << key.toStdString() << ", which the schema lacks";
                continue;
            }
            named.insert(key);
            // Default and Range are compared only in tables that have those columns.
            const auto fallback = row.cells.find(QStringLiteral("Default"));
            if (fallback != row.cells.end()) {
                EXPECT_TRUE(SameDefault(fallback->second, it->second.fallback))
                    << key.toStdString() << ": README " << fallback->second.toStdString() << ", schema "
                    << it->second.fallback.toStdString();
            }
            const auto range = row.cells.find(QStringLiteral("Range"));
            if (range != row.cells.end()) {
                EXPECT_EQ(range->second, it->second.range) << key.toStdString();
            }
        }
    }
    // The reverse check: every schema key must appear in some table row.
    for (const auto& [key, described] : schema)
        EXPECT_TRUE(named.contains(key)) << "the README's tables lack " << key.toStdString();
}

} // namespace
