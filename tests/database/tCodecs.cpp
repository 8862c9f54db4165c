/*
 * Checks the text codecs against fixed cases: hex strings to and from code page 1251 text, single
 * hex pairs and bytes, two kinds of percent-decoding, and text converted to a code page's bytes.
 * Each table test runs its function on every input and prints the failing input as the message.
 * Further tests cover the round trip through all 256 code-page bytes, the million-pair cap on hex
 * input and the line it logs, random input that must keep result sizes in bounds, and inputs of
 * hundreds of thousands of characters. TestLog hands the functions that accept a log a real one
 * whose file can be read back.
 */
#include "database/uCodecs.h"

#include "util/uCodePage.h"
#include "util/uLog.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a QString from a UTF-16 literal so cases can hold Cyrillic, emoji and embedded escapes.
QString U(const char16_t* s) {
    return QString::fromUtf16(s);
}

// A switched-on log in a temporary program folder, read back line by line.
class TestLog {
public:
    // dir_ is declared before log_, so the temporary folder exists before its path is given to the
    // log. The folder passed ends in a slash. The clock always returns the same moment, so every
    // line has the same prefix and lands in one known file.
    TestLog()
        : log_(dir_.path() + QLatin1Char('/'), true,
               [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); }) {}
    // Overloading unary & lets a test write &log where a const Log* is wanted, handing over the
    // inner log rather than the wrapper.
    const Log* operator&() const { return &log_; }
    QStringList Lines() const {
        // The file name comes from Log::FileName for the day the fixed clock reports; if nothing
        // was written the file is missing and the result is an empty list.
        QFile f(log_.Folder() + Log::FileName(QDate(2024, 3, 5)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The file is decoded as code page 1251 and split on CRLF; empty pieces are skipped so a
        // trailing line break adds no entry.
        QStringList lines = cp1251::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Every line starts with the same timestamp and separator, so cutting that many characters
        // leaves only the message.
        for (QString& line : lines)
            line = line.mid(QStringLiteral("05.03.2024 10:00:00 : ").size());
        return lines;
    }

private:
    QTemporaryDir dir_;
    Log log_;
};

struct Case {
    QString in;
    QString out;
};

TEST(Codecs, HexToText) {
    // Worked cases: "616" ends on a lone digit, read as the byte 6. A pair that is not hex, such
    // as "ZZ", "Я1" or "+1", is dropped without output. C0 and c0 both give the code page's letter
    // for that byte.
    const Case cases[] = {
        {QStringLiteral("616263"), QStringLiteral("abc")},
        {QStringLiteral("616"), U(u"a\u0006")},
        {QStringLiteral("61ZZ63"), QStringLiteral("ac")},
        {QString(), QString()},
        {QStringLiteral("c0"), U(u"\u0410")},
        {QStringLiteral("C0"), U(u"\u0410")},
        {QStringLiteral("ff"), U(u"я")},
        {QStringLiteral("A8B8"), U(u"Ёё")},
        {QStringLiteral("98"), U(u"\u0098")},
        {QStringLiteral("0041"), QString(QChar(0)) + QLatin1Char('A')},
        {QStringLiteral("61 62"), U(u"a\u0002")}, // " 6" is no pair, "2" is the last digit
        {U(u"Я141"), QStringLiteral("A")},
        {QStringLiteral("G"), QString()},
        {QStringLiteral("+1-1"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hextostr(c.in), c.out) << c.in.toStdString();
}

TEST(Codecs, HexPairToChar) {
    // A single digit counts as a pair, but empty input, a sign, a non-hex digit or a third digit
    // gives empty text.
    const Case cases[] = {
        {QStringLiteral("41"), QStringLiteral("A")},
        {QStringLiteral("f"), U(u"\u000f")},
        {QStringLiteral("dF"), U(u"Я")},
        {QStringLiteral("zz"), QString()},
        {QStringLiteral("4z"), QString()},
        {QString(), QString()},
        {QStringLiteral("-1"), QString()},
        {QStringLiteral("414"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexPairToChar(c.in), c.out) << c.in.toStdString();
}

TEST(Codecs, TextToHex) {
    // Each UTF-16 unit becomes two upper-case digits of its code-page byte. A character the code
    // page lacks becomes 3F, the byte of '?'. The emoji is two UTF-16 units, so it becomes 3F3F.
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("616263")},
        {QStringLiteral("\n"), QStringLiteral("0A")},
        {U(u"я"), QStringLiteral("FF")},
        {U(u"Мир"), QStringLiteral("CCE8F0")},
        {U(u"€№"), QStringLiteral("88B9")},
        {U(u"中"), QStringLiteral("3F")},
        {U(u"😀"), QStringLiteral("3F3F")},
        {QString(QChar(0)), QStringLiteral("00")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strtohex(c.in), c.out) << c.in.toStdString();
}

TEST(Codecs, ByteToHexIsAlwaysTwoUpperCaseDigits) {
    EXPECT_EQ(ByteToHex(QByteArray("\x05", 1)), QStringLiteral("05"));
    EXPECT_EQ(ByteToHex(QByteArray("\xff", 1)), QStringLiteral("FF"));
    // Only the first byte of a longer array is written out.
    EXPECT_EQ(ByteToHex(QByteArray("\xab\x01", 2)), QStringLiteral("AB"));
    EXPECT_EQ(ByteToHex(QByteArray(1, '\0')), QStringLiteral("00"));
    // Empty input still gives 00 rather than empty text.
    EXPECT_EQ(ByteToHex(QByteArray()), QStringLiteral("00"));
}

TEST(Codecs, EveryCodePageTextSurvivesTheRoundTrip) {
    // The 256 byte values decode to 256 characters, so the hex form has 512 digits; decoding it
    // back, also from lower-case digits, must give the same text.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = cp1251::Decode(all);
    EXPECT_EQ(hextostr(strtohex(text)), text);
    EXPECT_EQ(hextostr(strtohex(text).toLower()), text);
    EXPECT_EQ(fUnicodeToString(text), text);
}

TEST(Codecs, OverlongHexIsCutAfterAMillionPairsWithALogLine) {
    {
        TestLog log;
        // 2,000,004 fours are 1,000,002 pairs "44", each the letter D; output stops at 1,000,000
        // characters and one ERROR_KOL line is logged.
        const QString out = hextostr(QString(2 * 1000000 + 4, QLatin1Char('4')), &log);
        EXPECT_EQ(out, QString(1000000, QLatin1Char('D')));
        EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("ERROR_KOL - [HexToSTr]")});
    }
    {
        TestLog log;
        // 999,999 pairs stay under the cap, so all of them are decoded and nothing is logged.
        EXPECT_EQ(hextostr(QString(2 * 999999, QLatin1Char('4')), &log).size(), 999999);
        EXPECT_TRUE(log.Lines().isEmpty());
    }
    EXPECT_EQ(hextostr(QString(2 * 1000000 + 4, QLatin1Char('4'))).size(), 1000000); // no log: no line
}

TEST(Codecs, UrlDecodeUtf8) {
    // A plus stays a plus, and an unfinished escape at the very end is dropped. Bytes that do not
    // form valid UTF-8 make the whole result empty: a cut sequence, an overlong form, an encoded
    // surrogate, FF, or a non-ASCII character given as itself.
    const Case cases[] = {
        {QStringLiteral("%D0%90"), U(u"\u0410")},
        {QStringLiteral("a%20b"), QStringLiteral("a b")},
        {QStringLiteral("%d0%b0%D0%91"), U(u"аБ")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("a+b"), QStringLiteral("a+b")},
        {QString(), QString()},
        {QStringLiteral("%"), QString()},
        {QStringLiteral("%4"), QString()},
        {QStringLiteral("a%4"), QStringLiteral("a")},
        {QStringLiteral("ab%"), QStringLiteral("ab")},
        {QStringLiteral("%D0"), QString()},
        {QStringLiteral("x%D0"), QString()},
        {QStringLiteral("%C0%80"), QString()},    // overlong
        {QStringLiteral("%ED%A0%80"), QString()}, // an encoded surrogate
        {QStringLiteral("%FF"), QString()},
        {U(u"Я"), QString()}, // its 8-bit code is no UTF-8
        {QStringLiteral("%F0%9F%98%80!"), U(u"😀!")},
        {QStringLiteral("%EF%BB%BFa"), QString(QChar(0xFEFF)) + QLatin1Char('a')},
        {QStringLiteral("%00"), QString(QChar(0))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlDecodeUtf8(c.in), c.out) << c.in.toStdString();
}

TEST(Codecs, UrlDecodeUtf8LogsABadEscapeAndGivesEmptyText) {
    // After '%' these inputs have ZZ, 4G and a space followed by 1, none of them two hex digits;
    // each time the result is empty and exactly one line starting "Error[ext_hex]: " is logged.
    for (const QString& bad :
         {QStringLiteral("abc%ZZ"), QStringLiteral("%41%4G%41"), QStringLiteral("% 1")}) {
        TestLog log;
        EXPECT_EQ(UrlDecodeUtf8(bad, &log), QString()) << bad.toStdString();
        const QStringList lines = log.Lines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Error[ext_hex]: "))) << lines[0].toStdString();
    }
    // Without a log the same kind of input still gives empty text and throws nothing.
    EXPECT_EQ(UrlDecodeUtf8(QStringLiteral("%ZZ")), QString());
}

TEST(Codecs, UrlDecodeWide) {
    // Two escapes make one UTF-16 unit, high byte first, so %04%10 is U+0410. When the second half
    // has no '%', the next two characters are read as its digits. A half with nothing after it, or
    // a truncated escape, is dropped. The surrogate units of %d8%3d%de%00 pair into one emoji.
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("%04%10"), U(u"\u0410")},
        {QStringLiteral("%04%10%04%11"), U(u"АБ")},
        {QStringLiteral("x%00%41y"), QStringLiteral("xAy")},
        {QStringLiteral("%0410"), U(u"\u0410")},   // no second "%": the next two are the low half
        {QStringLiteral("a%04b%10c"), U(u"abАc")}, // text between the halves goes out first
        {QStringLiteral("%04"), QString()},        // nothing after the high half
        {QStringLiteral("%"), QString()},
        {QStringLiteral("x%4"), QStringLiteral("x")},
        {QStringLiteral("%04%1"), QString()},
        {QStringLiteral("%d8%3d%de%00"), U(u"😀")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlDecodeWide(c.in), c.out) << c.in.toStdString();
}

TEST(Codecs, UrlDecodeWideRaisesANonHexGroup) {
    // A group whose digits are not hex throws ConvertError instead of being skipped like the
    // unfinished groups above.
    for (const QString& bad : {QStringLiteral("%ZZ%10"), QStringLiteral("%04%Z1"), QStringLiteral("%0G10")})
        EXPECT_THROW(UrlDecodeWide(bad), ConvertError) << bad.toStdString();
}

TEST(Codecs, WideToCodePage) {
    // Code pages 1251 and 65001 (UTF-8) both convert; a character 1251 lacks becomes '?'.
    EXPECT_EQ(WideToCodePage(U(u"Аb"), 1251), QByteArray("\xC0"
                                                         "b"));
    EXPECT_EQ(WideToCodePage(U(u"中"), 1251), QByteArray("?"));
    EXPECT_EQ(WideToCodePage(U(u"Аb"), 65001), QByteArray("\xD0\x90"
                                                          "b"));
    EXPECT_EQ(WideToCodePage(QString(), 1251), QByteArray());
    // Code page 866 gives empty bytes for empty text but throws for any text; code page 0 throws
    // as well.
    EXPECT_EQ(WideToCodePage(QString(), 866), QByteArray());
    EXPECT_THROW(WideToCodePage(QStringLiteral("a"), 866), ConvertError);
    EXPECT_THROW(WideToCodePage(QStringLiteral("a"), 0), ConvertError);
}

// Any text at all: no crash, no exception but the documented ones, and the shape of the results holds.
TEST(Codecs, AnyInputIsSafe) {
    // The fixed seed makes every run draw the same 3000 strings.
    QRandomGenerator rng(20240305);
    // '%' appears three times to favour escapes among hex digits, letters, a space, a newline, an
    // embedded NUL, an emoji and ÿ. One unit in four is drawn from all 65,536 UTF-16 values
    // instead, lone surrogates included.
    const char16_t alphabet[] = u"%%%0123456789abcdefABCDEFxyzЯ \n\u0000😀\u00FF";
    const int alphabetSize = static_cast<int>(std::size(alphabet)) - 1;
    for (int round = 0; round < 3000; ++round) {
        QString s(rng.bounded(40), Qt::Uninitialized);
        for (QChar& c : s)
            c = rng.bounded(4) == 0 ? QChar(char16_t(rng.bounded(0x10000)))
                                    : QChar(alphabet[rng.bounded(alphabetSize)]);
        // Hex decoding yields at most one character per two inputs, rounded up for a lone last
        // digit, so 7 characters give at most 4. Hex encoding gives exactly two digits per UTF-16
        // unit, so decoding that gives back the same length.
        EXPECT_LE(hextostr(s).size(), (s.size() + 1) / 2);
        EXPECT_EQ(strtohex(s).size(), 2 * s.size());
        EXPECT_EQ(hextostr(strtohex(s)).size(), s.size());
        EXPECT_NO_THROW(UrlDecodeUtf8(s));
        // UrlDecodeWide may throw ConvertError on a non-hex group, which is allowed here;
        // otherwise it never makes the text longer.
        try {
            EXPECT_LE(UrlDecodeWide(s).size(), s.size());
        } catch (const ConvertError&) {
        }
        EXPECT_NO_THROW(WideToCodePage(s, 1251));
    }
}

TEST(Codecs, HugeInputsDecodeWhole) {
    QString escaped;
    // Each "%D0%AFz" decodes to "Яz", so 200,000 repetitions give 400,000 characters.
    for (int i = 0; i < 200000; ++i)
        escaped += QStringLiteral("%D0%AFz");
    const QString utf8 = UrlDecodeUtf8(escaped);
    ASSERT_EQ(utf8.size(), 400000);
    EXPECT_EQ(utf8.left(4), U(u"ЯzЯz"));

    QString wide;
    // "%04%2F" is U+042F, the same letter, taken as one wide unit.
    for (int i = 0; i < 200000; ++i)
        wide += QStringLiteral("%04%2Fz");
    const QString decoded = UrlDecodeWide(wide);
    ASSERT_EQ(decoded.size(), 400000);
    EXPECT_EQ(decoded.right(2), U(u"Яz"));

    // 500,000 letters make 1,000,000 hex digits, which is only 500,000 pairs and under the cap, so
    // nothing is cut.
    const QString text(500000, QChar(u'Я'));
    EXPECT_EQ(hextostr(strtohex(text)), text);
}

} // namespace
