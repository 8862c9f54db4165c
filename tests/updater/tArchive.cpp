#include "support/TarWriter.h"
#include "updater/uArchive.h"
#include "updater/uArchiveListing.h"
#include "updater/uArchiveStaging.h"
#include "updater/uArchiveWorker.h"
#include "updater/uArchiver.h"
#include "updater/uRawTree.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The system's archiver, as the tests make their archives with it.
QString SystemArchiver() {
    return FindArchiver({}).path;
}

// Packs files (relative name, content) into archive with the real archiver; names in executable get
// their execute bits first. Extra switches (a format, a method) come before the archive's name.
void Pack(const QString& archive, const QList<QPair<QString, QByteArray>>& files,
          const QStringList& executable = {}, const QStringList& switches = {}) {
    QTemporaryDir src;
    for (const auto& [path, bytes] : files) {
        WriteFile(src.filePath(path), bytes);
        if (executable.contains(path))
            QFile::setPermissions(src.filePath(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ExeGroup | QFile::ExeOther);
    }
    QProcess p;
    p.setWorkingDirectory(src.path());
    p.start(SystemArchiver(), QStringList{QStringLiteral("a"), QStringLiteral("-bso0")} + switches +
                                  QStringList{archive, QStringLiteral(".")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// PATH with a folder in front of it, for as long as the object lives.
class PathInFront {
public:
    explicit PathInFront(const QString& folder) : old_(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(folder) + ':' + old_);
    }
    ~PathInFront() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

// A program folder with its info/ folder, and an unpacker over it that records its log.
struct UnpackFixture {
    QTemporaryDir dir;
    QString folder = dir.path() + QLatin1Char('/');
    QStringList windowLog;
    QStringList diagnostic;
    std::unique_ptr<ArchiveUnpacker> unpacker;

    explicit UnpackFixture(const QString& archiver = QString(), ArchiveLimits limits = {},
                           int watchMs = 200) {
        QDir().mkpath(folder + QStringLiteral("info"));
        Open(archiver, limits, watchMs);
    }
    // A new unpacker over the folder, as a start of the program makes it.
    void Open(const QString& archiver = QString(), ArchiveLimits limits = {}, int watchMs = 200) {
        ArchiveUnpacker::Options options;
        options.programFolder = folder;
        options.archiver = archiver;
        options.timeoutMs = 60000;
        options.limits = limits;
        options.watchMs = watchMs;
        unpacker = std::make_unique<ArchiveUnpacker>(
            options, [this](const QString& l) { windowLog << l; },
            [this](const QString& l) { diagnostic << l; });
    }
    QString Info(const QString& relative) const { return folder + QStringLiteral("info/") + relative; }
    // Unpacks the archives in order and returns each one's outcome.
    QList<bool> Unpack(const QStringList& names) {
        QSignalSpy spy(unpacker.get(), &ArchiveUnpacker::Unpacked);
        for (const QString& name : names)
            unpacker->Unpack(Info(name));
        for (int i = 0; i < 600 && spy.size() < names.size(); ++i)
            spy.wait(100);
        QList<bool> ok;
        for (int i = 0; i < spy.size(); ++i) {
            EXPECT_EQ(spy.at(i).at(0).toString(), Info(names.value(i)));
            ok << spy.at(i).at(1).toBool();
        }
        return ok;
    }
    // Every entry below the program folder, links included, relative to it.
    QStringList Tree() const {
        QStringList all;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(folder).relativeFilePath(it.next());
        all.sort();
        return all;
    }
    // The files below info/ that anyone may execute.
    QStringList Executables() const {
        QStringList found;
        QDirIterator it(Info(QString()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (it.nextFileInfo().permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther))
                found << it.fileInfo().fileName();
        return found;
    }
    void Make7z(const QString& name, const QList<QPair<QString, QByteArray>>& files) {
        Pack(Info(name), files);
    }
};

TEST(Archive, UnpacksIntoInfoOverwritingAndLeavesNoStaging) {
    ASSERT_FALSE(SystemArchiver().isEmpty()) << "7zz or 7z must be installed";
    UnpackFixture f;
    WriteFile(f.Info(QStringLiteral("a1.htm")), "old article");
    f.Make7z(QStringLiteral("upd1.7z"),
             {{QStringLiteral("a1.htm"), "new article"}, {QStringLiteral("stat/pic.gif"), "GIF89a"}});
    EXPECT_EQ(f.Unpack({QStringLiteral("upd1.7z")}), QList<bool>{true});
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("a1.htm"))), "new article");
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("stat/pic.gif"))), "GIF89a");
    EXPECT_EQ(f.Tree(),
              (QStringList{QStringLiteral("info"), QStringLiteral("info/a1.htm"), QStringLiteral("info/stat"),
                           QStringLiteral("info/stat/pic.gif"), QStringLiteral("info/upd1.7z")}));
    ASSERT_EQ(f.diagnostic.size(), 1) << "the extraction's command line";
    EXPECT_TRUE(f.diagnostic.last().startsWith(SystemArchiver()));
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
    tar.File((f.folder + QStringLiteral("abs.txt")).toUtf8(), "abs");
    tar.File("sub/../../evil2.txt", "evil2");
    tar.SymLink("link", "/etc");
    tar.File("link/passwd2", "p");
    tar.SymLink("rel", "../..");
    tar.HardLink("hard", "good/a.htm");
    tar.File("C:\\evil3.txt", "evil3");
    tar.File("\\evil4.txt", "evil4");
    WriteFile(f.Info(QStringLiteral("hostile.tar")), tar.Bytes());

    EXPECT_EQ(f.Unpack({QStringLiteral("hostile.tar")}), QList<bool>{true});
    EXPECT_EQ(f.Tree(), (QStringList{QStringLiteral("info"), QStringLiteral("info/good"),
                                     QStringLiteral("info/good/a.htm"), QStringLiteral("info/hostile.tar")}));
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("good/a.htm"))), "good");
    const QString log = f.windowLog.join(QLatin1Char('\n'));
    for (const QString& refused :
         {QStringLiteral("../evil.txt"), QStringLiteral("sub/../../evil2.txt"), QStringLiteral(": link"),
          QStringLiteral("link/passwd2"), QStringLiteral(": rel"), QStringLiteral(": hard"),
          QStringLiteral("abs.txt"), QStringLiteral("C:\\evil3.txt"), QStringLiteral("\\evil4.txt")})
        EXPECT_TRUE(log.contains(refused)) << refused.toStdString() << "\n" << log.toStdString();
    EXPECT_TRUE(log.startsWith(QStringLiteral("Файл архива hostile.tar отвергнут: "))) << log.toStdString();
}

