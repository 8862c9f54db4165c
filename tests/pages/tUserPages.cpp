/*
 * Tests the favourites and history lists of UserPages, the page display's address tracking, and
 * how a page's title is taken from its HTML. The fixture opens a UserStore on a file under the
 * test root. Wire builds a UserPages over that store, or over none, and makes it the router's
 * fourth target, with ShowingTargets filling the other three slots. Every page the display shows
 * is reported to UserPages::Visited, which is how visits reach the store. Asks replaces the user's
 * dialogs and the clock with fields each test sets beforehand.
 */
#include "PagesFakes.h"
#include "pages/uPageAddress.h"
#include "pages/uUserPages.h"
#include "pages/uUserStore.h"

#include <QSet>
#include <QUrl>

namespace {

// Asks hands this fixed time out as the clock, so tests can compare the stored times of favourites
// and visits exactly.
const QDateTime kNoon(QDate(2026, 12, 1), QTime(12, 0));

// Targets that compose a page for every card and section still in the "catalogue" (the set below).
class ShowingTargets : public RecordingTargets {
public:
    ShowingTargets(Journal& j, PageDisplay& d) : RecordingTargets(j), display(d) {}
    void ShowOrgCard(const QString& id) override {
        RecordingTargets::ShowOrgCard(id);
        // Only ids still in orgs get a page. Removing an id leaves the call journaled but shows
        // nothing, which is how a test imitates an organisation deleted by an update.
        if (orgs.contains(id))
            display.ShowPage("<h2>" + orgs[id] + "</h2>card " + id);
    }
    void ShowDomFile(const QString& name) override {
        RecordingTargets::ShowDomFile(name);
        // The name is in bold, so PageTitle gives this page the title "dom x.htm".
        display.ShowDomPage("<b>dom " + name + "</b>", false);
    }
    void ShowDomItem(const QString& id) override {
        RecordingTargets::ShowDomItem(id);
        display.ShowDomPage("offer " + id, true);
    }
    PageDisplay& display;
    QHash<QString, QString> orgs{{"5", "ООО &laquo;Кирпич&raquo;"}, {"6", "Бетон"}};
};

class UserPagesTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        file = root + QStringLiteral("user/user.db");
        store = std::make_unique<UserStore>(file);
        // This is set before pages exists, and the lambda reads pages only when a page is shown.
        // Each test must therefore call Wire before it routes or shows anything.
        display.onPageShown = [this](const PageAddress& a, const QString& t) { pages->Visited(a, t); };
        Put(QStringLiteral("info/doc.htm"), "<h3>SNiP 2.01</h3>text");
    }
    UserPages::Asks Asks() {
        // Rename dialog: it records the current caption and returns answer. A nullopt answer
        // stands for a cancelled dialog, so the caption stays.
        return {[this](const QString& old) {
                    asked << old;
                    return answer;
                },
                [this](const QString& q) {
                    // Confirmation dialog: it records the question and returns confirmed. False
                    // makes hist-clear leave the history alone.
                    asked << q;
                    return confirmed;
                },
                [] { return kNoon; }};
    }
    // The link of the list page on screen whose text is caption.
    QString LinkTo(const QString& action, qint64 id) const { return "about:" + pages->Link(action, id); }

    ShowingTargets showing{journal, display};
    QString file;
    std::unique_ptr<UserStore> store;
    QStringList asked;
    std::optional<QString> answer;
    bool confirmed = true;
    std::unique_ptr<UserPages> pages;
    // The lists over the store (none: the user's file could not be opened), wired to the router.
    void Wire(UserStore* over, qint64 historyMax = 5000) {
        pages = std::make_unique<UserPages>(
            ctx, over, [this](const PageAddress& a) { Route(a.url, a.post); }, Asks(), historyMax, "tok");
        router.SetTargets({&showing, &showing, &showing, pages.get()});
    }
};

