/*
 * Tests ArchiveUnpacker and FindArchiver on a temporary program folder whose info/ folder receives
 * both the archives and their contents. Archives come either from the installed 7-Zip, run by
 * Make7z, or from TarWriter, which builds tar bytes header by header so that escaping paths,
 * absolute names and links can be fed to the unpacker. UnpackFixture queues archives, waits for
 * one Unpacked signal per archive and records the window log and the diagnostic log separately.
 * The tests then compare the whole folder tree, file contents and log lines.
 */
#include "updater/uArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates any missing parent folders first; a failed open fails the test through ASSERT_TRUE,
// which returns only from this helper.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as the marker text, so a content comparison fails showing
    // that marker rather than an empty value.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A tar archive written member by member, so that members no archiver would write can be made.
class TarWriter {
public:
    // Type flags follow the ustar header: 0 a regular file, 1 a hard link, 2 a symbolic link;
    // links carry no data and put their target in the link-name field.
    void File(const QByteArray& name, const QByteArray& data) { Member(name, '0', data, {}); }
    void SymLink(const QByteArray& name, const QByteArray& target) { Member(name, '2', {}, target); }
    void HardLink(const QByteArray& name, const QByteArray& target) { Member(name, '1', {}, target); }
    // Two zero blocks of 512 bytes mark the end of the archive.
    QByteArray Bytes() const { return bytes_ + QByteArray(1024, '\0'); }

private:
    // Overwrites value.size() bytes in place, so the header keeps its 512 bytes.
    static void Put(QByteArray& header, int at, const QByteArray& value) {
        header.replace(at, value.size(), value);
    }
    // Zero-pads to width - 1 octal digits and ends with a NUL: Octal(0644, 8) gives 0000644 plus a
    // NUL, and Octal(5, 12) gives 00000000005 plus a NUL.
    static QByteArray Octal(qint64 value, int width) {
        return QByteArray::number(value, 8).rightJustified(width - 1, '0') + '\0';
    }
    void Member(const QByteArray& name, char type, const QByteArray& data, const QByteArray& link) {
        // Fields sit at their ustar offsets: name 0, mode 100, owner 108, group 116, size 124,
        // time 136, checksum 148, type 156, link name 157, magic 257 and version 263.
        QByteArray header(512, '\0');
        Put(header, 0, name);
        Put(header, 100, Octal(0644, 8));
        Put(header, 108, Octal(0, 8));
        Put(header, 116, Octal(0, 8));
        Put(header, 124, Octal(data.size(), 12));
        Put(header, 136, Octal(0, 12));
        // The checksum is summed while its own field holds eight spaces, as the format requires,
        // and is written afterwards.
        Put(header, 148, QByteArray(8, ' '));
        header[156] = type;
        Put(header, 157, link);
        Put(header, 257, QByteArray("ustar\0", 6));
        Put(header, 263, "00");
        // Bytes are summed as unsigned, then stored as six octal digits followed by a NUL and a
        // space.
        int sum = 0;
        for (char c : header)
            sum += static_cast<unsigned char>(c);
        Put(header, 148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
        bytes_ += header + data;
        // Data is padded with zeros to a whole 512-byte block; four bytes of data get 508 bytes of
        // padding.
        if (data.size() % 512)
            bytes_ += QByteArray(512 - data.size() % 512, '\0');
    }
    QByteArray bytes_;
};

// A program folder with its info/ folder, and an unpacker over it that records its log.
struct UnpackFixture {
    // Declared before folder so that the temporary path exists when folder is initialised from it.
    QTemporaryDir dir;
    QString folder = dir.path() + QLatin1Char('/');
    QStringList windowLog;
    QStringList diagnostic;
    // Created last; its two callbacks capture this and append to windowLog and diagnostic
    // respectively.
    std::unique_ptr<ArchiveUnpacker> unpacker;

