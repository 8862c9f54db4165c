#include "documents/uDocumentIndex.h"
#include "documents/uDocumentText.h"
#include "documents/uFolderListing.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace {

TEST(LinkTitle, TextBetweenTheFirstTitleTagsWithLatinLettersLowered) {
    const std::vector<std::pair<const char*, std::optional<const char*>>> cases = {
        {"<p>нет заголовка</p>", std::nullopt},
        {"<HTML><TITLE>СНиП BETON</TITLE>", "СНиП beton"},
        {"<TiTlE>Abc</tItLe", "abc"},
        {"<title>без конца", ""},
        {"<title><title>b</title>", "<title>b"},
        {"</title><title>c</title>", "c"},
        {"<title >x</title>", std::nullopt},
        {"<titl", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, title] : cases) {
        const std::optional<QString> got = LinkTitle(QString::fromUtf8(text));
        ASSERT_EQ(got.has_value(), title.has_value()) << text;
        if (title) {
            EXPECT_EQ(got->toStdString(), std::string(*title)) << text;
        }
    }
}

// The digest's lowering is QString::toLower's: every character alone, and random texts of Latin, Cyrillic,
// punctuation and characters of other scripts (Greek, the dotted capital I, a surrogate pair).
TEST(DocumentDigest, LoweredTextIsToLower) {
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const QString one{QChar(char16_t(c))};
        ASSERT_EQ(LoweredText(one), one.toLower()) << int(c);
    }
    const QString alphabet = QStringLiteral("AbЯёЁ\u0130\u03a3\u03c3 .\u2116\u00ab\u2014ΣΑ") +
                             QString::fromUcs4(U"\U0001F600\U00010400");
    std::mt19937 random(26);
    for (int round = 0; round < 500; ++round) {
        QString text;
        const int letters = 5 + int(random() % (alphabet.size() - 5));
        for (int i = int(random() % 60); i > 0; --i)
            text += alphabet[int(random() % letters)];
        ASSERT_EQ(LoweredText(text), text.toLower()) << round;
    }
}

// A digest's runs are the distinct maximal runs of characters of code 224 and above in the lowered text, in
// the order they first occur: random texts of Cyrillic and Latin letters of both cases, "ё", Latin-1 letters
// above 224, digits, blanks and punctuation, with many repeated and few distinct words.
TEST(DocumentDigest, RunsAreTheDistinctLetterRunsOfTheLoweredTextInOrder) {
    const QString alphabet = QStringLiteral("абвгдеёжзАБВГДЕЁЖЗяЯюЮaAbB àÀÿ1 .,-<>\n\t");
    std::mt19937 random(2626);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = int(random() % 4000);
        const int letters = 2 + int(random() % alphabet.size());
        for (int i = 0; i < length; ++i)
            text += alphabet[int(random() % letters)];
        QStringList expected;
        QString run;
        for (const QChar c : text.toLower() + QLatin1Char(' ')) {
            if (c.unicode() >= 224) {
                run += c;
                continue;
            }
            if (!run.isEmpty() && !expected.contains(run))
                expected << run;
            run.clear();
        }
        const DocumentDigest digest = Digest(text);
        ASSERT_EQ(digest.runs, expected) << round;
        EXPECT_EQ(digest.title, LinkTitle(text));
    }
}

