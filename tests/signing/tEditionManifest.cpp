// The edition manifest: its text and strict reading, the feed and file look-ups, SHA-256 and times.

#include "SigningFixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace edition;

namespace {

// Key id put into the sample manifest; the text test expects its key line exactly.
const minisign::KeyId kKey{0x20, 0x9f, 0x7e, 0x5d, 0x3b, 0x0c, 0x1f, 0x8a};

// Lower-case hex of the SHA-256 of seed, as the feed and file lines carry it.
QByteArray Hex(const char* seed) {
    return HexText(Sha256(seed));
}

// Text writes the format line, five headers in a fixed order, then every feed and every file as
// "kind size hash name". The name is the rest of the line, so spaces and non-ASCII letters
// survive, and the empty file hashes the empty string. Parsing and writing again gives the same
// bytes.
TEST(EditionManifest, TextRoundTrips) {
    const Manifest m = signing_test::SampleManifest(kKey);
    const QByteArray text = m.Text();
    const QByteArray expected = "velomar-edition 1\n"
                                "catalogue velomar\n"
                                "edition 42\n"
                                "published 2026-12-12T18:00:00Z\n"
                                "valid-until 2026-12-26T18:00:00Z\n"
                                "key 8A1F0C3B5D7E9F20\n"
                                "feed 10 " +
                                Hex("a") +
                                " getupdate.php?dateupd=1702454400\n"
                                "feed 20 " +
                                Hex("b") +
                                " getupdate.php?dateupd=*\n"
                                "feed 30 " +
                                Hex("c") +
                                " getupdate.php?&tablestat=ok&updid=*\n"
                                "feed 40 " +
                                Hex("d") +
                                " getupdate.php?tablenedv=ok\n"
                                "file 1234 " +
                                Hex("gif") +
                                " baners/top.gif\n"
                                "file 0 " +
                                Hex("") + " prices/Прайс лист.xls\n";
    EXPECT_EQ(text, expected);
    QString why;
    const auto back = Manifest::Parse(text, &why);
    ASSERT_TRUE(back) << why.toStdString();
    EXPECT_EQ(back->catalogue, m.catalogue);
    EXPECT_EQ(back->edition, 42u);
    EXPECT_EQ(back->published, m.published);
    EXPECT_EQ(back->validUntil, m.validUntil);
    EXPECT_EQ(back->key, kKey);
    ASSERT_EQ(back->files.size(), 2u);
    EXPECT_EQ(back->files[1].name, m.files[1].name);
    EXPECT_EQ(back->files[1].sha256, m.files[1].sha256);
    EXPECT_EQ(back->Text(), text);
}

// Text throws std::invalid_argument rather than write what Parse would refuse: a tab in a name,
// the same entry twice, or a hash one byte short.
TEST(EditionManifest, TextRefusesWhatCannotBeRead) {
    const Manifest good = signing_test::SampleManifest(kKey);
    Manifest tab = good;
    tab.files[0].name = QStringLiteral("baners/a\tb.gif");
    EXPECT_THROW(tab.Text(), std::invalid_argument);
    Manifest twice = good;
    twice.files.push_back(twice.files[0]);
    EXPECT_THROW(twice.Text(), std::invalid_argument);
    Manifest shortHash = good;
    shortHash.feeds[0].sha256.chop(1);
    EXPECT_THROW(shortHash.Text(), std::invalid_argument);
}

TEST(EditionManifest, ParseRefusesAnythingElse) {
    const QByteArray good = signing_test::SampleManifest(kKey).Text();
    // with() first checks that the text to replace is there, so a row cannot pass on an unchanged,
    // valid manifest.
    const auto with = [&](const char* from, const QByteArray& to) {
        EXPECT_TRUE(good.contains(from)) << from;
        return QByteArray(good).replace(from, to);
    };
    struct Row {
        const char* what;
        QByteArray text;
        int line; // the line `why` names
    };
    // The sample's lines are: format 1, catalogue 2, edition 3, published 4, valid-until 5, key 6,
    // feeds 7–10, files 11–12. A repeated edition header is named at 4, where published is due; an
    // extra line after the files at 13; a missing final break at 12; CR LF and empty text at 1.
    // Numbers above 2^53 are refused, tried with 2^53 + 1.
    const Row rows[] = {
        {"other format version", with("velomar-edition 1", "velomar-edition 2"), 1},
        {"headers swapped", with("catalogue velomar\nedition 42\n", "edition 42\ncatalogue velomar\n"), 2},
        {"header twice", with("edition 42\n", "edition 42\nedition 42\n"), 4},
        {"trailing space", with("edition 42\n", "edition 42 \n"), 3},
        {"leading zero", with("edition 42", "edition 042"), 3},
        {"sign", with("edition 42", "edition +42"), 3},
        {"above 2^53", with("edition 42", "edition 9007199254740993"), 3},
        {"2^53 + 1 as size", with("file 1234 ", "file 9007199254740993 "), 11},
        {"time without Z", with("published 2026-12-12T18:00:00Z", "published 2026-12-12T18:00:00"), 4},
        {"no such day", with("valid-until 2026-12-26", "valid-until 2026-02-30"), 5},
        {"milliseconds", with("T18:00:00Z\nkey", "T18:00:00.000Z\nkey"), 5},
        {"key in lower case", with("8A1F0C3B5D7E9F20", "8aa5aada89b1b22d"), 6},
        {"hex in upper case", with(Hex("gif"), Hex("gif").toUpper()), 11},
        {"hex too short", with(Hex("gif"), Hex("gif").chopped(1)), 11},
        {"control character in a name", with("top.gif", "to\x7fp.gif"), 11},
        {"tab in a name", with("top.gif", "to\tp.gif"), 11},
        {"invalid UTF-8", with("top.gif", "to\xc3p.gif"), 11},
        {"name twice", with("getupdate.php?tablenedv=ok", "getupdate.php?dateupd=*"), 10},
        {"feed after file", good + "feed 1 " + Hex("x") + " getupdate.php?tablenov=ok\n", 13},
        {"file outside the folders", with("baners/top.gif", "other/top.gif"), 11},
        {"folder up", with("baners/top.gif", "baners/../arch.db"), 11},
        {"empty folder", with("baners/top.gif", "baners//top.gif"), 11},
        {"feed not of getupdate.php", with("getupdate.php?tablenedv=ok", "index.php?tablenedv=ok"), 10},
        {"empty name", with(" baners/top.gif", " "), 11},
        {"unknown line", good + "note hello\n", 13},
        {"CR LF", QByteArray(good).replace("\n", "\r\n"), 1},
        {"no final line break", good.chopped(1), 12},
        {"line too long", with("top.gif", QByteArray(9000, 'x')), 11},
        {"empty", QByteArray(), 1},
    };
    for (const Row& row : rows) {
        QString why;
        // Parse must fail and name the faulty line at the start of why.
        EXPECT_FALSE(Manifest::Parse(row.text, &why)) << row.what;
        EXPECT_TRUE(why.startsWith(QStringLiteral("line %1:").arg(row.line)))
            << row.what << ": " << why.toStdString();
    }
}

// Feed takes an exact line first. Otherwise it takes a line ending in '*' whose text before the
// star begins the query and whose remainder has no '&'; an empty remainder matches too. File needs
// the exact name, letter case included, and treats '*' as an ordinary character.
TEST(EditionManifest, FeedLookUp) {
    const Manifest m = signing_test::SampleManifest(kKey);
    struct Row {
        const char* query;
        qint64 size; // of the entry found; -1: none
    };
    const Row rows[] = {
        {"getupdate.php?dateupd=1702454400", 10}, // its own line beats the "*" line
        {"getupdate.php?dateupd=1702540800", 20},
        {"getupdate.php?dateupd=", 20},
        {"getupdate.php?dateupd=5&tablenov=ok", -1},  // no '&' after the value
        {"getupdate.php?&tablestat=ok&updid=77", 30}, // feed 3's query begins with "?&"
        {"getupdate.php?tablestat=ok&updid=77", -1},  // "*" needs the text before it
        {"xgetupdate.php?dateupd=5", -1},
        {"getupdate.php?tablenedv=ok", 40},
        {"getupdate.php?tablenedv=ok2", -1},
        {"getupdate.php?tablenov=ok", -1},
    };
    for (const Row& row : rows) {
        const Entry* e = m.Feed(QString::fromLatin1(row.query));
        EXPECT_EQ(e ? e->size : -1, row.size) << row.query;
    }
    ASSERT_TRUE(m.File(u"prices/Прайс лист.xls"));
    EXPECT_EQ(m.File(u"prices/Прайс лист.xls")->sha256, Sha256(""));
    EXPECT_FALSE(m.File(u"baners/TOP.gif"));
    EXPECT_FALSE(m.File(u"baners/*"));
}

TEST(EditionManifest, Sha256AndTimes) {
    EXPECT_EQ(HexText(Sha256("abc")),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Sha256Stream hashes its Add pieces as one text, empty pieces included; Finish starts it
    // over, and Reset drops what was added.
    Sha256Stream stream;
    stream.Add("a");
    stream.Add("");
    stream.Add("bc");
    EXPECT_EQ(stream.Finish(), Sha256("abc"));
    stream.Add("abc");
    EXPECT_EQ(stream.Finish(), Sha256("abc")); // started over
    stream.Add("x");
    stream.Reset();
    EXPECT_EQ(stream.Finish(), Sha256(""));

    // Times are read and written only as YYYY-MM-DDTHH:MM:SSZ in UTC. A space, an offset, month
    // 13, hour 24, year 0000 or a one-digit month gives an invalid QDateTime.
    const QDateTime t(QDate(2026, 12, 13), QTime(18, 0, 5), Qt::UTC);
    EXPECT_EQ(TimeText(t), QByteArray("2026-12-13T18:00:05Z"));
    EXPECT_EQ(ParseTime("2026-12-13T18:00:05Z"), t);
    for (const char* bad : {"2026-12-13 18:00:05Z", "2026-12-13T18:00:05+00:00", "2026-13-13T18:00:05Z",
                            "2026-12-13T24:00:00Z", "0000-01-01T00:00:00Z", "2026-1-13T18:00:05Z"})
        EXPECT_FALSE(ParseTime(bad).isValid()) << bad;
}

} // namespace