    explicit UnpackFixture(const QString& archiver = QString()) {
        // info/ must exist before archives are written into it or unpacked there.
        QDir().mkpath(folder + QStringLiteral("info"));
        unpacker = std::make_unique<ArchiveUnpacker>(
            ArchiveUnpacker::Options{folder, archiver, 60000}, [this](const QString& l) { windowLog << l; },
            [this](const QString& l) { diagnostic << l; });
    }
    QString Info(const QString& relative) const { return folder + QStringLiteral("info/") + relative; }
    // Unpacks the archives in order and returns each one's outcome.
    QList<bool> Unpack(const QStringList& names) {
        // The spy is attached before the archives are queued, so no Unpacked signal can be missed.
        QSignalSpy spy(unpacker.get(), &ArchiveUnpacker::Unpacked);
        for (const QString& name : names)
            unpacker->Unpack(Info(name));
        // Waits at most 300 rounds of 100 ms (30 seconds), stopping once there is one signal per
        // archive; after a timeout fewer outcomes come back and the test's list comparison fails.
        for (int i = 0; i < 300 && spy.size() < names.size(); ++i)
            spy.wait(100);
        QList<bool> ok;
        for (int i = 0; i < spy.size(); ++i) {
            // Signals are expected in queue order: the i-th carries the i-th archive's path, and
            // its second argument is that archive's outcome.
            EXPECT_EQ(spy.at(i).at(0).toString(), Info(names.value(i)));
            ok << spy.at(i).at(1).toBool();
        }
        return ok;
    }
    // Every entry below the program folder, links included, relative to it.
    QStringList Tree() const {
        QStringList all;
        // Hidden and system entries are listed too, and symbolic links appear as entries without
        // being followed, so a planted link is seen but not walked into.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(folder).relativeFilePath(it.next());
        // Sorted so comparisons do not depend on the order in which the file system lists entries.
        all.sort();
        return all;
    }
    // Packs files (relative name, content) into info/name with the real archiver.
    void Make7z(const QString& name, const QList<QPair<QString, QByteArray>>& files) {
        QTemporaryDir src;
        for (const auto& [path, bytes] : files)
            WriteFile(src.filePath(path), bytes);
        QProcess p;
        // Run from the source folder with . as the input, so members are stored with names
        // relative to it, such as stat/pic.gif.
        p.setWorkingDirectory(src.path());
        p.start(FindArchiver(QString()),
                {QStringLiteral("a"), QStringLiteral("-bso0"), Info(name), QStringLiteral(".")});
        // A timeout or a non-zero exit code fails the test before the archive is used.
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0);
    }
};

TEST(Archive, UnpacksIntoInfoOverwritingAndLeavesNoStaging) {
    // Stops early when no archiver is found, since Make7z needs one.
    ASSERT_FALSE(FindArchiver(QString()).isEmpty()) << "7zz or 7z must be installed";
    UnpackFixture f;
    WriteFile(f.Info(QStringLiteral("a1.htm")), "old article");
    f.Make7z(QStringLiteral("upd1.7z"),
             {{QStringLiteral("a1.htm"), "new article"}, {QStringLiteral("stat/pic.gif"), "GIF89a"}});
    EXPECT_EQ(f.Unpack({QStringLiteral("upd1.7z")}), QList<bool>{true});
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("a1.htm"))), "new article");
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("stat/pic.gif"))), "GIF89a");
    // The exact tree shows the old file overwritten, the new subfolder created, the archive itself
    // kept and no other folder left behind by the extraction.
    EXPECT_EQ(f.Tree(),
              (QStringList{QStringLiteral("info"), QStringLiteral("info/a1.htm"), QStringLiteral("info/stat"),
                           QStringLiteral("info/stat/pic.gif"), QStringLiteral("info/upd1.7z")}));
    // Exactly one diagnostic line, holding the extraction command with x -y, the archive path and
    // an -o output switch.
    ASSERT_EQ(f.diagnostic.size(), 1) << "the extraction's command line";
    EXPECT_TRUE(f.diagnostic.last().contains(QStringLiteral("x -y ") + f.Info(QStringLiteral("upd1.7z")) +
                                             QStringLiteral(" -o")));
    EXPECT_TRUE(f.windowLog.isEmpty()) << f.windowLog.join(QLatin1Char('\n')).toStdString();
}