// A member's path is a name from outside like a feed's file name: a drive or stream colon anywhere, a
// control character or a blank name is refused as "../" is; a page the program reads stays its own.
TEST(Archive, MemberPathsFollowTheNameRule) {
    for (const char* refused :
         {"a:b.htm", "stati/x:y.htm", "tab\there.htm", "   ", " .. /x.htm", "../x.htm", "C:\\x.htm",
          "\\x.htm", "index.htm", "Start.htm", "./index.htm", "dom//itemstat.htm", ".\\dom\\.\\dom.css"})
        EXPECT_TRUE(RefusedTarget(QString::fromUtf8(refused))) << refused;
    for (const char* taken : {"a.htm", "stati\\win.htm", "stati/index.htm", "a..b.htm"})
        EXPECT_FALSE(RefusedTarget(QString::fromUtf8(taken))) << taken;
}

TEST(Archive, FailuresAreLoggedAndTheQueueGoesOn) {
    UnpackFixture f;
    f.Make7z(QStringLiteral("a.7z"), {{QStringLiteral("a.htm"), "a"}});
    WriteFile(f.Info(QStringLiteral("broken.7z")), QByteArrayLiteral("7z\xBC\xAF\x27\x1C garbage"));
    f.Make7z(QStringLiteral("c.7z"), {{QStringLiteral("c.htm"), "c"}});
    EXPECT_EQ(f.Unpack({QStringLiteral("a.7z"), QStringLiteral("broken.7z"), QStringLiteral("c.7z")}),
              (QList<bool>{true, false, true}));
    EXPECT_EQ(f.windowLog, QStringList{QStringLiteral("Ошибка распаковки архива broken.7z.")});
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("a.htm"))), "a");
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("c.htm"))), "c");
}

TEST(Archive, AMissingArchiverIsLogged) {
    UnpackFixture f(QStringLiteral("/nonexistent/7zz"));
    WriteFile(f.Info(QStringLiteral("a.7z")), "whatever");
    EXPECT_EQ(f.Unpack({QStringLiteral("a.7z")}), QList<bool>{false});
    EXPECT_EQ(f.windowLog, QStringList{QStringLiteral(
                               "Не найден архиватор 7-Zip (7zz или 7z), архив a.7z не распакован.")});
}

// The size check on its own: each line the members' sizes, the archive's bytes and the free bytes, and
// whether the archive is refused.
TEST(Archive, SizeRefusalTable) {
    ArchiveLimits limits;
    limits.maxBytes = 1000;
    limits.diskReserveBytes = 100;
    limits.maxRatio = 10;
    limits.maxMembers = 5;
    const qint64 huge = std::numeric_limits<qint64>::max() / 2;
    struct Line {
        std::vector<qint64> sizes; // -1: not told
        qint64 packed;
        qint64 free;
        const char* refusal; // the start of the log line after "Архив a.7z отвергнут: "; empty: accepted
    } lines[] = {
        {{600, 400}, 100, 10000, ""},
        {{600, 401}, 200, 10000, "распакованный размер 1001 байт больше предела 1000 байт."},
        {{huge, huge, huge}, 1 << 30, -1, "распакованный размер 9223372036854775807 байт больше предела"},
        {{500}, 100, 600, ""},
        {{500}, 100, 599, "распакованный размер 500 байт, а на диске свободно 599 байт (запас 100 байт)."},
        {{500}, 100, -1, ""}, // the free space unknown
        {{1000}, 100, 10000, ""},
        {{1000}, 99, 10000, "распакованный размер 1000 байт в 10 раз больше сжатого 99 байт (предел 10)."},
        {{10}, 0, 10000, ""},
        {{11}, 0, 10000, "распакованный размер 11 байт в 11 раз больше сжатого 0 байт (предел 10)."},
        {{10, -1}, 100, 10000, "оглавление архива не называет размеры файлов."},
        {{1, 1, 1, 1}, 100, 10000, ""}, // with the folder, five members: the cap
        {{1, 1, 1, 1, 1}, 100, 10000, "в оглавлении 6 файлов и папок, больше предела 5."},
    };
    for (const Line& line : lines) {
        std::vector<ArchiveMember> members{{QStringLiteral("folder"), true, false, -1}};
        for (qint64 size : line.sizes)
            members.push_back({QStringLiteral("folder/f"), false, false, size});
        const QString refusal = SizeRefusal(QStringLiteral("a.7z"), members, line.packed, line.free, limits);
        const QString expected = QString::fromUtf8(line.refusal);
        if (expected.isEmpty())
            EXPECT_EQ(refusal, QString()) << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.startsWith(QStringLiteral("Архив a.7z отвергнут: ") + expected))
                << refusal.toStdString();
    }
}

