/*
 * Checks that a catalogue search answered through a document index returns the same result page as
 * a search that reads every file, and that once the index is current it reads no files. The test
 * class holds two searches over the same context. `scan` has no index and serves as the reference.
 * `indexed` is bound to a `DocumentIndex` kept in a temporary cache folder, and its read callback
 * counts into `reads`. Each test writes files with rising modification times and adds tree rows
 * and organisations, then builds the index and compares pages kind by kind. The cases cover a
 * fixed corpus, files changed between searches, searches during a build or after the index file is
 * deleted or damaged, and random corpora.
 */
#include "PagesFixture.h"

#include "catalogue/uSearch.h"
#include "documents/uDocumentIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

namespace {

// The same program folder searched twice: by reading every file, and through a document index in a cache
// folder of its own. The index side counts the files it reads (its search lets events run after each).
class DocumentIndexTest : public ::testing::Test, public PagesFixture {
protected:
    // Members are built in declaration order, so `cache` exists before `index` asks for its path;
    // moving `cache` below `index` would hand it a folder that is not made yet.
    DocumentIndexTest()
        : scan(ctx, {}, [] {}), indexed(ctx, {}, [this] { ++reads; }),
          index(cache.path() + QStringLiteral("/velomar"), nullptr) {
        // Only `indexed` gets the index, so `scan` stays the reference that every indexed page is
        // compared against.
        indexed.SetIndex(&index);
    }

    // Starts the index and lets its build run to the end (a bounded number of waits).
    void Build() {
        // `StartIndex` returns while the build is still running (the third test sees `Building()`
        // right after it), so the wait below is needed before `Ready()` can hold.
        indexed.StartIndex();
        WaitForBuild();
        ASSERT_TRUE(index.Ready());
    }
    void WaitForBuild() { WaitForBuildOf(index); }
    // Runs the event loop until the index's build has ended (a minute at most).
    static void WaitForBuildOf(DocumentIndex& idx) {
        QEventLoop loop;
        // `BuildEnded` ends the loop as soon as the build finishes, and the single-shot timer caps
        // the wait at 60000 ms if it never does.
        QObject::connect(&idx, &DocumentIndex::BuildEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // If the build has already ended, no signal will come, and `exec` would otherwise sit out
        // the whole minute.
        if (idx.Building())
            loop.exec();
        ASSERT_FALSE(idx.Building());
    }
    // The result page of a search by reading every file.
    QString Scanned(const QString& text, int kind) {
        scan.sSpeedButton1Click(text, kind);
        return LastBody();
    }
    // The result page of the same search through the index; reads counts the files it read.
    QString Indexed(const QString& text, int kind) {
        // Resetting here makes `reads` count only the files read by this one search.
        reads = 0;
        indexed.sSpeedButton1Click(text, kind);
        return LastBody();
    }
    // The result rows of a page, one after the other.
    static QString Rows(const QString& page) {
        // The lazy `.*?` makes each match a single row; a greedy pattern would take everything
        // from the first `<tr>` to the last `</tr>` as one match. The dot does not match a line
        // break, so only rows on one line are taken.
        static const QRegularExpression row(QStringLiteral("<tr>.*?</tr>"));
        QString rows;
        for (auto it = row.globalMatch(page); it.hasNext();)
            rows += it.next().captured(0);
        return rows;
    }
    // Writes the file and gives it a modification time of its own, later than any before.
    void Write(const QString& relative, const QString& text) {
        WriteFile(relative, text);
        Touch(relative);
    }
    void Touch(const QString& relative) {
        QFile file(folder + relative);
        // `setFileTime` works only on an open file, hence the open in read-write mode.
        file.open(QIODevice::ReadWrite);
        // Each call adds one second to a fixed base. The first write gets base+1 and the next
        // base+2, so no two writes share a time.
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + ++tick),
                         QFileDevice::FileModificationTime);
    }

    QTemporaryDir cache;
    int reads = 0;
    int tick = 0;
    CatalogueSearch scan;
    CatalogueSearch indexed;
    DocumentIndex index;
};

