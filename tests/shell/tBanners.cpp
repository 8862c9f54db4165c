/*
 * Tests LeftBanner and BannerPanes. LeftBanner reads banners/left/left.htm under the program
 * folder and returns one line per call, wrapping back to the first line after the last. It detects
 * the file's encoding and puts the program folder in place of <FILE_PATH>. BannerPanes writes and
 * styles its four panes and builds the two right banners' HTML. Each test writes the file through
 * the fixture before it constructs a banner, then advances the rotation with Shown.
 */
#include "shell/uBanners.h"
#include "support/Recorders.h"
#include "util/uCodePage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary program folder, so banner files written by one test never reach
// another.
class LeftBannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters because the folder is used as a prefix: the file-path test
        // expects it pasted directly before "banners\\…".
        folder = dir.path() + QLatin1Char('/');
    }
    void WriteBanners(const QByteArray& bytes) {
        // Truncate lets a test rewrite the file shorter while a banner is running without old
        // bytes staying at the end.
        QDir().mkpath(folder + QStringLiteral("banners/left"));
        QFile f(folder + QStringLiteral("banners/left/left.htm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Returns the results of calls successive calls, so the banner's rotation moves forward by
    // calls steps.
    QStringList Shown(LeftBanner& banner, int calls) {
        QStringList shown;
        for (int i = 0; i < calls; ++i)
            shown << banner.LeftBannerLine();
        return shown;
    }

    QTemporaryDir dir;
    QString folder;
};

} // namespace

TEST_F(LeftBannerTest, RotatesThroughTheLinesInFileOrder) {
    // The endings are CRLF, LF and a trailing CRLF, and the expected result is exactly three
    // lines, with no empty fourth one.
    WriteBanners("<a>0</a>\r\n<a>1</a>\n<a>2</a>\r\n");
    LeftBanner banner(folder);
    EXPECT_EQ(Shown(banner, 7), (QStringList{"<a>0</a>", "<a>1</a>", "<a>2</a>", "<a>0</a>", "<a>1</a>",
                                             "<a>2</a>", "<a>0</a>"}));
    // Seven calls over three lines leave the next index at 7 mod 3 = 1.
    EXPECT_EQ(banner.indexLeftBanner(), 1);
}

TEST_F(LeftBannerTest, OneLineEveryTimeAndEmptyFileNothing) {
    // A file without a line ending still gives one line, and the index wraps to 1 mod 1 = 0.
    WriteBanners("<b>only</b>");
    LeftBanner one(folder);
    EXPECT_EQ(Shown(one, 3), (QStringList{"<b>only</b>", "<b>only</b>", "<b>only</b>"}));
    EXPECT_EQ(one.indexLeftBanner(), 0);

    WriteBanners("");
    LeftBanner empty(folder);
    // An empty file gives a null QString on every call, and its index stays at 0.
    EXPECT_EQ(Shown(empty, 2), (QStringList{QString(), QString()}));
    EXPECT_EQ(empty.indexLeftBanner(), 0);

    QFile::remove(folder + QStringLiteral("banners/left/left.htm"));
    // With the file deleted after construction, the call still returns an empty string and not a
    // line kept from before.
    EXPECT_EQ(empty.LeftBannerLine(), QString());
}

TEST_F(LeftBannerTest, FilePathIsTheProgramFolderAndTextIsWindows1251) {
    // A lone CR also ends a line. Without a byte order mark the bytes are read as Windows-1251,
    // and <FILE_PATH> becomes the program folder.
    WriteBanners(cp1251::Encode(QStringLiteral("<img src=\"<FILE_PATH>banners\\кирпич.gif\">\rвторой")));
    LeftBanner banner(folder);
    EXPECT_EQ(banner.LeftBannerLine(),
              QStringLiteral("<img src=\"") + folder + QStringLiteral("banners\\кирпич.gif\">"));
    EXPECT_EQ(banner.LeftBannerLine(), QStringLiteral("второй"));
}

TEST_F(LeftBannerTest, ByteOrderMarkSelectsTheEncoding) {
    // With the UTF-8 byte order mark the same Cyrillic is read as UTF-8, and the mark does not
    // appear in the first line.
    WriteBanners(QByteArray("\xEF\xBB\xBF") + QStringLiteral("кровля\r\nбетон").toUtf8());
    LeftBanner banner(folder);
    EXPECT_EQ(Shown(banner, 2), (QStringList{QStringLiteral("кровля"), QStringLiteral("бетон")}));
}

TEST_F(LeftBannerTest, ShorterFileWhileRunningStartsAgainAtItsFirstLine) {
    WriteBanners("a\nb\nc\n");
    LeftBanner banner(folder);
    Shown(banner, 2); // the next is line 2
    WriteBanners("x\ny\n");
    // The new file has only two lines, so the pending index 2 is past its end and the rotation
    // starts again at "x" instead of failing.
    EXPECT_EQ(Shown(banner, 3), (QStringList{"x", "y", "x"}));
}

TEST(BannerPanes, WritersStyleTheBodyAndTheHeaderKeepsSideMargins) {
    RecordingPane left, right1, right2, top;
    BannerPanes panes(left, right1, right2, top);
    panes.webl1_write(QStringLiteral("L"));
    panes.webr1_write(QStringLiteral("R1"));
    panes.webr2_write(QStringLiteral("R2"));
    panes.webt1_write(QStringLiteral("T"));
    const QStringList zero{QStringLiteral("write"), QStringLiteral("style 0 0 0 0")};
    EXPECT_EQ(left.calls, zero);
    EXPECT_EQ(right1.calls, zero);
    EXPECT_EQ(right2.calls, zero);
    // Only the header pane gets 50 in the last two values of its style, which are its side
    // margins; the body panes get all zeros.
    EXPECT_EQ(top.calls, (QStringList{QStringLiteral("write"), QStringLiteral("style 0 0 50 50")}));
    EXPECT_EQ((QStringList{left.Last(), right1.Last(), right2.Last(), top.Last()}),
              (QStringList{"L", "R1", "R2", "T"}));

    // A load of the pane's own puts the header's side margins back to 0; the other panes stay at 0.
    panes.WireDocumentComplete();
    for (RecordingPane* pane : {&left, &right1, &right2, &top}) {
        pane->calls.clear();
        ASSERT_TRUE(pane->onDocumentComplete);
        pane->onDocumentComplete();
        EXPECT_EQ(pane->calls, QStringList{QStringLiteral("style 0 0 0 0")});
    }
}

TEST(BannerPanes, RightBannersLinkTheirPagesAndShowTheirPictures) {
    const QString folder = QStringLiteral("/opt/velomar/");
    // The picture path is the folder followed by "banners\\…", while the link keeps its <id_rb1>
    // marker for routing to handle.
    EXPECT_EQ(BannerPanes::RightBanner1(folder),
              QStringLiteral("<html><center><a href=\"<id_rb1>pages\\rundo\\index.htm\"><img border=0 "
                             "src=\"/opt/velomar/banners\\banerlimta.gif\"></a></center></html>"));
    EXPECT_EQ(BannerPanes::RightBanner2(folder),
              QStringLiteral("<html><center><a href=\"<id_rb2>pages\\pelmorin\\index.html\"><img border=0 "
                             "src=\"/opt/velomar/banners\\banersolvo.gif\"></a></center></html>"));
}