// The limits come from the settings store; a missing or senseless value keeps its default.
TEST(Archive, LimitsAreSettings) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("Velomar.conf")), QSettings::IniFormat);
    settings.setValue(ArchiveLimits::MaxBytesKey(), 5000);
    settings.setValue(ArchiveLimits::DiskReserveKey(), QStringLiteral("много"));
    settings.setValue(ArchiveLimits::MaxRatioKey(), -3);
    settings.setValue(ArchiveLimits::MaxMembersKey(), 7);
    const ArchiveLimits read = ArchiveLimits::Read(settings);
    const ArchiveLimits defaults;
    EXPECT_EQ(read.maxBytes, 5000);
    EXPECT_EQ(read.maxMembers, 7);
    EXPECT_EQ(ArchiveLimits::MaxMembersKey(), QStringLiteral("Update/ArchiveMaxMembers"));
    EXPECT_EQ(defaults.maxMembers, 100000);
    EXPECT_EQ(read.diskReserveBytes, defaults.diskReserveBytes);
    EXPECT_EQ(read.maxRatio, defaults.maxRatio);
    EXPECT_EQ(defaults.maxBytes, qint64{1} << 30);
    EXPECT_EQ(defaults.diskReserveBytes, qint64{100} << 20);
    EXPECT_EQ(defaults.maxRatio, 200);
}

// A script that writes the canary when run.
QByteArray CanaryScript(const QString& canary) {
    return "#!/bin/sh\necho ran >> '" + QFile::encodeName(canary) + "'\nexit 0\n";
}

// The archiver is the system's: never one inside the program folder or the user's data folder, neither
// found first on the PATH nor reached there through a link, nor given explicitly.
TEST(Archive, NoArchiverFromTheFoldersUpdatesWrite) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program/"));
    const QString user = dir.filePath(QStringLiteral("user/"));
    const QString elsewhere = dir.filePath(QStringLiteral("bin/"));
    auto entry = [](const QString& folder) { return QDir::cleanPath(folder); }; // a PATH entry
    const QString canary = dir.filePath(QStringLiteral("canary"));
    for (const QString& planted : {program + QStringLiteral("info/7zz"), program + QStringLiteral("7z"),
                                   user + QStringLiteral("7zz")}) {
        WriteFile(planted, CanaryScript(canary));
        QFile::setPermissions(planted, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QDir().mkpath(elsewhere);
    QFile::link(program + QStringLiteral("info/7zz"), elsewhere + QStringLiteral("7zz"));
    const QString system = QFileInfo(SystemArchiver()).absolutePath();
    const QStringList refusedFolders{program, user};

    const ArchiverChoice choice =
        FindArchiver(refusedFolders, {program + QStringLiteral("info"), entry(program), entry(user),
                                      entry(elsewhere), system});
    EXPECT_EQ(choice.path, SystemArchiver());
    EXPECT_EQ(choice.refused, (QStringList{program + QStringLiteral("info/7zz"), user + QStringLiteral("7zz"),
                                           elsewhere + QStringLiteral("7zz")}));
    const ArchiverChoice only7z = FindArchiver(refusedFolders, {entry(program)});
    EXPECT_EQ(only7z.path, QString());
    EXPECT_EQ(only7z.refused, QStringList{program + QStringLiteral("7z")});
    EXPECT_EQ(FindArchiver(refusedFolders, {program + QStringLiteral("info"), QStringLiteral("info")}).path,
              QString())
        << "a relative PATH entry is never searched";
    EXPECT_TRUE(
        FindArchiver({}, {program + QStringLiteral("info")}).path.endsWith(QStringLiteral("info/7zz")))
        << "the lookup itself finds it; only the refusal keeps it out";

    // Given explicitly, a planted archiver is refused too.
    UnpackFixture f;
    const QString planted = f.Info(QStringLiteral("7zz"));
    WriteFile(planted, CanaryScript(canary));
    QFile::setPermissions(planted, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.Open(planted);
    WriteFile(f.Info(QStringLiteral("a.7z")), "whatever");
    EXPECT_EQ(f.Unpack({QStringLiteral("a.7z")}), QList<bool>{false});
    EXPECT_TRUE(f.diagnostic.contains(QStringLiteral("Архиватор отвергнут, он лежит в папке обновлений: ") +
                                      planted));
    EXPECT_FALSE(QFile::exists(canary));

    // The program's own lookup, with info/ first on the PATH and a 7zz and a 7z planted there: the system's
    // archiver unpacks, the planted ones never run.
    const QString planted7z = f.Info(QStringLiteral("7z"));
    WriteFile(planted7z, CanaryScript(canary));
    QFile::setPermissions(planted7z, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.Make7z(QStringLiteral("b.7z"), {{QStringLiteral("b.htm"), "b"}});
    const QString systemArchiver = SystemArchiver();
    const PathInFront path(f.Info(QString()));
    f.Open();
    f.diagnostic.clear();
    EXPECT_EQ(f.Unpack({QStringLiteral("b.7z")}), QList<bool>{true});
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("b.htm"))), "b");
    EXPECT_TRUE(f.diagnostic.contains(QStringLiteral("Архиватор отвергнут, он лежит в папке обновлений: ") +
                                      planted));
    EXPECT_TRUE(f.diagnostic.last().startsWith(systemArchiver)) << f.diagnostic.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(canary));
}

