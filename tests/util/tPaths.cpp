#include "util/uPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(Paths, JoinPath) {
    const char* cases[][3] = {
        {"/p/pages/a/", "..\\b.htm", "/p/pages/b.htm"},
        {"/p/pages/a/", "../../b/c.htm", "/p/b/c.htm"},
        {"C:\\p\\a\\", "..\\x.htm", "C:/p/x.htm"},
        {"/p/a/", "x\\y.htm", "/p/a/x/y.htm"},
        {"", "..\\x.htm", "x.htm"},
        {"/", "../x", "/x"},
        {"/p/", "", "/p/"},
    };
    for (auto& c : cases)
        EXPECT_EQ(JoinPath(c[0], c[1]), c[2]) << c[0] << " + " << c[1];
}

TEST(Paths, SlashesFolderOfAndLocalPath) {
    EXPECT_EQ(Slashes(QStringLiteral("a\\b/c\\")), QStringLiteral("a/b/c/"));
    EXPECT_EQ(FolderOf(QStringLiteral("a\\b/c.htm")), QStringLiteral("a\\b/"));
    EXPECT_EQ(FolderOf(QStringLiteral("c.htm")), QString());
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    Touch(root + QStringLiteral("Info/Page.HTM"));
    EXPECT_EQ(LocalPath(QStringLiteral("info\\page.htm"), root), root + QStringLiteral("Info/Page.HTM"));
    EXPECT_EQ(LocalPath(QStringLiteral("info\\page.htm"), dir.path()), root + QStringLiteral("Info/Page.HTM"))
        << "the folder is the same without its final '/'";
    EXPECT_EQ(LocalPath(QStringLiteral("/elsewhere\\x"), root), QStringLiteral("/elsewhere/x"));
}

// The one test of "inside this folder", for paths on this machine (LiesInFolder) and stored paths
// (InsideFolder): links out, "..", the final '/', the folder itself, a sibling whose name starts alike.
TEST(Paths, InsideFolderTable) {
    QTemporaryDir dir;
    const QString top = dir.path();
    const QString data = top + QStringLiteral("/data");
    Touch(data + QStringLiteral("/info/a.htm"));
    Touch(top + QStringLiteral("/data2/b.htm"));
    Touch(top + QStringLiteral("/outside/secret.txt"));
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/outside"), data + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/outside/secret.txt"), data + QStringLiteral("/s.txt")));
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/nowhere"), data + QStringLiteral("/dangling")));
    ASSERT_TRUE(QFile::link(data, top + QStringLiteral("/alias")));
    ASSERT_TRUE(QFile::link(data + QStringLiteral("/info"), data + QStringLiteral("/inward")));

    struct Case {
        QString path;
        QString folder;
        bool below;      // FolderItself::Excluded
        bool withFolder; // FolderItself::Included
    };
    const Case cases[] = {
        {data + "/info/a.htm", data, true, true},
        {data + "/info/a.htm", data + "/", true, true},
        {data + "/info/new.htm", data, true, true},     // does not exist yet
        {data + "/info/", data + "/info", false, true}, // the folder itself
        {data, data + "/", false, true},                // the folder itself, final '/' either way
        {top + "/data2/b.htm", data, false, false},     // a sibling whose name starts alike
        {top + "/data2", data, false, false},           // the sibling itself
        {data + "/../outside/secret.txt", data, false, false},
        {data + "/info/../../data2/b.htm", data, false, false},
        {data + "/info/../info/a.htm", data, true, true},
        {data + "/out/secret.txt", data, false, false}, // through a link to a folder outside
        {data + "/out/new.txt", data, false, false},    // not there yet, through the same link
        {data + "/s.txt", data, false, false},          // a link to a file outside
        {data + "/dangling", data, false, false},       // a link to nothing: made, it lands outside
        {data + "/dangling/x", data, false, false},
        {data + "/inward/a.htm", data, true, true},         // a link that stays inside
        {top + "/alias/info/a.htm", data, true, true},      // the folder reached through a link
        {data + "/info/a.htm", top + "/alias", true, true}, // the folder given as a link
        {top + "/outside/secret.txt", top + "/alias", false, false},
        {"/", "/", false, true},
        {data + "/info/a.htm", "/", true, true},
        {QString(), data, false, false},
        {data + "/info/a.htm", QString(), false, false},
        {data + QChar(0) + "/x", data, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LiesInFolder(c.path, c.folder), c.below)
            << c.path.toStdString() << " in " << c.folder.toStdString();
        EXPECT_EQ(LiesInFolder(c.path, c.folder, FolderItself::Included), c.withFolder)
            << c.path.toStdString() << " in " << c.folder.toStdString() << ", the folder included";
        EXPECT_EQ(InsideFolder(c.path, c.folder), c.below)
            << c.path.toStdString() << " in " << c.folder.toStdString();
    }
    // A relative path on this machine lies in the working folder, not below the folder asked about.
    EXPECT_FALSE(LiesInFolder(QStringLiteral("info/a.htm"), data, FolderItself::Included));
}

// A stored path is judged as LocalPath makes it: '\' is '/', a relative path lies below the folder and
// the letter case is matched, with or without the folder's final '/'.
TEST(Paths, InsideFolderTakesStoredPaths) {
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    Touch(data + QStringLiteral("/Info/A.htm"));
    Touch(dir.path() + QStringLiteral("/secret.txt"));
    struct Case {
        const char* path;
        bool inside;
    } cases[] = {
        {"info\\a.htm", true},
        {"INFO/A.HTM", true},
        {"info\\new.htm", true},
        {"..\\secret.txt", false},
        {"info\\..\\..\\secret.txt", false},
        {"info\\..\\info\\a.htm", true},
        {".", false},
        {"", false},
    };
    for (const QString& folder : {data, data + QLatin1Char('/'), data + QLatin1Char('\\')})
        for (const Case& c : cases)
            EXPECT_EQ(InsideFolder(QString::fromUtf8(c.path), folder), c.inside)
                << c.path << " in " << folder.toStdString();
    EXPECT_TRUE(InsideFolder(data + QStringLiteral("\\info\\a.htm"), data));
    EXPECT_TRUE(InsideFolder(QStringLiteral("."), data, FolderItself::Included));
}

// The one test of a name that comes from outside: feed file names and archive member paths.
TEST(Paths, SafeRelativeNameTable) {
    struct Case {
        QString name;
        bool safe;
    } cases[] = {
        {"a.gif", true},
        {"sub\\b.png", true},
        {"sub/b.png", true},
        {"a..b.png", true},
        {"stati\\win.htm", true},
        {"a//b.htm", true},
        {"./a.htm", true},
        {"..a/b", true},
        {QString::fromUtf8("статьи/новая статья.htm"), true},
        {"", false},
        {"   ", false},
        {"/", false},
        {"/abs.gif", false},
        {"\\abs.gif", false},
        {"  /abs.gif", false},
        {"..", false},
        {"..\\up.gif", false},
        {"../evil.txt", false},
        {"a/../b", false},
        {"sub/../../evil2.txt", false},
        {"a/ .. /b", false},
        {"a/..", false},
        {"C:x.gif", false},
        {"c:\\w\\x.gif", false},
        {"C:\\evil3.txt", false},
        {"a/b:stream", false},
        {"a\nb", false},
        {"a\tb", false},
        {QStringLiteral("a") + QChar(0) + "b", false},
        {QStringLiteral("a") + QChar(0x7F), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeRelativeName(c.name), c.safe) << c.name.toStdString();
}