// Members that would land outside info/, or links, are refused and named in the log; the rest of
// the archive is unpacked.
TEST(Archive, HostileMembersAreRefusedAndTheRestUnpacked) {
    UnpackFixture f;
    TarWriter tar;
    tar.File("good/a.htm", "good");
    tar.File("../evil.txt", "evil");
    // An absolute name pointing into the program folder itself, outside info/.
    tar.File((f.folder + QStringLiteral("abs.txt")).toUtf8(), "abs");
    tar.File("sub/../../evil2.txt", "evil2");
    // The link points outside the tree, and link/passwd2 would be written through it if the link
    // were made.
    tar.SymLink("link", "/etc");
    tar.File("link/passwd2", "p");
    tar.SymLink("rel", "../..");
    // A hard link whose target lies inside info/ is still expected to be refused.
    tar.HardLink("hard", "good/a.htm");
    tar.File("C:\\evil3.txt", "evil3");
    WriteFile(f.Info(QStringLiteral("hostile.tar")), tar.Bytes());

    // The outcome is true although members were refused: refusals do not fail the archive.
    EXPECT_EQ(f.Unpack({QStringLiteral("hostile.tar")}), QList<bool>{true});
    // Only the harmless member lands; none of the dot-dot, absolute, drive-prefixed or link
    // members appear anywhere below the program folder.
    EXPECT_EQ(f.Tree(), (QStringList{QStringLiteral("info"), QStringLiteral("info/good"),
                                     QStringLiteral("info/good/a.htm"), QStringLiteral("info/hostile.tar")}));
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("good/a.htm"))), "good");
    const QString log = f.windowLog.join(QLatin1Char('\n'));
    // The colon in ": link" and ": rel" tells the refusal of the link itself apart from the line
    // naming link/passwd2.
    for (const QString& refused :
         {QStringLiteral("../evil.txt"), QStringLiteral("sub/../../evil2.txt"), QStringLiteral(": link"),
          QStringLiteral("link/passwd2"), QStringLiteral(": rel"), QStringLiteral(": hard"),
          QStringLiteral("abs.txt")})
        EXPECT_TRUE(log.contains(refused)) << refused.toStdString() << "\n" << log.toStdString();
    // The window log opens with a refusal line naming hostile.tar.
    EXPECT_TRUE(log.startsWith(QStringLiteral("Файл архива hostile.tar отвергнут: "))) << log.toStdString();
}

TEST(Archive, FailuresAreLoggedAndTheQueueGoesOn) {
    UnpackFixture f;
    f.Make7z(QStringLiteral("a.7z"), {{QStringLiteral("a.htm"), "a"}});
    // A short file that the archiver cannot unpack, placed between two good archives.
    WriteFile(f.Info(QStringLiteral("broken.7z")), QByteArray("7z\xBC\xAF\x27\x1C garbage", 16));
    f.Make7z(QStringLiteral("c.7z"), {{QStringLiteral("c.htm"), "c"}});
    // The middle archive's failure does not stop the queue: the third is still unpacked, and only
    // one line reaches the window log.
    EXPECT_EQ(f.Unpack({QStringLiteral("a.7z"), QStringLiteral("broken.7z"), QStringLiteral("c.7z")}),
              (QList<bool>{true, false, true}));
    EXPECT_EQ(f.windowLog, QStringList{QStringLiteral("Ошибка распаковки архива broken.7z.")});
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("a.htm"))), "a");
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("c.htm"))), "c");
}

TEST(Archive, AMissingArchiverIsLogged) {
    // A path to an archiver that does not exist; the unpack fails and the window log says why.
    UnpackFixture f(QStringLiteral("/nonexistent/7zz"));
    WriteFile(f.Info(QStringLiteral("a.7z")), "whatever");
    EXPECT_EQ(f.Unpack({QStringLiteral("a.7z")}), QList<bool>{false});
    EXPECT_EQ(f.windowLog, QStringList{QStringLiteral(
                               "Не найден архиватор 7-Zip (7zz или 7z), архив a.7z не распакован.")});
}

TEST(Archive, TheProgramFoldersOwnArchiverComesFirst) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Without info/7z in the folder an archiver is still found elsewhere, here on the PATH.
    EXPECT_NE(FindArchiver(folder), QString()) << "from the PATH";
    WriteFile(folder + QStringLiteral("info/7z"), "#!/bin/sh\n");
    // The script placed in info/ is made executable by its owner; with it there, FindArchiver
    // returns its path ahead of the one on the PATH.
    QFile::setPermissions(folder + QStringLiteral("info/7z"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(FindArchiver(folder), folder + QStringLiteral("info/7z"));
}

} // namespace