// A gzip stream of zeros whose trailer announces 1000 bytes: the listing tells 1000, extraction writes on.
QByteArray LyingGzip() {
    const QByteArray zeros(8 << 20, '\0');
    const QByteArray zlib = qCompress(zeros, 9);
    // qCompress: 4 bytes of length, the zlib header (2), raw deflate, Adler-32 (4).
    const QByteArray deflate = zlib.mid(6, zlib.size() - 10);
    quint32 crc = 0xFFFFFFFFu;
    for (char c : zeros) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    };
    const QByteArray header = QByteArrayLiteral("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03");
    const QByteArray member = header + deflate + le32(crc) + le32(static_cast<quint32>(zeros.size()));
    QByteArray stream;
    for (int i = 0; i < 64; ++i)
        stream += member;
    stream.chop(4);
    return stream + le32(1000);
}

// The table of archives. Each case is followed by a good archive, unpacked with the archiver the product
// looks up while info/ stands first on the PATH; every case ends with what info/ holds, no executable file
// there, and the canary outside the program folder untouched.
TEST(Archive, ArchiveTable) {
    using Files = QList<QPair<QString, QByteArray>>;
    const QByteArray script = "<the canary script>"; // stands for the script in the files below
    struct Case {
        const char* what;
        QString archive;        // packed from files by the real archiver, or written as raw
        Files files;            // relative name and content
        QStringList executable; // files packed with execute bits
        QByteArray raw;
        ArchiveLimits limits;
        QList<bool> ok;     // the archive's and the good one's after it
        QStringList landed; // what the archive leaves in info/
        QString logStart;   // the window log's first line starts so; empty: no line
    };
    const ArchiveLimits defaults;
    ArchiveLimits smallCap;
    smallCap.maxBytes = 64 << 10;
    ArchiveLimits fewMembers;
    fewMembers.maxMembers = 3;
    ArchiveLimits fullDisk;
    fullDisk.diskReserveBytes = qint64{1} << 62;
    QByteArray random(100 << 10, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    const QString s7zz = QStringLiteral("7zz"), s7z = QStringLiteral("7z"),
                  run = QStringLiteral("bin/run.sh");
    const std::vector<Case> cases{
        {"a member named 7zz",
         QStringLiteral("m7zz.7z"),
         {{s7zz, script}},
         {s7zz},
         {},
         defaults,
         {true, true},
         {s7zz},
         {}},
        {"a member named 7z",
         QStringLiteral("m7z.7z"),
         {{s7z, script}},
         {s7z},
         {},
         defaults,
         {true, true},
         {s7z},
         {}},
        {"a member with an execute bit",
         QStringLiteral("exe.7z"),
         {{run, script}},
         {run},
         {},
         defaults,
         {true, true},
         {QStringLiteral("bin"), run},
         {}},
        {"a bomb by ratio",
         QStringLiteral("ratio.7z"),
         {{QStringLiteral("zeros.htm"), QByteArray(20 << 20, '\0')}},
         {},
         {},
         defaults,
         {false, true},
         {},
         QStringLiteral("Архив ratio.7z отвергнут: распакованный размер 20971520 байт в ")},
        {"a bomb by total size",
         QStringLiteral("total.7z"),
         {{QStringLiteral("big.htm"), random}},
         {},
         {},
         smallCap,
         {false, true},
         {},
         QStringLiteral(
             "Архив total.7z отвергнут: распакованный размер 102400 байт больше предела 65536 байт.")},
        {"more than the disk holds",
         QStringLiteral("disk.7z"),
         {{QStringLiteral("a.htm"), "a"}},
         {},
         {},
         fullDisk,
         {false, false},
         {},
         QStringLiteral("Архив disk.7z отвергнут: распакованный размер 1 байт, а на диске свободно ")},
        {"more members than the cap",
         QStringLiteral("many.7z"),
         {{QStringLiteral("a.htm"), "a"},
          {QStringLiteral("b.htm"), "b"},
          {QStringLiteral("c.htm"), "c"},
          {QStringLiteral("d.htm"), "d"}},
         {},
         {},
         fewMembers,
         {false, true},
         {},
         QStringLiteral("Архив many.7z отвергнут: в оглавлении 4 файлов и папок, больше предела 3.")},
        {"a listing that understates",
         QStringLiteral("lie.gz"),
         {},
         {},
         LyingGzip(),
         defaults,
         {false, true},
         {},
         QStringLiteral(
             "Архив lie.gz отвергнут: распаковано больше 1000 байт, названных в оглавлении архива.")},
        {"a Windows name",
         QStringLiteral("win.zip"),
         {{QStringLiteral("stati\\win.htm"), "win"}},
         {},
         {},
         defaults,
         {true, true},
         {QStringLiteral("stati"), QStringLiteral("stati/win.htm")},
         {}},
        {"a Windows name climbing out",
         QStringLiteral("winup.zip"),
         {{QStringLiteral("..\\evil.htm"), "evil"}, {QStringLiteral("stati\\ok.htm"), "ok"}},
         {},
         {},
         defaults,
         {true, true},
         {QStringLiteral("stati"), QStringLiteral("stati/ok.htm")},
         QStringLiteral("Файл архива winup.zip отвергнут: ..\\evil.htm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir outside;
        const QString canary = outside.filePath(QStringLiteral("canary"));
        UnpackFixture f(QString(), c.limits, 20);
        if (c.files.isEmpty()) {
            WriteFile(f.Info(c.archive), c.raw);
        } else {
            Files files = c.files;
            for (auto& [name, bytes] : files)
                if (bytes == script)
                    bytes = CanaryScript(canary);
            Pack(f.Info(c.archive), files, c.executable);
        }
        f.Make7z(QStringLiteral("next.7z"), {{QStringLiteral("next.htm"), "next"}});
        const PathInFront path(f.Info(QString()));
        EXPECT_EQ(f.Unpack({c.archive, QStringLiteral("next.7z")}), c.ok);

        QStringList expected{QStringLiteral("info"), QStringLiteral("info/") + c.archive,
                             QStringLiteral("info/next.7z")};
        if (c.ok.value(1))
            expected << QStringLiteral("info/next.htm");
        for (const QString& landed : c.landed)
            expected << QStringLiteral("info/") + landed;
        expected.sort();
        EXPECT_EQ(f.Tree(), expected);
        EXPECT_EQ(f.Executables(), QStringList{});
        EXPECT_FALSE(QFile::exists(canary));
        if (c.logStart.isEmpty())
            EXPECT_EQ(f.windowLog, QStringList{});
        else
            EXPECT_TRUE(!f.windowLog.isEmpty() && f.windowLog.first().startsWith(c.logStart))
                << f.windowLog.join(QLatin1Char('\n')).toStdString();
    }
}

// The processes whose parent is pid, with their arguments.
QList<QPair<pid_t, QStringList>> ChildrenOf(pid_t pid) {
    QList<QPair<pid_t, QStringList>> children;
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : all) {
        bool number = false;
        const pid_t child = name.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks, so the fields are counted after ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != pid)
            continue;
        QFile cmdline(QStringLiteral("/proc/") + name + QStringLiteral("/cmdline"));
        QStringList arguments;
        if (cmdline.open(QIODevice::ReadOnly))
            for (const QByteArray& a : cmdline.readAll().split('\0'))
                arguments << QString::fromLocal8Bit(a);
        children.append({child, arguments});
    }
    return children;
}

// Whether the process has ended (gone, or a zombie waiting for its new parent).
bool Ended(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// An archive that replaces a.htm and holds text PPMd takes its time over, so that its extraction is still
// under way when a test stops it.
void PackSlow(const QString& archive) {
    QByteArray text(4 << 20, 'a');
    QRandomGenerator random(11);
    for (char& c : text)
        c = static_cast<char>('a' + random.bounded(16));
    Pack(archive, {{QStringLiteral("a.htm"), "new article"}, {QStringLiteral("big.htm"), text}}, {},
         {QStringLiteral("-m0=PPMd"), QStringLiteral("-mx1")});
}

// The program is killed while its archiver extracts: the archiver dies with it, and the next start
// removes the staging folder and leaves info/ as it was before the unpacking.
TEST(Archive, AKilledProgramLeavesNothingBehind) {
    UnpackFixture f;
    WriteFile(f.Info(QStringLiteral("a.htm")), "old article");
    PackSlow(f.Info(QStringLiteral("big.7z")));
    const QStringList before = f.Tree();
    f.unpacker.reset();

    QProcess child;
    child.start(QStringLiteral(UPDATER_UNPACK_CHILD), {f.folder, f.Info(QStringLiteral("big.7z"))});
    ASSERT_TRUE(child.waitForStarted(10000));
    const pid_t childPid = static_cast<pid_t>(child.processId());
    // The archiver extracting, caught and held still so that the kill lands in the middle of it.
    pid_t archiver = 0;
    QElapsedTimer clock;
    clock.start();
    while (archiver == 0 && clock.elapsed() < 60000 && child.state() == QProcess::Running) {
        for (const auto& [pid, arguments] : ChildrenOf(childPid))
            if (arguments.value(1) == QStringLiteral("x")) {
                ::kill(pid, SIGSTOP);
                archiver = pid;
            }
        if (archiver == 0)
            QThread::msleep(1);
    }
    ASSERT_NE(archiver, 0) << "the archiver was not seen extracting: "
                           << child.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo(SystemArchiver()).fileName() ==
                QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(archiver))).fileName());
    EXPECT_EQ(
        QDir(f.Info(QString())).entryList({QStringLiteral(".unpack-*")}, QDir::Dirs | QDir::Hidden).size(),
        1);

    ::kill(childPid, SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    clock.restart();
    while (!Ended(archiver) && clock.elapsed() < 10000)
        QThread::msleep(10);
    const bool archiverEnded = Ended(archiver);
    if (!archiverEnded)
        ::kill(archiver, SIGKILL); // not left running after a failure
    EXPECT_TRUE(archiverEnded) << "the archiver outlived the killed program";
    EXPECT_NE(f.Tree(), before) << "the staging folder is still there before the next start";

    // The next start.
    f.Open();
    EXPECT_EQ(f.Tree(), before);
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("a.htm"))), "old article");
}