TEST(PageTitle, FromTheGivenTitleTheFirstHeadingOrTheTitleTag) {
    struct Case {
        QString title, html, expected;
    } cases[] = {
        {"Раздел &amp; Ко", "<h1>other</h1>", "Раздел & Ко"},
        {"  ", "<p>x</p><h2> ООО &laquo;Кирпич&raquo; </h2><b>b</b>", "ООО «Кирпич»"},
        {"", "<b><img src=x></b><strong>Бетон <i>М300</i></strong>", "Бетон М300"},
        {"", "<h1><title_text></h1><h2>&lt;Кровля&gt; &#1040;&#x411;</h2>", "<Кровля> АБ"},
        {"", "<html><title>Велосипед</title><body>no heading</body>", "Велосипед"},
        {"", "<p>nothing</p>", ""},
        // An organisation's card: its labels are bold, its name is a bold styled block.
        {"",
         "<table><tr><td><div style=\"font-size: 18px; font-weight: bold\">ООО Кровля</div>"
         "<div>Общество</div></td></tr><tr><td><b>Адрес:</b> ул. Ленина</td></tr></table>",
         "ООО Кровля"},
        {"", "<td><b>Адрес:</b> x</td><span style=\"font-weight:700\">Name</span>", "Name"},
        {"", "<div class=\"dom_caption\">Предложения недвижимости</div><td><b>Тип</b></td>",
         "Предложения недвижимости"},
        {"", "<h1>" + QString(300, QChar(u'я')) + "</h1>", QString(199, QChar(u'я')) + QChar(0x2026)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageaddress::PageTitle(c.title, c.html), c.expected) << c.html.toStdString();
}

TEST_F(UserPagesTest, TheDisplayKnowsTheAddressOfThePageOnScreenThroughTheHistory) {
    Wire(nullptr);
    Route("about:<idorg>5");
    EXPECT_EQ(display.CurrentAddress(), (PageAddress{"about:<idorg>5", {}}));
    EXPECT_EQ(display.CurrentTitle(), QStringLiteral("ООО «Кирпич»"));
    Route("about:<linksearch>info/doc.htm");
    EXPECT_EQ(display.CurrentTitle(), QStringLiteral("SNiP 2.01"));
    Route("about:<search>", "search_text=abc"); // the recording catalogue shows nothing: the page stays
    EXPECT_EQ(display.CurrentAddress().url, QStringLiteral("about:<linksearch>info/doc.htm"));
    // Back skips the search, which never reached the screen, and returns to the card.
    display.sbBackClick();
    EXPECT_EQ(display.CurrentAddress().url, QStringLiteral("about:<idorg>5"));
    display.sbNextClick();
    EXPECT_EQ(display.CurrentAddress().url, QStringLiteral("about:<linksearch>info/doc.htm"));
    Route("about:<dom_file>x.htm"); // not in the page history, on screen all the same
    EXPECT_EQ(display.CurrentAddress().url, QStringLiteral("about:<dom_file>x.htm"));
    EXPECT_EQ(display.CurrentTitle(), QStringLiteral("dom x.htm"));
    display.sbBackClick();
    EXPECT_EQ(display.CurrentAddress().url, QStringLiteral("about:<idorg>5"));
    // A page written outside the router has no address unless its opener announces one.
    display.ShowPage(QStringLiteral("<h1>free</h1>"));
    EXPECT_TRUE(display.CurrentAddress().Empty());
    // The address-history steps never count as addresses of their own.
    Route("about:<back_page_dom>");
    EXPECT_TRUE(display.AnnouncedAddress().Empty());
}

TEST_F(UserPagesTest, FavouritesAndHistorySurviveARestartOfTheStore) {
    Wire(store.get());
    Route("about:<idorg>5");
    // Adding the same address twice reports AlreadyThere and stores no second entry.
    EXPECT_EQ(pages->AddCurrent(), UserPages::Added::Added);
    EXPECT_EQ(pages->AddCurrent(), UserPages::Added::AlreadyThere);
    Route("about:<linksearch>info/doc.htm");
    EXPECT_EQ(pages->AddCurrent(), UserPages::Added::Added);
    display.ShowPage(QStringLiteral("free"));
    EXPECT_EQ(pages->AddCurrent(), UserPages::Added::NoAddress);

    // Reopening the same file stands for a restart, so both lists must come back from disk.
    store = std::make_unique<UserStore>(file); // the next run
    const auto favourites = store->Favourites();
    // Favourites come back oldest first; visits come back newest first, as the next checks show.
    ASSERT_EQ(favourites.size(), 2u);
    EXPECT_EQ(favourites[0].address.url, QStringLiteral("about:<idorg>5"));
    EXPECT_EQ(favourites[0].title, QStringLiteral("ООО «Кирпич»"));
    EXPECT_EQ(favourites[1].title, QStringLiteral("SNiP 2.01"));
    EXPECT_EQ(favourites[0].when, kNoon);
    const auto visits = store->Visits();
    ASSERT_EQ(visits.size(), 2u); // the page without an address is no visit
    EXPECT_EQ(visits[0].address.url, QStringLiteral("about:<linksearch>info/doc.htm"));
    EXPECT_EQ(visits[1].title, QStringLiteral("ООО «Кирпич»"));
    EXPECT_EQ(visits[1].when, kNoon);
}

TEST_F(UserPagesTest, AFavouriteOpensThroughTheRouterAndIsRenamedAndRemovedFromTheList) {
    Wire(store.get());
    const qint64 card = store->AddFavourite({"about:<idorg>6", {}}, "Бетон", kNoon);
    const qint64 search =
        store->AddFavourite({"about:<search>", "search_type=0&search_text=x"}, "Поиск", kNoon);

    Route(LinkTo("fav-open", card));
    EXPECT_EQ(journal.last(), QStringLiteral("ShowOrgCard|6"));
    EXPECT_TRUE(pane.Last().contains(QStringLiteral("card 6")));
    Route(LinkTo("fav-open", search));
    EXPECT_EQ(journal.last(), QStringLiteral("SearchFromPost|search_type=0&search_text=x"));

    // The answer is trimmed and inner runs of spaces collapse to one: "  Бетон   и раствор " is
    // stored as "Бетон и раствор".
    answer = QStringLiteral("  Бетон   и раствор ");
    Route(LinkTo("fav-rename", card));
    // The dialog is given the current caption to edit.
    EXPECT_EQ(asked.last(), QStringLiteral("Бетон"));
    EXPECT_EQ(store->Favourite(card)->title, QStringLiteral("Бетон и раствор"));
    EXPECT_TRUE(pane.Last().contains(QStringLiteral("Бетон и раствор")));
    answer.reset(); // cancelled: the caption stays
    Route(LinkTo("fav-rename", card));
    EXPECT_EQ(store->Favourite(card)->title, QStringLiteral("Бетон и раствор"));

    Route(LinkTo("fav-remove", card));
    EXPECT_FALSE(store->Favourite(card));
    EXPECT_FALSE(pane.Last().contains(QStringLiteral("Бетон")));
    EXPECT_TRUE(pane.Last().contains(QStringLiteral("Поиск")));
    // The lists themselves are neither visits nor favourites.
    EXPECT_TRUE(display.CurrentAddress().Empty());

    // A link of the same shape without this run's token does nothing.
    const int writes = display.Writes();
    // This link has "other" where the token "tok" belongs, so neither the store nor the display
    // changes.
    Route("about:<user_list>other/fav-remove/" + QString::number(search));
    EXPECT_TRUE(store->Favourite(search));
    EXPECT_EQ(display.Writes(), writes);
}

TEST_F(UserPagesTest, AnEntryWhoseTargetIsGoneSaysSo) {
    Wire(store.get());
    Put(QStringLiteral("info/old.htm"), "<h1>old</h1>");
    const qint64 card = store->AddFavourite({"about:<idorg>5", {}}, "Кирпич", kNoon);
    const qint64 page = store->AddFavourite({"about:<linksearch>info/old.htm", {}}, "Старый документ", kNoon);
    showing.orgs.remove("5"); // an update deleted the organisation
    // The file is deleted, so the favourite's document no longer exists.
    QFile::remove(ctx.programFolder + "info/old.htm");

    for (const qint64 id : {card, page}) {
        Route(LinkTo("fav-open", id));
        EXPECT_TRUE(pane.Last().contains(QStringLiteral("больше не открывается"))) << id;
        EXPECT_TRUE(pane.Last().contains(pages->Link("fav-remove", id).toHtmlEscaped())) << id;
    }
    // The gone page is not opened at all; the card was asked for and gave nothing.
    EXPECT_EQ(journal.filter(QStringLiteral("ShowOrgCard")).size(), 1);
    EXPECT_TRUE(store->Visits().empty());
}

TEST_F(UserPagesTest, AnOfferAnUpdateTookAwayIsGoneThoughItsListingStillComposes) {
    // This is a separate database whose visibledom column decides availability: id 1 is visible,
    // id 2 hidden, id 3 absent. Only id 1 reaches ShowDomItem; the other two produce the "gone"
    // note and no journal entry.
    Connection arch(Connection::OpenMode::OwnFile);
    arch.SetDatabase(root + "arch.db");
    Exec(arch, "CREATE TABLE jos_db2_dom_list (id INTEGER, visibledom INTEGER);"
               "INSERT INTO jos_db2_dom_list VALUES (1, 1), (2, 0);");
    ctx.db = &arch;
    Wire(store.get());
    for (const auto& [id, gone] : {std::pair{"1", false}, {"2", true}, {"3", true}}) {
        const qint64 entry =
            store->AddFavourite({QStringLiteral("about:?ItemDomID=") + id, {}}, "Дом", kNoon);
        journal.clear();
        Route(LinkTo("fav-open", entry));
        EXPECT_EQ(pane.Last().contains(QStringLiteral("больше не открывается")), gone) << id;
        EXPECT_EQ(journal, gone ? QStringList() : QStringList{QStringLiteral("ShowDomItem|1")}) << id;
    }
    // arch is local to this test, so ctx.db is cleared before arch goes out of scope.
    ctx.db = nullptr;
}

TEST_F(UserPagesTest, HostileTitlesAreEscapedInBothLists) {
    Wire(store.get());
    // The title mixes a script tag, an attribute break-out and an already-escaped entity.
    const QString hostile = QStringLiteral("<script>alert(1)</script>\"><img src=x onerror=alert(2)>&amp;");
    store->AddFavourite({"about:<idorg>5", {}}, hostile, kNoon);
    store->AddVisit({"about:<idorg>5", {}}, hostile, kNoon, 10);
    pages->ShowFavourites();
    const QString favourites = pane.Last();
    pages->ShowHistory(hostile);
    const QString history = pane.Last();
    for (const QString& page : {favourites, history}) {
        EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
        EXPECT_FALSE(page.contains(QStringLiteral("<img")));
        EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&gt;&lt;img")));
        // "&amp;" shows up as "&amp;amp;", so titles are escaped as plain text and never decoded
        // first.
        EXPECT_TRUE(page.contains(QStringLiteral("&amp;amp;")));
    }
}

TEST_F(UserPagesTest, HistoryIsBoundedSearchableAndCleared) {
    // With a limit of 3, only the last three of the five visits are kept, newest first. visits[0]
    // is therefore the final <idorg>5.
    Wire(store.get(), 3);
    for (const char* id : {"5", "6", "5", "6", "5"})
        Route(QStringLiteral("about:<idorg>") + id);
    auto visits = store->Visits();
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].address.url, QStringLiteral("about:<idorg>5"));

    // The page's own search box: "кирпич" in another letter case, as the form sends it.
    const QByteArray body = "q=" + QUrl::toPercentEncoding(QStringLiteral("КИРПИЧ")) + "+";
    Route(LinkTo("hist-search", 0), body);
    EXPECT_TRUE(pane.Last().contains(QStringLiteral("value=\"КИРПИЧ \"")));
    EXPECT_EQ(pane.Last().count(QStringLiteral("hist-open")), 2);
    EXPECT_EQ(store->Visits(QStringLiteral("бетон")).size(), 1u);

    const qint64 newest = visits[0].id;
    Route(LinkTo("hist-open", newest));
    EXPECT_EQ(journal.last(), QStringLiteral("ShowOrgCard|5"));

    confirmed = false;
    // While confirmation is refused, clearing leaves every visit in place.
    Route(LinkTo("hist-clear", 0));
    EXPECT_FALSE(store->Visits().empty());
    confirmed = true;
    Route(LinkTo("hist-clear", 0));
    EXPECT_TRUE(store->Visits().empty());
    EXPECT_TRUE(pane.Last().contains(QStringLiteral("История пуста.")));
    // A fresh store on the same file shows the clear was written to disk.
    EXPECT_TRUE(UserStore(file).Visits().empty());
}

TEST_F(UserPagesTest, WithoutTheUsersFileTheListsSaySo) {
    Wire(nullptr);
    pages->ShowFavourites();
    EXPECT_TRUE(pane.Last().contains(QStringLiteral("не удалось открыть")));
    Route("about:<idorg>5");
    // With no store, adding reports Failed, which is kept apart from NoAddress.
    EXPECT_EQ(pages->AddCurrent(), UserPages::Added::Failed);
}

} // namespace
