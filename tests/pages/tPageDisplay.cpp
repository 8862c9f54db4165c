/*
 * Tests the page display's two histories against the recording pane: framed pages kept as
 * "scroll:#page" entries (stNextPage, at most MaxPages) and walked with sbBackClick and
 * sbNextClick, and DOM addresses (stNextPageStr) walked by routing <back_page_dom> and
 * <next_page_dom>. Each test shows pages through the fixture's templates, then reads back the
 * pane's writes, the scroll positions set on it and the button states the display reports through
 * onButtonStates. Framed builds the expected output of the index.htm template for a body with an
 * empty title.
 */
#include "PagesFakes.h"

namespace {

class DisplayTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        // Both flags start true, so a false value can only come from a state the display reported.
        display.onButtonStates = [this](bool back, bool next) {
            backOn = back;
            nextOn = next;
        };
    }
    // The program folder fills <file_path>, the title stays empty and the body fills <oher_text>.
    QString Framed(const QString& body) const { return "FRAME[" + ctx.programFolder + "||" + body + "]"; }
    // Shows a page after scrolling the one on screen to scrollBefore.
    void Show(const QString& body, int scrollBefore) {
        // The pane's scroll at the moment a new page is shown is stored into the entry being left:
        // after showing A, B at 10 and C at 20, going back to B sets scroll 20.
        pane.scroll = scrollBefore;
        display.ShowPage(body);
    }
    bool backOn = true;
    bool nextOn = true;
};

TEST_F(DisplayTest, FramesRecordsAndWrites) {
    display.ShowPage(QStringLiteral("body <file_path>"), QStringLiteral("T"));
    ASSERT_EQ(pane.writes.size(), 1);
    // The body is inserted after <file_path> was filled: its own placeholder stays.
    EXPECT_EQ(pane.writes[0], "FRAME[" + ctx.programFolder + "|T|body <file_path>]");
    // A new entry starts with scroll 0 and holds the whole written frame; with a single entry
    // neither button is enabled.
    EXPECT_EQ(display.stNextPage(), QStringList{"0:#" + pane.writes[0]});
    EXPECT_FALSE(backOn);
    EXPECT_FALSE(nextOn);

    display.ShowBarePage(QStringLiteral("<b>bare</b>"));
    EXPECT_EQ(pane.writes.last(), QStringLiteral("<b>bare</b>"));
    // A bare page is written without the frame but is still recorded, so the index moves to 1 and
    // back becomes enabled.
    EXPECT_EQ(display.indexNextPage(), 1);
    EXPECT_TRUE(backOn);
}

TEST_F(DisplayTest, BackBackThenNewPageDropsTheNewerEntries) {
    Show("A", 0);
    Show("B", 10);
    Show("C", 20);
    pane.scroll = 30;
    display.sbBackClick();
    EXPECT_EQ(pane.writes.last(), Framed("B"));
    EXPECT_EQ(pane.scrollsSet.last(), 20);
    EXPECT_TRUE(backOn);
    EXPECT_TRUE(nextOn);
    display.sbBackClick();
    EXPECT_EQ(pane.writes.last(), Framed("A"));
    EXPECT_EQ(pane.scrollsSet.last(), 10);
    EXPECT_FALSE(backOn);
    // The five writes are A, B, C, B, A; back at the oldest entry writes nothing.
    display.sbBackClick(); // nothing before A
    EXPECT_EQ(pane.writes.size(), 5);

    // Showing a page while at index 0 drops B and C, stores the current scroll 5 into A, and
    // appends D as the newest entry.
    Show("D", 5);
    ASSERT_EQ(display.stNextPage().size(), 2);
    EXPECT_EQ(display.stNextPage()[0], "5:#" + Framed("A"));
    EXPECT_EQ(PageDisplay::GetHistoryPage(display.stNextPage()[1]), Framed("D"));
    EXPECT_TRUE(backOn);
    EXPECT_FALSE(nextOn);
    display.sbNextClick(); // nothing after D
    EXPECT_EQ(pane.writes.last(), Framed("D"));
}

TEST_F(DisplayTest, ElevenPagesKeepTheLastTen) {
    // With MaxPages entries kept, page "1" falls off; the twelve back clicks stop at page "2",
    // whose stored scroll 3 is the scroll given when page "3" was shown.
    for (int i = 1; i <= 11; ++i)
        Show(QString::number(i), i);
    ASSERT_EQ(display.stNextPage().size(), PageDisplay::MaxPages);
    EXPECT_EQ(display.indexNextPage(), 9);
    for (int i = 0; i < 12; ++i)
        display.sbBackClick();
    EXPECT_EQ(display.indexNextPage(), 0);
    EXPECT_EQ(pane.writes.last(), Framed("2"));
    EXPECT_EQ(pane.scrollsSet.last(), 3);
    EXPECT_FALSE(backOn);
    EXPECT_TRUE(nextOn);
}

TEST_F(DisplayTest, DomPageIsNotRecordedAndLendsItsScrollToTheEntryShown) {
    Show("A", 0);
    Show("B", 7);
    // A DOM page uses index2.htm; true fills <dom_menu> from dom_menu.htm, false leaves the
    // placeholder, and neither call adds an entry, so the size stays 2.
    display.ShowDomPage(QStringLiteral("X"), true);
    EXPECT_EQ(pane.writes.last(), "DOM[" + ctx.programFolder + "|MENU|X]");
    display.ShowDomPage(QStringLiteral("Y"), false);
    EXPECT_EQ(pane.writes.last(), "DOM[" + ctx.programFolder + "|<dom_menu>|Y]");
    EXPECT_EQ(display.stNextPage().size(), 2);
    pane.scroll = 55;
    // Leaving the DOM page, its scroll 55 is stored into B, the entry that was on screen before
    // it.
    display.sbBackClick();
    EXPECT_EQ(pane.writes.last(), Framed("A"));
    EXPECT_EQ(PageDisplay::GetHistoryScroll(display.stNextPage()[1]), 55);
}