// The program is killed among the moves into info/: the next start makes the moves it had written
// down and not made, so the archive lands whole; the written-down moves are checked again, since the
// staging folder lies in info/ (nothing is made through a link out of info/ either).
TEST(Archive, MovesCutShortByAKillAreMadeAtTheNextStart) {
    UnpackFixture f;
    f.unpacker.reset();
    const QString staging = f.Info(QStringLiteral(".unpack-Kill01"));
    const QString out = staging + QStringLiteral("/out/");
    WriteFile(f.Info(QStringLiteral("a.htm")), "new a"); // moved before the kill
    WriteFile(out + QStringLiteral("b.htm"), "new b");
    WriteFile(out + QStringLiteral("stati\\win.htm"), "win");
    WriteFile(out + QStringLiteral("c.htm"), "climbs out");
    WriteFile(f.folder + QStringLiteral("outside.txt"), "canary");
    ASSERT_TRUE(QFile::link(f.folder + QStringLiteral("outside.txt"), out + QStringLiteral("link.htm")));
    WriteFile(out + QStringLiteral("d.htm"), "through a link");
    ASSERT_TRUE(QDir().mkpath(f.folder + QStringLiteral("outside")));
    ASSERT_TRUE(QFile::link(f.folder + QStringLiteral("outside"), f.Info(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(WriteMoves(staging, {{QStringLiteral("a.htm"), QStringLiteral("a.htm")},
                                     {QStringLiteral("b.htm"), QStringLiteral("b.htm")},
                                     {QStringLiteral("stati\\win.htm"), QStringLiteral("stati/win.htm")},
                                     {QStringLiteral("c.htm"), QStringLiteral("../c.htm")},
                                     {QStringLiteral("link.htm"), QStringLiteral("link.htm")},
                                     {QStringLiteral("../../outside.txt"), QStringLiteral("moved.txt")},
                                     {QStringLiteral("d.htm"), QStringLiteral("elsewhere/new/d.htm")}}));

    f.Open(); // the next start
    EXPECT_EQ(f.Tree(), (QStringList{QStringLiteral("info"), QStringLiteral("info/a.htm"),
                                     QStringLiteral("info/b.htm"), QStringLiteral("info/elsewhere"),
                                     QStringLiteral("info/stati"), QStringLiteral("info/stati/win.htm"),
                                     QStringLiteral("outside"), QStringLiteral("outside.txt")}));
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("a.htm"))), "new a");
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("b.htm"))), "new b");
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("stati/win.htm"))), "win");
    EXPECT_EQ(ReadFile(f.folder + QStringLiteral("outside.txt")), "canary");
}

