/*
 * Tests LoadTextFile, which reads a whole file, decodes it as cp1251 and returns empty text on
 * failure. It logs the reason, except for a missing file. Given the program folder, it finds
 * stored paths without regard to letter case. StoredFileExists, ResolvePath and GetDiskSpace are
 * tested alongside it.
 */
#include "util/uCodePage.h"
#include "util/uFiles.h"
#include "util/uLog.h"
#include "util/uPaths.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parent folders are made first. An ASSERT inside this void helper only returns from the helper,
// so the calling test goes on.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(LoadTextFile, ReadsWholeFilesOfAnySize) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    // Sizes on both sides of 2048 and past three 64 KiB blocks catch a read that stops at a buffer
    // edge; size equals character count because cp1251 gives one character per byte.
    for (int size : {0, 1, 2047, 2048, 2049, 3 * 65536 + 5}) {
        QByteArray bytes(size, 'x');
        // The same file is rewritten each round; opening WriteOnly truncates the previous content.
        Write(root + "f.htm", bytes);
        EXPECT_EQ(LoadTextFile(root + "f.htm").size(), size) << size;
    }
}

TEST(LoadTextFile, DecodesWindows1251) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    Write(root + "ru.htm", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 <b>\xB8</b>"));
    EXPECT_EQ(LoadTextFile(root + "ru.htm"), QString::fromUtf8("Привет <b>ё</b>"));
}

TEST(LoadTextFile, MissingOrUnreadableGivesEmptyText) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    // With the switch on, the log writes below root + "log", so the existence of that folder tells
    // whether anything was logged.
    Log log(root, true);
    EXPECT_EQ(LoadTextFile(root + "none.htm", &log), QString());
    EXPECT_FALSE(QDir(root + "log").exists()) << "a missing file is not logged";

    EXPECT_EQ(LoadTextFile(root, &log), QString()) << "a folder is no file";
    EXPECT_EQ(LoadTextFile(QString(), &log), QString());

    Write(root + "locked.htm", "secret");
    // Empty permissions should make the file unreadable.
    QFile::setPermissions(root + "locked.htm", QFileDevice::Permissions());
    QFile probe(root + "locked.htm");
    // A user who can read any file opens it anyway, and then the failure path cannot be reached.
    if (probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that read any file";
    EXPECT_EQ(LoadTextFile(root + "locked.htm", &log), QString());
    EXPECT_TRUE(QDir(root + "log").exists()) << "the reason is logged";
}

TEST(LoadTextFile, AReadErrorGivesEmptyTextAndIsLogged) {
    // Reading a process's memory at offset 0 fails with an I/O error, whatever the rights.
    const QString failing = QStringLiteral("/proc/self/mem");
    // Without /proc the failing read cannot be produced, so the test skips.
    if (!QFileInfo(failing).isFile())
        GTEST_SKIP() << "no /proc on this machine";
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    Log log(root, true);
    EXPECT_EQ(LoadTextFile(failing, &log), QString());
    EXPECT_FALSE(QDir(root + "log").entryList(QDir::Files).isEmpty()) << "the reason is logged";
}

TEST(LoadTextFile, FindsStoredPathsWithoutRegardToCaseBelowTheProgramFolder) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    Write(root + "Info/Dom/ItemStat.HTM", "ok");
    // The lowercase path with backslashes finds Info/Dom/ItemStat.HTM because the program folder
    // is given as the third argument.
    EXPECT_EQ(LoadTextFile(root + "info\\dom\\itemstat.htm", nullptr, root), "ok");
    EXPECT_EQ(LoadTextFile(root + "info/DOM/itemstat.htm", nullptr, root), "ok");
    EXPECT_TRUE(StoredFileExists(root + "INFO\\dom\\itemstat.htm", root));
    EXPECT_EQ(LoadTextFile(root + "info\\dom\\other.htm", nullptr, root), QString());
    // With no matching file, ResolvePath still turns '\' into '/' and keeps the case as given.
    EXPECT_EQ(ResolvePath(root + "info\\dom\\other.htm", root), root + "info/dom/other.htm");
}

TEST(LoadTextFile, SurvivesRandomBytes) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    // A fixed seed makes the twenty random files the same on every run.
    QRandomGenerator rng(42);
    for (int i = 0; i < 20; ++i) {
        QByteArray bytes(int(rng.bounded(100000)), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(rng.bounded(256));
        Write(root + "r.bin", bytes);
        const QString text = LoadTextFile(root + "r.bin");
        // Equal length plus an exact re-encode shows every byte value survives decoding, whatever
        // its position.
        ASSERT_EQ(text.size(), bytes.size());
        EXPECT_EQ(cp1251::Encode(text), bytes);
    }
}

TEST(GetDiskSpace, ReportsTheVolumeOfAFolderAndZerosForNone) {
    QTemporaryDir dir;
    const DiskSpace here = GetDiskSpace(dir.path());
    EXPECT_GT(here.total, 0);
    EXPECT_LE(here.freeForUser, here.total);
    // A folder that does not exist yields zeros rather than an error.
    const DiskSpace none = GetDiskSpace("/no/such/folder/anywhere");
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(none.freeForUser, 0);
}