TEST_F(DocumentIndexTest, AnswersEveryCaseAsTheScanWithoutReadingFiles) {
    // A string holding a single NUL character, used to put a NUL inside one file's text.
    const QString nul = QString(QChar(0));
    Write(QStringLiteral("info/doc/a.htm"),
          QStringLiteral("<HTML><TITLE>СНиП BETON</TITLE>Бетон М200, ар-ма</HTML>"));
    Write(QStringLiteral("info/doc/b.htm"), QStringLiteral("<p>марка бе<b>тона</b> Ёлка</p>"));
    // The files below cover an upper-case extension, a hidden file, an unclosed title, a NUL in
    // the text, an empty file, a `.txt` file and a subfolder; both searches must treat each of
    // them alike.
    Write(QStringLiteral("info/doc/C.HTM"), QStringLiteral("<title>Прописные</title>БЕТОН"));
    Write(QStringLiteral("info/doc/.hidden.htm"), QStringLiteral("бетон скрыто"));
    Write(QStringLiteral("info/doc/e.htm"), QStringLiteral("<title>Без конца ёлка"));
    Write(QStringLiteral("info/doc/n.htm"), QStringLiteral("до") + nul + QStringLiteral("бетон после"));
    Write(QStringLiteral("info/doc/empty.htm"), QString());
    Write(QStringLiteral("info/doc/note.txt"), QStringLiteral("бетон"));
    Write(QStringLiteral("info/doc/deep/x.htm"), QStringLiteral("бетон"));
    Write(QStringLiteral("info/stati/k.htm"), QStringLiteral("<title>Кровля</title>кровля ЖЕСТЬ"));
    Write(QStringLiteral("pages/krov/index.htm"), QStringLiteral("<title>Наша кровля</title>"));
    Write(QStringLiteral("pages/krov/price.htm"), QStringLiteral("кровля дёшево, бетон"));
    Write(QStringLiteral("pages/other/index.htm"), QStringLiteral("окна и двери"));
    Write(QStringLiteral("root.htm"), QStringLiteral("бетон"));
    const QString d = QStringLiteral("tvNormativDOC");
    db->TreeRow(d, QStringLiteral("Корень"), 0, 2, 1); // no tag: the program folder itself
    db->TreeRow(d, QStringLiteral("A"), 0, 0, 2, QStringLiteral("info/doc/a.htm"));
    // Some tags are written with backslashes or in another letter case, and one row has no tag;
    // both searches must resolve them the same way.
    db->TreeRow(d, QStringLiteral("B"), 0, 0, 3, QStringLiteral("info\\doc\\b.htm"));
    db->TreeRow(d, QString(), 0, -1, 0);
    db->TreeRow(d, QStringLiteral("K"), 0, 0, 4, QStringLiteral("INFO/Stati/k.htm"));
    const QString i = QStringLiteral("tvINFO");
    db->TreeRow(i, QStringLiteral("K"), 0, 0, 1, QStringLiteral("info/stati/k.htm"));
    db->TreeRow(i, QStringLiteral("P"), 0, 0, 2, QStringLiteral("pages/krov/index.htm"));
    db->Org(1, QStringLiteral("Кровельщик"), {{"page_name_org", "krov"}, {"cd", "n"}});
    db->Org(2, QStringLiteral("Оконщик"), {{"page_name_org", "other"}});
    Build();

    // The texts cover whole words, case, prefixes, single letters, a word split by a `<b>` tag, ё
    // against е, two words, a Latin word found nowhere, the empty text, words joined by a comma,
    // and a text with no match.
    const char* texts[] = {"бетон",         "БЕТОН", "бе",   "б",     "а",      "тона",  "ёлка",  "елка",
                           "кровля дёшево", "жесть", "снип", "ар ма", "скрыто", "после", "brick", "",
                           "окна, бетон",   "ыыы"};
    int found = 0;
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        for (int kind : {CatalogueSearch::Documents, CatalogueSearch::Info}) {
            const QString expected = Scanned(text, kind);
            EXPECT_EQ(Indexed(text, kind).toStdString(), expected.toStdString()) << t << " kind " << kind;
            // With the index built and nothing changed, every indexed search must answer without
            // reading a single file.
            EXPECT_EQ(reads, 0) << t;
            found += expected.count(QStringLiteral("<tr>"));
        }
    }
    EXPECT_GT(found, 40); // the cases find files, not only empty tables
    // The searches must leave the context's program folder where the fixture put it.
    EXPECT_EQ(ctx.Web_Path, folder);
}