// A staging folder that a running unpacking holds is left alone at another start.
TEST(Archive, AStagingFolderInUseIsKept) {
    UnpackFixture f;
    const StagingFolder inUse(f.Info(QString()));
    ASSERT_TRUE(inUse.IsValid());
    EXPECT_EQ(RemoveLeftStaging(f.Info(QString())), 0);
    EXPECT_TRUE(QFileInfo::exists(inUse.Output()));
}

// Stop ends the archiver at once, removes the staging folder and drops the queue; no member is moved
// and no end is reported.
TEST(Archive, StopLeavesInfoAsItWas) {
    UnpackFixture f;
    WriteFile(f.Info(QStringLiteral("a.htm")), "old article");
    PackSlow(f.Info(QStringLiteral("big.7z")));
    f.Make7z(QStringLiteral("next.7z"), {{QStringLiteral("next.htm"), "next"}});
    const QStringList before = f.Tree();
    QSignalSpy spy(f.unpacker.get(), &ArchiveUnpacker::Unpacked);
    f.unpacker->Unpack(f.Info(QStringLiteral("big.7z")));
    f.unpacker->Unpack(f.Info(QStringLiteral("next.7z")));
    // Until the staging folder appears: the extraction has started.
    for (int i = 0; i < 600 && f.Tree() == before; ++i)
        QTest::qWait(10);
    ASSERT_NE(f.Tree(), before);
    f.unpacker->Stop();
    EXPECT_TRUE(f.unpacker->Idle());
    EXPECT_EQ(f.Tree(), before);
    QTest::qWait(300);
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(f.Tree(), before);
}