TEST_F(DisplayTest, ForwardFromTheFirstEntryKeepsItsStoredScroll) {
    Show("A", 0);
    Show("B", 10);
    display.sbBackClick();
    pane.scroll = 99;
    // Stepping forward from index 0 writes B but leaves A's stored scroll at 10 rather than taking
    // the pane's 99.
    display.sbNextClick();
    EXPECT_EQ(pane.writes.last(), Framed("B"));
    EXPECT_EQ(PageDisplay::GetHistoryScroll(display.stNextPage()[0]), 10);
}

TEST_F(DisplayTest, MissingFrameGivesAnEmptyPage) {
    QFile::remove(ctx.programFolder + "info/index.htm");
    // Without the frame template the display writes an empty string instead of the body.
    display.ShowPage(QStringLiteral("lost"));
    EXPECT_EQ(pane.writes.last(), QString());
}

TEST_F(DisplayTest, NewestEntryIsRewrittenAtItsScroll) {
    Show("A", 0);
    Show("B", 4);
    pane.scroll = 6;
    display.sbBackClick(); // B stores 6
    pane.scroll = 3;
    // ShowNewestPage writes the newest entry at its stored scroll 6, ignoring the pane's 3, and
    // leaves the index on A.
    display.ShowNewestPage();
    EXPECT_EQ(pane.writes.last(), Framed("B"));
    EXPECT_EQ(pane.scrollsSet.last(), 6);
    EXPECT_EQ(display.indexNextPage(), 0);
}

TEST(HistoryEntry, Operations) {
    // An entry is "scroll:#page"; only the text before the first ":#" is the scroll, so a page
    // that itself contains ":#" stays whole, and text without the separator is left as it is.
    EXPECT_EQ(PageDisplay::SetHistoryScroll(15, "0:#<p>1:#2</p>"), "15:#<p>1:#2</p>");
    EXPECT_EQ(PageDisplay::SetHistoryScroll(15, "no separator"), "no separator");
    EXPECT_EQ(PageDisplay::GetHistoryScroll("42:#x"), 42);
    // A scroll that is not a whole number, or a missing separator, reads as 0; a missing separator
    // also gives an empty page.
    EXPECT_EQ(PageDisplay::GetHistoryScroll("4a:#x"), 0);
    EXPECT_EQ(PageDisplay::GetHistoryScroll("42"), 0);
    EXPECT_EQ(PageDisplay::GetHistoryPage("42:#a:#b"), "a:#b");
    EXPECT_EQ(PageDisplay::GetHistoryPage("42"), "");
}

TEST_F(DisplayTest, AddressHistoryWalk) {
    // Both addresses are DOM pages the router records in the address history in arrival order.
    const QString p1 = QStringLiteral("about:blank?PageNextDomList=1&SortDom=");
    const QString p2 = QStringLiteral("about:blank?ItemDomID=5");
    EXPECT_TRUE(Route(p1));
    EXPECT_TRUE(Route(p2));
    EXPECT_EQ(display.stNextPageStr(), (QStringList{p1, p2}));

    // Back link: P1 again, reached through the router without being recorded.
    EXPECT_TRUE(Route(QStringLiteral("about:<back_page_dom>")));
    // The back link makes the pane navigate to p1 instead of writing it; KeyNextPageStr is false
    // until that navigation is routed, which then sets it true and does not record p1 a second
    // time.
    ASSERT_EQ(pane.navigations, QStringList{p1});
    EXPECT_FALSE(display.KeyNextPageStr());
    Route(pane.navigations.last());
    EXPECT_TRUE(display.KeyNextPageStr());
    EXPECT_EQ(display.stNextPageStr().size(), 2);
    // indexNextPageStr counts steps back from the newest address, which is 0.
    EXPECT_EQ(display.indexNextPageStr(), 1);

    // Back past the oldest: the real-estate tab.
    journal.clear();
    Route(QStringLiteral("about:<back_page_dom>"));
    // With two addresses, index 2 lies past the oldest one, and that step calls the real-estate
    // tab of the targets instead of navigating.
    EXPECT_EQ(journal, QStringList{"bTabNedvClick"});
    EXPECT_EQ(display.indexNextPageStr(), 2);
    journal.clear();
    Route(QStringLiteral("about:<back_page_dom>")); // nothing further back
    EXPECT_TRUE(journal.isEmpty());

    // Forward: P1.
    Route(QStringLiteral("about:<next_page_dom>"));
    EXPECT_EQ(pane.navigations.last(), p1);
    Route(pane.navigations.last());
    EXPECT_EQ(display.indexNextPageStr(), 1);

    // A new address after stepping back replaces the newer entries.
    const QString p3 = QStringLiteral("about:blank?ItemDomID=9");
    // The new address replaces p2, the entry newer than index 1, and the index returns to 0.
    Route(p3);
    EXPECT_EQ(display.stNextPageStr(), (QStringList{p1, p3}));
    EXPECT_EQ(display.indexNextPageStr(), 0);
    const qsizetype navigations = pane.navigations.size();
    Route(QStringLiteral("about:<next_page_dom>")); // already newest
    EXPECT_EQ(pane.navigations.size(), navigations);
}

} // namespace