TEST_F(DocumentIndexTest, ChangedNewAndRemovedFilesAreFoundAtTheNextSearch) {
    Write(QStringLiteral("info/doc/a.htm"), QStringLiteral("<title>А</title>бетон"));
    Write(QStringLiteral("info/doc/b.htm"), QStringLiteral("<title>Б</title>кирпич"));
    Write(QStringLiteral("info/doc/c.htm"), QStringLiteral("бетон"));
    db->TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("A"), 0, 0, 1,
                QStringLiteral("info/doc/a.htm"));
    Build();
    const QString bricks = QStringLiteral("кирпич");
    EXPECT_EQ(Rows(Indexed(bricks, CatalogueSearch::Documents)),
              QStringLiteral("<tr><td><li><a href=\"info/doc/b.htm\">Б</a></td></tr>"));

    // Same size, new time; a new file; a removed one; a new folder that a new tree row points into.
    Write(QStringLiteral("info/doc/a.htm"), QStringLiteral("<title>А</title>кирпи"));
    // The new text has as many characters as the one before, so the new modification time is the
    // only thing marking the change.
    Write(QStringLiteral("info/doc/a.htm"), QStringLiteral("<title>А</title>пичка"));
    Write(QStringLiteral("info/doc/d.htm"), QStringLiteral("<title>Новый</title>кирпичи"));
    // After this removal, `b.htm` is the only file that held the word and must drop out of the
    // results.
    QFile::remove(folder + QStringLiteral("info/doc/b.htm"));
    Write(QStringLiteral("info/new/n.htm"), QStringLiteral("кирпич из архива"));
    // The new row points into a folder that did not exist when the index was built.
    db->TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("N"), 0, 0, 2,
                QStringLiteral("info/new/n.htm"));
    for (const char* t : {"кирпич", "пичка", "бетон", "архив"}) {
        const QString text = QString::fromUtf8(t);
        EXPECT_EQ(Indexed(text, CatalogueSearch::Documents), Scanned(text, CatalogueSearch::Documents)) << t;
    }
    // `n.htm` has no title, so its link text is the file name.
    EXPECT_EQ(Rows(Indexed(bricks, CatalogueSearch::Documents)),
              QStringLiteral("<tr><td><li><a href=\"info/doc/d.htm\">Новый</a></td></tr>"
                             "<tr><td><li><a href=\"info/new/n.htm\">n.htm</a></td></tr>"));
    EXPECT_EQ(reads, 0); // brought up to date by the searches before
    Write(QStringLiteral("info/doc/c.htm"), QStringLiteral("кирпич"));
    EXPECT_EQ(Indexed(bricks, CatalogueSearch::Documents), Scanned(bricks, CatalogueSearch::Documents));
    // `reads` was reset by `Indexed`, so a value of 1 means the update read `c.htm` alone.
    EXPECT_EQ(reads, 1); // only the changed file was read

    // Unpacked from an archive: the same size and modification time as before, another text.
    const QDateTime before = QFileInfo(folder + QStringLiteral("info/doc/c.htm")).lastModified();
    WriteFile(QStringLiteral("info/doc/c.htm"), QStringLiteral("бетон!"));
    QFile c(folder + QStringLiteral("info/doc/c.htm"));
    c.open(QIODevice::ReadWrite);
    // Putting back the earlier time leaves only the text changed.
    c.setFileTime(before, QFileDevice::FileModificationTime);
    c.close();
    EXPECT_EQ(Indexed(bricks, CatalogueSearch::Documents), Scanned(bricks, CatalogueSearch::Documents));
    // The scan no longer finds the word in `c.htm`. Equal pages therefore show the index dropped
    // the old text, and it still read only that one file.
    EXPECT_EQ(reads, 1);
}

TEST_F(DocumentIndexTest, TheScanAnswersWhileTheIndexIsBuiltFirstOrAgainAfterItWasDeletedOrDamaged) {
    for (int n = 0; n < 5; ++n)
        Write(QStringLiteral("info/doc/p%1.htm").arg(n), QStringLiteral("бетон %1").arg(n));
    db->TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("P"), 0, 0, 1,
                QStringLiteral("info/doc/p0.htm"));
    std::vector<std::pair<qint64, qint64>> progress;
    // Every progress report is recorded, so the final done/total pair can be checked after the
    // build.
    QObject::connect(&index, &DocumentIndex::Progress, [&](qint64 done, qint64 total) {
        progress.push_back({done, total});
    });
    indexed.StartIndex();
    ASSERT_TRUE(index.Building());
    // Asked during the first build: the files are read.
    EXPECT_EQ(Indexed(QStringLiteral("бетон"), CatalogueSearch::Documents),
              Scanned(QStringLiteral("бетон"), CatalogueSearch::Documents));
    // While the first build runs, the indexed search falls back to reading all five files.
    EXPECT_EQ(reads, 5);
    WaitForBuild();
    ASSERT_TRUE(index.Ready());
    ASSERT_FALSE(progress.empty());
    // The last report must count all five files as done.
    EXPECT_EQ(progress.back(), (std::pair<qint64, qint64>{5, 5}));
    const QString expected = Scanned(QStringLiteral("бетон"), CatalogueSearch::Documents);

    // A second index over the same cache folder is ready at once.
    DocumentIndex again(cache.path() + QStringLiteral("/velomar"), nullptr);
    // Started with no folders over a cache that already holds a built index, it is ready without
    // building.
    again.Start({});
    EXPECT_TRUE(again.Ready());
    EXPECT_FALSE(again.Building());

    // These are the database file and the write-ahead-log and shared-memory files that sit beside
    // it.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(index.Path() + QLatin1String(suffix));
    EXPECT_EQ(Indexed(QStringLiteral("бетон"), CatalogueSearch::Documents), expected);
    EXPECT_EQ(reads, 5); // read by the scan
    // After that search, the index is rebuilding or has already been rebuilt.
    EXPECT_TRUE(index.Building() || index.Ready());
    WaitForBuild();
    ASSERT_TRUE(index.Ready());
    EXPECT_EQ(Indexed(QStringLiteral("бетон"), CatalogueSearch::Documents), expected);
    EXPECT_EQ(reads, 0);

    // Not a database at all: made anew by the next build.
    DocumentIndex other(cache.path() + QStringLiteral("/damaged"), nullptr);
    // The folder is made first so that the junk file can be created at the index's path.
    QDir().mkpath(cache.path() + QStringLiteral("/damaged"));
    QFile junk(other.Path());
    junk.open(QIODevice::WriteOnly);
    // Eight kilobytes of one repeated letter, which no database reader can open.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    // Given the search's folders, the damaged file must be replaced by a working index.
    other.Start(indexed.IndexFolders());
    WaitForBuildOf(other);
    EXPECT_TRUE(other.Ready());
}