// The staging folders in info/.
QStringList StagingFolders(const UnpackFixture& f) {
    return QDir(f.Info(QString())).entryList({QStringLiteral(".unpack-*")}, QDir::Dirs | QDir::Hidden);
}

// Members whose names are not valid UTF-8 are refused; their staging folder goes whole all the same.
TEST(Archive, NamesThatAreNotUtf8LeaveNoStagingFolder) {
    UnpackFixture f;
    TarWriter tar;
    tar.File("good.htm", "good");
    tar.File("bad\xff\xfe.htm", "bad");
    tar.File("dir\xc3\x28/inner.htm", "bad folder");
    WriteFile(f.Info(QStringLiteral("raw.tar")), tar.Bytes());
    EXPECT_EQ(f.Unpack({QStringLiteral("raw.tar")}), QList<bool>{true});
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("good.htm"))), "good");
    EXPECT_EQ(StagingFolders(f), QStringList{});
    EXPECT_EQ(f.windowLog.size(), 2) << f.windowLog.join(u'\n').toStdString();
    for (const QString& line : f.windowLog)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Файл архива raw.tar отвергнут: "))) << line.toStdString();
}

// A staging folder left by a killed program goes at the next start, names of any bytes included.
TEST(Archive, LeftStagingWithRawNamesIsRemoved) {
    UnpackFixture f;
    f.unpacker.reset();
    const QByteArray staging = QFile::encodeName(f.Info(QStringLiteral(".unpack-Raw001")));
    ASSERT_EQ(::mkdir(staging.constData(), 0700), 0);
    ASSERT_EQ(::mkdir((staging + "/out").constData(), 0700), 0);
    ASSERT_EQ(::mkdir((staging + "/out/\xff\xfe").constData(), 0700), 0);
    for (const QByteArray& name : {QByteArray("/out/\xff\xfe/\x80.htm"), QByteArray("/out/a\xc3\x28.htm")}) {
        const int fd = ::open((staging + name).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }
    ASSERT_EQ(::symlink("/etc", (staging + "/out/\xfflink").constData()), 0);
    f.Open(); // the next start
    EXPECT_EQ(StagingFolders(f), QStringList{});
    EXPECT_EQ(f.Tree(), QStringList{QStringLiteral("info")});
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/etc/passwd")));
}

// The folders a move needs are made only when it is made, after the moves are written down; a move that
// does not land at the next start takes the folders made for it away.
TEST(Archive, FoldersAreMadeOnlyForMovesThatLand) {
    UnpackFixture f;
    f.unpacker.reset();
    const QString staging = f.Info(QStringLiteral(".unpack-Made01"));
    const QString out = staging + QStringLiteral("/out/");
    WriteFile(out + QStringLiteral("x.htm"), "x");
    WriteFile(f.Info(QStringLiteral("kept/y.htm")), "y");
    StagedMoves moves(staging, QDir::cleanPath(f.Info(QString())));
    StagedMove move{QStringLiteral("x.htm"), QStringLiteral("kept/new/deeper/x.htm")};
    const StagedMoves::Verdict verdict = moves.Check(move);
    ASSERT_TRUE(verdict.ok);
    EXPECT_EQ(verdict.made, QStringLiteral("kept/new"));
    EXPECT_EQ(verdict.bytes, 1);
    move.made = verdict.made;
    EXPECT_FALSE(QFileInfo::exists(f.Info(QStringLiteral("kept/new")))) << "checked, nothing made";

    // Killed after the folders of a move were made and before it landed; the staged file is a link by the
    // next start, so the move is refused then, and the folders made for it go.
    ASSERT_TRUE(WriteMoves(staging, {move}));
    ASSERT_TRUE(QDir().mkpath(f.Info(QStringLiteral("kept/new/deeper"))));
    QFile::remove(out + QStringLiteral("x.htm"));
    ASSERT_TRUE(QFile::link(f.folder + QStringLiteral("elsewhere"), out + QStringLiteral("x.htm")));
    f.Open(); // the next start
    EXPECT_EQ(f.Tree(), (QStringList{QStringLiteral("info"), QStringLiteral("info/kept"),
                                     QStringLiteral("info/kept/y.htm")}));
}

// Many refused members are named up to a cap and then counted: the log stays readable.
TEST(Archive, ManyRefusedMembersAreCounted) {
    UnpackFixture f;
    TarWriter tar;
    for (int i = 0; i < ArchiveUnpacker::kNamedRefusals + 5; ++i)
        tar.SymLink("link" + QByteArray::number(i), "/etc");
    tar.File("good.htm", "good");
    WriteFile(f.Info(QStringLiteral("links.tar")), tar.Bytes());
    EXPECT_EQ(f.Unpack({QStringLiteral("links.tar")}), QList<bool>{true});
    ASSERT_EQ(f.windowLog.size(), ArchiveUnpacker::kNamedRefusals + 1);
    EXPECT_EQ(f.windowLog.last(), QStringLiteral("Отвергнуто ещё файлов архива links.tar: 5."));
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("good.htm"))), "good");
}