// A folder's "*.htm" files as the searches list them: the entries and order of QDir's listing (HtmFiles),
// with the size and time of change a look at each file gives. Links, hidden files, a folder and a link to
// one named "*.htm", names with capitals and Cyrillic letters; then names alike but for case and letters
// beyond Latin and Cyrillic, which the listing leaves to QDir's own order.
TEST(FolderListing, GivesTheEntriesAndOrderOfQDirWithEachFilesStamp) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    auto make = [&](const QString& relative) {
        QFile f(root + QLatin1Char('/') + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << relative.toStdString();
        f.write(relative.toUtf8());
    };
    QDir(root).mkpath(QStringLiteral("plain/dir.htm"));
    QDir(root).mkpath(QStringLiteral("plain/sub"));
    for (const char* name :
         {"b.htm",    "A.HTM",      "_x.htm",        "Zeta.htm",       "[z.htm",        ".hidden.htm",
          ".htm",     "Бетон.htm",  "бюро.Htm",      "ёлка.htm",       "Ёж.htm",        "Я.htm",
          "note.txt", "x.html",     "1.htm",         "10.htm",         "2.htm",         "a b.htm",
          "a-b.htm",  "sub/in.htm", "Приказ №5.htm", "«Ёлка» — 2.htm", "\xc2\xa0x.htm", "a\xe2\x80\xa6.htm"})
        make(QStringLiteral("plain/") + QString::fromUtf8(name));
    QFile::link(root + QStringLiteral("/plain/b.htm"), root + QStringLiteral("/plain/link.htm"));
    QFile::link(root + QStringLiteral("/plain/sub"), root + QStringLiteral("/plain/dirlink.htm"));
    QFile::link(root + QStringLiteral("/plain/none"), root + QStringLiteral("/plain/broken.htm"));
    QDir(root).mkpath(QStringLiteral("mixed"));
    for (const char* name : {"a.htm", "A.htm", "b.htm",
                             "\xc5\xbf"
                             "a.htm",
                             "sb.htm", "\xc3\xbc.htm", "c.HTM"})
        make(QStringLiteral("mixed/") + QString::fromUtf8(name));

    for (const char* sub : {"plain", "mixed", "missing"}) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(sub);
        const FolderListing listing = ListHtmFiles(folder);
        EXPECT_EQ(listing.folder, folder);
        QStringList names, expected;
        for (const ListedFile& file : listing.files) {
            names << file.name;
            const ListedFile stamp = StampOf(listing.PathOf(file));
            EXPECT_EQ(file.size, stamp.size) << file.name.toStdString();
            EXPECT_EQ(file.changed, stamp.changed) << file.name.toStdString();
        }
        for (const QFileInfo& info : HtmFiles(folder)) {
            expected << info.fileName();
            EXPECT_EQ(listing.PathOf(ListedFile{info.fileName()}), info.filePath());
        }
        EXPECT_EQ(names.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(listing.files.size(), QLatin1String(sub) == QLatin1String("plain")   ? 23
                                        : QLatin1String(sub) == QLatin1String("mixed") ? 7
                                                                                       : 0);
    }
}

// The index alone, over the folders its caller gives it: the first build lists those folders only (a
// folder given twice once), a search then answers them without reading a file and reads a folder it was
// not given; a deleted index file makes it Lost until it is started again.
TEST(DocumentIndex, BuildsTheFoldersItIsGiven) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const QByteArray beton = "\xE1\xE5\xF2\xEE\xED"; // "бетон" in Windows-1251
    auto write = [&](const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + relative).path());
        QFile f(root + QLatin1Char('/') + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << relative.toStdString();
        f.write(bytes);
    };
    write(QStringLiteral("a/1.htm"), "<title>One</title>" + beton);
    write(QStringLiteral("a/2.htm"), "brick");
    write(QStringLiteral("b/3.htm"), beton + " M200");
    write(QStringLiteral("c/4.htm"), beton);
    const QString a = root + QStringLiteral("/a"), b = root + QStringLiteral("/b"),
                  c = root + QStringLiteral("/c");
    const QStringList folders = {a, b, a};

    DocumentIndex index(root + QStringLiteral("/cache"), nullptr);
    std::pair<qint64, qint64> last{-1, -1};
    QObject::connect(&index, &DocumentIndex::Progress, [&](qint64 done, qint64 total) {
        last = {done, total};
    });
    auto build = [&] {
        QEventLoop loop;
        QObject::connect(&index, &DocumentIndex::BuildEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        index.Start(folders);
        if (index.Building())
            loop.exec();
        ASSERT_FALSE(index.Building());
        ASSERT_TRUE(index.Ready());
    };
    build();
    EXPECT_EQ(last, (std::pair<qint64, qint64>{3, 3}));

    int reads = 0;
    {
        const auto search = index.Begin({QStringLiteral("бетон")}, [&reads] { ++reads; });
        ASSERT_TRUE(search);
        const QHash<QString, FoundFile> inA = search->Matches(ListHtmFiles(a));
        EXPECT_EQ(inA.keys(), QStringList{QStringLiteral("1.htm")});
        EXPECT_EQ(inA.value(QStringLiteral("1.htm")).title, std::optional<QString>(QStringLiteral("one")));
        EXPECT_EQ(search->Matches(ListHtmFiles(b)).keys(), QStringList{QStringLiteral("3.htm")});
        EXPECT_EQ(reads, 0);
        EXPECT_EQ(search->Matches(ListHtmFiles(c)).keys(), QStringList{QStringLiteral("4.htm")});
        EXPECT_EQ(reads, 1); // not given: read and stored by the search
    }

    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(index.Path() + QLatin1String(suffix));
    EXPECT_TRUE(index.Lost());
    EXPECT_FALSE(index.Begin({QStringLiteral("бетон")}, {}));
    last = {-1, -1};
    build();
    EXPECT_FALSE(index.Lost());
    EXPECT_EQ(last, (std::pair<qint64, qint64>{3, 3}));
    EXPECT_TRUE(index.Begin({QStringLiteral("бетон")}, {}));
}

} // namespace