// Random folders of random files, random words, and files changed, added and removed between searches:
// the index answers every search as the scan does.
TEST_F(DocumentIndexTest, RandomCorporaWordsAndChangesGiveTheScansResults) {
    // A fixed seed makes every run draw the same corpora, so a failing round can be reproduced.
    std::mt19937 random(20261213);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const QStringList pieces = {QStringLiteral("а"),        QStringLiteral("б"),   QStringLiteral("ба"),
                                QStringLiteral("аба"),      QStringLiteral("Б"),   QStringLiteral("ё"),
                                QStringLiteral("Ё"),        QStringLiteral("я"),   QStringLiteral(" "),
                                QStringLiteral("x"),        QStringLiteral("7"),   QStringLiteral("<title>"),
                                QStringLiteral("</title>"), QStringLiteral("<b>"), QStringLiteral("-")};
    // Between 0 and 29 pieces are drawn, so a text may be empty.
    auto text = [&] {
        QString t;
        for (int n = pick(30); n > 0; --n)
            t += pieces[pick(pieces.size())];
        return t;
    };
    const QStringList folders = {QStringLiteral("info/d0/"), QStringLiteral("info/d1/"),
                                 QStringLiteral("pages/o1/"), QStringLiteral("pages/o2/")};
    // Four folders with six names each give 24 paths, so later writes often land on files that
    // already exist.
    auto fileName = [&] { return folders[pick(folders.size())] + QStringLiteral("f%1.htm").arg(pick(6)); };
    for (int n = 0; n < 14; ++n)
        Write(fileName(), text());
    // These tags name `x.htm` in each folder, a file the test never writes.
    db->TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("0"), 0, 0, 1,
                QStringLiteral("info/d0/x.htm"));
    db->TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("1"), 0, 0, 2,
                QStringLiteral("info/d1/x.htm"));
    db->TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("2"), 0, 0, 3,
                QStringLiteral("pages/o1/x.htm"));
    db->TreeRow(QStringLiteral("tvINFO"), QStringLiteral("0"), 0, 0, 1, QStringLiteral("info/d1/x.htm"));
    db->TreeRow(QStringLiteral("tvINFO"), QStringLiteral("1"), 0, 0, 2, QStringLiteral("pages/o2/x.htm"));
    db->Org(1, QStringLiteral("Первая"), {{"page_name_org", "o1"}});
    db->Org(2, QStringLiteral("Вторая"), {{"page_name_org", "o2"}, {"cd", "n"}});
    Build();

    int found = 0;
    for (int round = 0; round < 60; ++round) {
        for (int change = pick(4); change > 0; --change) {
            const QString name = fileName();
            // About one change in four is a removal, which may name a file that does not exist.
            if (pick(4) == 0)
                QFile::remove(folder + name);
            else
                Write(name, text());
        }
        QString words = text();
        // About one search in three cuts its text to two characters, which tries short prefixes.
        if (pick(3) == 0)
            words = words.left(2);
        for (int kind : {CatalogueSearch::Documents, CatalogueSearch::Info}) {
            const QString expected = Scanned(words, kind);
            // `ASSERT` stops the test at the first mismatch and reports the round, the words and
            // the kind.
            ASSERT_EQ(Indexed(words, kind).toStdString(), expected.toStdString())
                << "round " << round << " words \"" << words.toStdString() << "\" kind " << kind;
            found += expected.count(QStringLiteral("<tr>"));
        }
    }
    // Requires enough found rows that the comparisons were not all between empty tables.
    EXPECT_GT(found, 60);
}

} // namespace