// Stop at any step of an archive of many members: the archive is in info/ whole or not at all, and no
// staging folder stays.
TEST(Archive, StopAtAnyStepLandsWholeOrNothing) {
    UnpackFixture f;
    QList<QPair<QString, QByteArray>> files;
    for (int i = 0; i < 3000; ++i)
        files.append({QStringLiteral("m/%1/f%2.htm").arg(i % 30).arg(i), QByteArray::number(i)});
    f.Make7z(QStringLiteral("many.7z"), files);
    for (int waitMs : {0, 5, 20, 60, 150, 300, 600, 1200}) {
        SCOPED_TRACE(waitMs);
        RemoveTree(f.Info(QStringLiteral("m")));
        QSignalSpy spy(f.unpacker.get(), &ArchiveUnpacker::Unpacked);
        f.unpacker->Unpack(f.Info(QStringLiteral("many.7z")));
        QTest::qWait(waitMs);
        f.unpacker->Stop();
        EXPECT_TRUE(f.unpacker->Idle());
        EXPECT_EQ(StagingFolders(f), QStringList{});
        int landed = 0;
        QDirIterator it(f.Info(QStringLiteral("m")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++landed;
        }
        EXPECT_TRUE(landed == 0 || landed == 3000) << landed;
        EXPECT_TRUE(spy.isEmpty() || waitMs > 0);
    }
}

// The worker runs its work away from the owner's thread and hands the end back on it; Cancel waits for
// the work and drops its end.
TEST(Archive, WorkerRunsOffTheOwnersThread) {
    ArchiveWorker worker;
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    QList<int> order;
    worker.Run([&](const std::atomic<bool>&) { workThread = QThread::currentThread(); },
               [&] {
                   doneThread = QThread::currentThread();
                   order << 1;
               });
    worker.Run([](const std::atomic<bool>&) {}, [&] { order << 2; });
    for (int i = 0; i < 100 && worker.Busy(); ++i)
        QTest::qWait(10);
    EXPECT_NE(workThread, nullptr);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
    EXPECT_EQ(order, (QList<int>{1, 2}));

    std::atomic<bool> sawCancel{false};
    bool doneAfterCancel = false;
    worker.Run(
        [&](const std::atomic<bool>& cancelled) {
            while (!cancelled)
                QThread::msleep(1);
            sawCancel = true;
        },
        [&] { doneAfterCancel = true; });
    worker.Cancel();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(worker.Busy());
    QTest::qWait(50);
    EXPECT_FALSE(doneAfterCancel);
}

// The members of a large archive move while the owner's event loop goes on: it sees the moves written down
// before the archive's end is told (done all at once on the owner's thread, it never could).
TEST(Archive, TheEventLoopRunsWhileMembersMove) {
    UnpackFixture f;
    TarWriter tar;
    constexpr int kMembers = 20000;
    for (int i = 0; i < kMembers; ++i)
        tar.File(QStringLiteral("many/d%1/a%2.htm").arg(i % 50).arg(i).toUtf8(), "a");
    WriteFile(f.Info(QStringLiteral("many.tar")), tar.Bytes());
    bool sawMoves = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const QString& staging : StagingFolders(f))
            sawMoves = sawMoves || QFileInfo::exists(f.Info(staging + QStringLiteral("/moves")));
    });
    poll.start();
    EXPECT_EQ(f.Unpack({QStringLiteral("many.tar")}), QList<bool>{true});
    poll.stop();
    EXPECT_TRUE(sawMoves);
    int landed = 0;
    for (QDirIterator it(f.Info(QStringLiteral("many")), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++landed;
    EXPECT_EQ(landed, kMembers);
    EXPECT_EQ(StagingFolders(f), QStringList{});
}

} // namespace

// An archive lands in info/, where the program's frames and templates lie: a member named like one of
// them (in any spelling) is refused like a climbing one, and the program's page stays as it was.
TEST(Archive, MembersNamedLikeTheProgramsOwnPagesAreRefused) {
    UnpackFixture f;
    WriteFile(f.Info(QStringLiteral("index.htm")), "frame");
    WriteFile(f.Info(QStringLiteral("dom/itemstat.htm")), "article frame");
    TarWriter tar;
    tar.File("index.htm", "<script>");
    tar.File("START.HTM", "<script>");
    tar.File("dom\\itemstat.htm", "<script>");
    tar.File("stati/ok.htm", "article");
    WriteFile(f.Info(QStringLiteral("pages.tar")), tar.Bytes());

    EXPECT_EQ(f.Unpack({QStringLiteral("pages.tar")}), QList<bool>{true});
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("index.htm"))), "frame");
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("dom/itemstat.htm"))), "article frame");
    EXPECT_FALSE(QFileInfo::exists(f.Info(QStringLiteral("START.HTM"))));
    EXPECT_EQ(ReadFile(f.Info(QStringLiteral("stati/ok.htm"))), "article");
    const QString log = f.windowLog.join(QLatin1Char('\n'));
    for (const char* refused : {"index.htm", "START.HTM", "dom\\itemstat.htm"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(refused))) << refused << "\n" << log.toStdString();
}
