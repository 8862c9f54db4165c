/*
 * Tests ChooseProgramFolder, which picks the folder the program's data is used from: the
 * executable's own folder when it holds the database or when no copy exists, and otherwise a
 * per-user folder filled from the data copy. Each test lays out bin, share and home folders under
 * a temporary directory through FolderPlaces, whose writable callback decides which folders count
 * as writable. The returned choice names the folder, says whether this call filled it, and carries
 * an error text when the user folder could not be made. Names in the skip list must never be
 * copied.
 */
#include "shell/uProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes the parent folders first so nested names such as banners/left/left.htm can be written; the
// ASSERT ends only this helper, and the failure is still recorded for the test.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing file never equals the expected
// content.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A data folder as the build lays it out: the database, a template, a picture in a sub-folder.
void MakeDataFolder(const QString& folder, const QByteArray& db = "db v1") {
    Write(folder + QStringLiteral("arch.db"), db);
    Write(folder + QStringLiteral("info/index.htm"), "<html><oher_text></html>");
    Write(folder + QStringLiteral("banners/left/left.htm"), "banner");
}

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Each place ends with '/', and file names are appended to it directly.
        places.executableFolder = dir.path() + QStringLiteral("/usr/bin/");
        places.installedData = dir.path() + QStringLiteral("/usr/share/velomar/");
        places.userData = dir.path() + QStringLiteral("/home/.local/share/Velomar/Velomar/");
        places.skip = {QStringLiteral("velomar"), QStringLiteral("log")};
        QDir().mkpath(places.executableFolder);
        // A file named like the first skip entry sits beside the executable; the fill must not
        // carry it over.
        Write(places.executableFolder + QStringLiteral("velomar"), "ELF");
    }
    // The file system says yes to everything for root: which folders may be written is decided here.
    void ReadOnly(const QString& folder) {
        // Every folder counts as writable except this one; the comparison is on the exact string,
        // so the folder must be given with its trailing '/'.
        places.writable = [folder](const QString& f) { return f != folder; };
    }

    QTemporaryDir dir;
    FolderPlaces places;
};

} // namespace

TEST_F(ProgramFolderTest, PortableFolderWithItsDatabaseStaysTheProgramFolder) {
    MakeDataFolder(places.executableFolder);
    const ProgramFolderChoice choice = ChooseProgramFolder(places);
    EXPECT_EQ(choice.folder, places.executableFolder);
    EXPECT_FALSE(choice.filled);
    EXPECT_FALSE(QFileInfo::exists(places.userData));
}

TEST_F(ProgramFolderTest, InstalledCopyFillsTheUserFolderOnceAndTheUserKeepsHisChanges) {
    // Read-only folder beside the executable, and the layout of an installation (bin/ and share/velomar/).
    const struct {
        const char* name;
        bool besideExecutable;
    } layouts[] = {{"read-only program folder", true}, {"installed share folder", false}};
    // Each round deletes the home tree first so the user folder starts out absent, and ends by
    // deleting the source so the next layout sees only its own copy.
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        QDir(dir.path() + QStringLiteral("/home")).removeRecursively();
        const QString source = layout.besideExecutable ? places.executableFolder : places.installedData;
        MakeDataFolder(source);
        Write(source + QStringLiteral("log/01012026.log"), "old log");
        // In the first layout this is what pushes the data out to the user folder; in the second
        // the executable's folder holds no database anyway.
        ReadOnly(places.executableFolder);

        ProgramFolderChoice choice = ChooseProgramFolder(places);
        EXPECT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
        EXPECT_EQ(choice.folder, places.userData);
        EXPECT_TRUE(choice.filled);
        EXPECT_EQ(Read(places.userData + QStringLiteral("arch.db")), "db v1");
        EXPECT_EQ(Read(places.userData + QStringLiteral("banners/left/left.htm")), "banner");
        EXPECT_FALSE(QFileInfo::exists(places.userData + QStringLiteral("velomar")));
        EXPECT_FALSE(QFileInfo::exists(places.userData + QStringLiteral("log")));
        // A completed fill leaves no file under the database's partial name.
        EXPECT_FALSE(QFileInfo::exists(places.userData + QStringLiteral("arch.db.part")));

        // An update saved by the user stays; a newer installed copy does not overwrite it.
        Write(places.userData + QStringLiteral("arch.db"), "db updated by the user");
        Write(source + QStringLiteral("arch.db"), "db v2");
        // The second call finds arch.db already in the user folder, so it does not fill again and
        // "db v2" from the source is not copied.
        choice = ChooseProgramFolder(places);
        EXPECT_EQ(choice.folder, places.userData);
        EXPECT_FALSE(choice.filled);
        EXPECT_EQ(Read(places.userData + QStringLiteral("arch.db")), "db updated by the user");
        QDir(source).removeRecursively();
        QDir().mkpath(places.executableFolder);
    }
}

TEST_F(ProgramFolderTest, CopyInterruptedBeforeTheDatabaseIsMadeAgain) {
    MakeDataFolder(places.installedData);
    // What a start killed halfway leaves: some files, a partial database, no arch.db.
    Write(places.userData + QStringLiteral("info/index.htm"), "<html>half");
    // A partial database file and no arch.db make the user folder count as not yet filled, so the
    // fill runs again, overwrites the half-written page and removes the partial file.
    Write(places.userData + QStringLiteral("arch.db.part"), "db v");
    const ProgramFolderChoice choice = ChooseProgramFolder(places);
    EXPECT_TRUE(choice.filled);
    EXPECT_EQ(Read(places.userData + QStringLiteral("info/index.htm")), "<html><oher_text></html>");
    EXPECT_EQ(Read(places.userData + QStringLiteral("arch.db")), "db v1");
    EXPECT_FALSE(QFileInfo::exists(places.userData + QStringLiteral("arch.db.part")));
}

TEST_F(ProgramFolderTest, ReadOnlyInstalledFilesBecomeTheUsersWritableCopies) {
    MakeDataFolder(places.installedData);
    // The source files are made readable only; the copies must still come out writable by their
    // owner.
    for (const char* name : {"arch.db", "info/index.htm"})
        QFile::setPermissions(places.installedData + QLatin1String(name),
                              QFile::ReadOwner | QFile::ReadOther);
    ASSERT_TRUE(ChooseProgramFolder(places).filled);
    for (const char* name : {"arch.db", "info/index.htm"})
        EXPECT_TRUE(QFile::permissions(places.userData + QLatin1String(name)).testFlag(QFile::WriteOwner))
            << name;
}

TEST_F(ProgramFolderTest, WithoutAnyCopyTheExecutablesFolderIsUsed) {
    const ProgramFolderChoice choice = ChooseProgramFolder(places);
    EXPECT_EQ(choice.folder, places.executableFolder);
    EXPECT_FALSE(choice.filled);
    EXPECT_FALSE(QFileInfo::exists(places.userData));
}

TEST_F(ProgramFolderTest, UserFolderThatCannotBeMadeLeavesTheInstalledCopyAndSaysWhy) {
    MakeDataFolder(places.installedData);
    // A file where the user's folder should be.
    Write(dir.path() + QStringLiteral("/home/.local/share/Velomar"), "not a folder");
    const ProgramFolderChoice choice = ChooseProgramFolder(places);
    EXPECT_EQ(choice.folder, places.installedData);
    EXPECT_FALSE(choice.filled);
    EXPECT_FALSE(choice.error.isEmpty());
}
