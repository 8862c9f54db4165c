/*
 * Tests the organisation pages of the catalogue (section list, card, mail line, hide and show
 * flag, section titles) and the tree group and tree file pages opened through Catalogue.
 * OrgPagesTest joins PagesFixture to a gtest fixture. Its helper Listed writes an organisation row
 * and links it to section 5. OrgPages then writes HTML pages, which the tests read back through
 * ListedIds, LastTitle, LastBody and Pages. The TreePage tests build their own PagesFixture and
 * connect CatalogueTrees to Catalogue before they click.
 */
#include "PagesFixture.h"

#include "catalogue/uCatalogue.h"
#include "catalogue/uOrgPages.h"

#include "catalogue/uCatalogueTrees.h"
#include "database/uDatabase.h"

#include <QTreeWidget>
#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Cols = QMap<QString, QString>;

class OrgPagesTest : public ::testing::Test, public PagesFixture {
protected:
    // nodes is declared before pages, so it exists when the lambda is stored. The lambda reads it
    // only when pages asks, which is after the body below has filled it.
    OrgPagesTest() : pages(ctx, [this] { return nodes; }) {
        StandardCatalogueTree(*db);
        // Only the entries with middle value 1 answer SectionTitle, as the last OrgPagesTest test
        // shows; 12 is the locality used by Listed.
        nodes = {{QStringLiteral("Новосибирск"), 0, 12},
                 {QStringLiteral("Кирпич и блоки"), 1, 5},
                 {QStringLiteral("Кровельные материалы"), 1, 7}};
    }
    // An organisation of locality 12 linked to section 5.
    void Listed(int id, const QString& name, Cols cols = {}) {
        // A city_org given by the caller is kept, which is how a test places an organisation
        // outside the listed locality.
        if (!cols.contains(QStringLiteral("city_org")))
            cols.insert(QStringLiteral("city_org"), QStringLiteral("12"));
        db->Org(id, name, cols);
        db->Link(5, id);
    }
    QString Cd(int id) {
        auto q = DBCrate(db->Db());
        // The id is bound as a parameter, so Cd reads back the stored flag exactly as the pages
        // left it.
        q->Add(QStringLiteral("select cd from organizations where id_org = ?"));
        q->Open({id});
        return q->Field(0);
    }

    QList<CatalogueNode> nodes;
    OrgPages pages;
};

// Expected visitor order: banner first (2), then article (3), then the rest by name (Альфа 1,
// Гамма 5). Rows flagged y or Y are shown. Rows flagged n, N or empty, and the row in locality 20,
// are left out.
TEST_F(OrgPagesTest, ListOrdersByBannerArticleNameAndSkipsHiddenOnes) {
    Listed(1, QStringLiteral("Альфа"));
    Listed(2, QStringLiteral("Яхонт"), {{"baner_org", "y"}, {"baner_name_org", "yahont"}});
    Listed(3, QStringLiteral("Мастер"), {{"page_name_org", "master"}});
    Listed(4, QStringLiteral("Бета"), {{"cd", "n"}});
    Listed(5, QStringLiteral("Гамма"), {{"cd", "Y"}});
    Listed(6, QStringLiteral("Дельта"), {{"cd", ""}});
    Listed(7, QStringLiteral("Ворота"), {{"cd", "N"}});
    Listed(8, QStringLiteral("Чужой"), {{"city_org", "20"}});
    pages.ShowSectionList(QStringLiteral("5"), QStringLiteral("12"));
    EXPECT_EQ(ListedIds(), (QStringList{"2", "3", "1", "5"}));
    EXPECT_EQ(LastTitle(), QStringLiteral("Кирпич и блоки"));
    const QString body = LastBody();
    EXPECT_TRUE(
        body.contains(QStringLiteral("<img src=\"") + folder + QStringLiteral("banners\\yahont.gif\">")));
    EXPECT_TRUE(body.contains(QStringLiteral("<a href=\"<stati>") + folder +
                              QStringLiteral("pages\\master\\index.htm\" style=\"color: #DD0000;\">")));
    // A visitor's page carries no admin hide link and no leftover file path placeholder.
    EXPECT_FALSE(body.contains(QStringLiteral("<idorgno>")));
    EXPECT_FALSE(body.contains(QStringLiteral("<file_path>")));

    // In admin mode every organisation of the locality appears, hidden ones included, in the same
    // banner, article, name order, so Бета 4 and Ворота 7 slot in alphabetically.
    ctx.adminMode = true;
    pages.ShowSectionList(QStringLiteral("5"), QStringLiteral("12"));
    EXPECT_EQ(ListedIds(), (QStringList{"2", "3", "1", "4", "7", "5", "6"}));
    // A row flagged y gets the green hide link, while 5 flagged Y gets the red show link like the
    // hidden 4. Admin pages carry no article links.
    EXPECT_TRUE(LastBody().contains(
        QStringLiteral("<a href=\"<idorgno>1\" style=\"color: #00DD00;\"><b>Скрыть</b></a>")));
    EXPECT_TRUE(LastBody().contains(
        QStringLiteral("<a href=\"<idorgye>5\" style=\"color: #DD0000;\"><b>Показать</b></a>"))); // "Y"
    EXPECT_TRUE(LastBody().contains(QStringLiteral("<idorgye>4\"")));
    EXPECT_FALSE(LastBody().contains(QStringLiteral("<stati>")));
}

// None of the three calls may write a page. In the first, the only rows are outside the locality
// or hidden. In the second, the section id carries quotes and an or clause. The last runs after
// the section link table is dropped.
TEST_F(OrgPagesTest, NothingListedLeavesThePageOnScreen) {
    Listed(1, QStringLiteral("Чужой"), {{"city_org", "20"}});
    Listed(2, QStringLiteral("Скрытый"), {{"cd", "n"}});
    pages.ShowSectionList(QStringLiteral("5"), QStringLiteral("12"));
    pages.ShowSectionList(QStringLiteral("5\") or (\"1\"=\"1"), QStringLiteral("12"));
    EXPECT_EQ(Pages(), 0);
    db->Exec(QStringLiteral("DROP TABLE orginrazd;"));
    pages.ShowSectionList(QStringLiteral("5"), QStringLiteral("20"));
    EXPECT_EQ(Pages(), 0);
}

// Org 1 has the banner flag but a blank banner name, and org 2 has no flag, so each leaves the
// org_banner placeholder in its entry. The logo is taken from the prices folder. The literal
// backslash r backslash n pairs in the comment are removed in either case.
TEST_F(OrgPagesTest, EntryBlocksFollowTheirConditions) {
    Listed(1, QStringLiteral("Без баннера"), {{"baner_org", "Y"}, {"baner_name_org", "  "}});
    Listed(2, QStringLiteral("С логотипом"),
           {{"logo_org_file_name", "logo2.gif"}, {"comment_org", "кирпич\\r\\nблоки\\R\\N"}});
    pages.ShowSectionList(QStringLiteral("5"), QStringLiteral("12"));
    const QString body = LastBody();
    EXPECT_EQ(body.count(QStringLiteral("<org_banner>")), 2); // neither has a banner to show
    EXPECT_TRUE(
        body.contains(QStringLiteral("<img src=\"") + folder + QStringLiteral("prices\\logo2.gif\">")));
    EXPECT_FALSE(body.contains(QStringLiteral("\\r\\n")));
    EXPECT_FALSE(body.contains(QStringLiteral("\\R\\N")));
}

// A card is shown even for a row flagged n. Every block is filled because the price file exists.
// The section links come from both links, 5 from Listed and 7 added below, each carrying the
// organisation's locality 12.
TEST_F(OrgPagesTest, CardShowsEveryBlockOfItsRow) {
    WriteFile(QStringLiteral("prices/price1.xls"), QStringLiteral("x"));
    Listed(1, QStringLiteral("Полная"),
           {{"rukovod_org", "Иванов И. И."},
            {"price_org", "price1.xls"},
            {"page_name_org", "polnaya"},
            {"logo_org_file_name", "l1.gif"},
            {"baner_org", "y"},
            {"baner_name_org", "b1"},
            {"mail_org", "a@p.ru|b@p.ru"},
            {"comment_org", "бетон\\r\\nраствор"},
            {"cd", "n"}});
    db->Link(7, 1);
    pages.ShowCard(QStringLiteral("1"));
    ASSERT_EQ(Pages(), 1);
    const QString body = LastBody();
    EXPECT_TRUE(body.contains(QStringLiteral("<TR><TD><b>Руководитель:</b> Иванов И. И.</TD></TR>")));
    EXPECT_TRUE(body.contains(QStringLiteral("<b>Прайс:</b> <a href=\"<price>") + folder +
                              QStringLiteral("prices\\price1.xls\">Открыть</a>")));
    EXPECT_TRUE(body.contains(
        QStringLiteral("<a href=\"<stati>") + folder +
        QStringLiteral("pages\\polnaya\\index.htm\"><b><font size=\"+2\">С</font>татья</b></a>")));
    EXPECT_TRUE(
        body.contains(QStringLiteral("<BR><a href=\"<loadrazs>?&razd=5&sity=12\">Кирпич и блоки</a>")));
    EXPECT_TRUE(
        body.contains(QStringLiteral("<BR><a href=\"<loadrazs>?&razd=7&sity=12\">Кровельные материалы</a>")));
    EXPECT_TRUE(body.contains(QStringLiteral("banners\\b1.gif")));
    EXPECT_TRUE(body.contains(QStringLiteral("prices\\l1.gif")));
    // The mail column splits on the bar into one link per address, and the comment loses its
    // literal backslash pair, so бетон and раствор run together.
    EXPECT_TRUE(body.contains(
        QStringLiteral("<a href=\"mailto:a@p.ru\">a@p.ru</a>, <a href=\"mailto:b@p.ru\">b@p.ru</a>")));
    EXPECT_TRUE(body.contains(QStringLiteral("бетонраствор")));
    // A card sets no title, unlike the section list.
    EXPECT_EQ(LastTitle(), QString());
}

// Three blocks stay as bare placeholders: a price file not on disk, a manager name that is only a
// space, and no mails. A price path climbing out of the folder is treated like a missing file.
TEST_F(OrgPagesTest, CardLeavesAbsentBlocksUnfilled) {
    Listed(1, QStringLiteral("Скромная"), {{"price_org", "missing.xls"}, {"rukovod_org", " "}});
    Listed(2, QStringLiteral("Чужой прайс"), {{"price_org", "../arch.db"}});
    pages.ShowCard(QStringLiteral("1"));
    EXPECT_TRUE(LastBody().contains(QStringLiteral("<org_price>")));
    EXPECT_TRUE(LastBody().contains(QStringLiteral("<item_rukovod_org>")));
    EXPECT_TRUE(LastBody().contains(QStringLiteral("<mails_org>")));
    pages.ShowCard(QStringLiteral("2"));
    EXPECT_TRUE(LastBody().contains(QStringLiteral("<org_price>")));
    // A missing id and an id with an or clause write no page, so only the two cards are counted.
    pages.ShowCard(QStringLiteral("99"));
    pages.ShowCard(QStringLiteral("1 or 1=1"));
    EXPECT_EQ(Pages(), 2);
}

TEST(MailLine, OneLinkPerAddress) {
    const QString head = QStringLiteral("<TR><TD><b>E-mail:</b> ");
    const QString a = QStringLiteral("<a href=\"mailto:a@x.ru\">a@x.ru</a>");
    const QString b = QStringLiteral("<a href=\"mailto:b@x.ru\">b@x.ru</a>");
    const QString tail = QStringLiteral("</TD></TR>");
    const std::vector<std::pair<const char*, QString>> cases = {
        {"a@x.ru", head + a + tail},
        {"a@x.ru|b@x.ru", head + a + QStringLiteral(", ") + b + tail},
        {"a@x.ru|", head + a + QStringLiteral(", ") + tail},
        {"|", head + tail},
        {"a@x.ru| |b@x.ru|", head + a + QStringLiteral(", ") + b + QStringLiteral(", ") + tail},
    };
    for (const auto& [mails, line] : cases)
        EXPECT_EQ(OrgPages::MailLine(QString::fromLatin1(mails)), line) << mails;
}

// SetOrgVisible rewrites only the cd of the given id, to n or y, and reports true. Org 2 keeps its
// default y throughout.
TEST_F(OrgPagesTest, HideAndShowChangeOnlyTheFlag) {
    Listed(1, QStringLiteral("Альфа"));
    Listed(2, QStringLiteral("Бета"));
    ctx.adminMode = true;
    EXPECT_TRUE(pages.SetOrgVisible(QStringLiteral("1"), false));
    EXPECT_EQ(Cd(1), QStringLiteral("n"));
    EXPECT_EQ(Cd(2), QStringLiteral("y"));
    pages.ShowSectionList(QStringLiteral("5"), QStringLiteral("12"));
    // Now hidden, org 1 gets the show link in the admin list.
    EXPECT_TRUE(LastBody().contains(QStringLiteral("<idorgye>1\"")));
    EXPECT_TRUE(pages.SetOrgVisible(QStringLiteral("1"), true));
    EXPECT_EQ(Cd(1), QStringLiteral("y"));
    // An id with quotes and an or clause must touch no row, so both flags stay y.
    pages.SetOrgVisible(QStringLiteral("2\" or \"1\"=\"1"), false);
    EXPECT_EQ(Cd(1), QStringLiteral("y"));
    EXPECT_EQ(Cd(2), QStringLiteral("y"));
}

// Section 7 resolves to its name. 12 is the locality entry, so no title comes back even though it
// is in the node list.
TEST_F(OrgPagesTest, SectionTitleComesFromSectionNodesOnly) {
    EXPECT_EQ(pages.SectionTitle(QStringLiteral("7")), QStringLiteral("Кровельные материалы"));
    EXPECT_EQ(pages.SectionTitle(QStringLiteral("12")), QString());
}

} // namespace

namespace {

// A group node of the document tree: its page lists the children as links to what a click on each opens,
// every caption escaped; a group child's link opens that group's page.
TEST(TreePage, GroupNodeListsItsChildrenAsLinks) {
    PagesFixture f;
    const QString t = QStringLiteral("tvNormativDOC");
    // The caption carries markup and the next row's tag carries a quote, so the page must escape
    // both caption and href.
    f.db->TreeRow(t, QStringLiteral("СНиП <img src=x onerror=alert(1)>"), 0, 1, 1);
    f.db->TreeRow(t, QStringLiteral("ГОСТ & ТУ"), 0, 0, 2, QStringLiteral("info/doc/g\"1.htm"));
    f.db->TreeRow(t, QStringLiteral("Подгруппа"), 0, 1, 3);
    f.db->TreeRow(t, QStringLiteral("Лист"), 0, 0, 4, QStringLiteral("info/doc/l.htm"));
    f.db->TreeRow(t, QString(), 0, -1, 0);
    // This row has no tag, so it is listed as plain text without a link.
    f.db->TreeRow(t, QStringLiteral("Без страницы"), 0, 0, 5);
    f.db->TreeRow(t, QString(), 0, -1, 0);
    // The owning array is declared before trees, so the widgets are destroyed after it; trees only
    // receives the raw pointers.
    std::array<std::unique_ptr<QTreeWidget>, kTreeCount> widgets;
    std::array<QTreeWidget*, kTreeCount> views{};
    for (int i = 0; i < kTreeCount; ++i) {
        widgets[i] = std::make_unique<QTreeWidget>();
        widgets[i]->setObjectName(TreeName(i));
        views[i] = widgets[i].get();
    }
    CatalogueTrees trees(views, {});
    auto q = DBCrate(f.db->Db());
    trees.Lodi(*q, 1);
    Catalogue catalogue(f.ctx, &trees);
    // The click target can only be set once catalogue exists, because Catalogue itself is built
    // from trees.
    trees.SetClickTarget(&catalogue);
    // A non-empty Web_Path set beforehand lets the test see the group page clear it.
    f.ctx.Web_Path = f.folder + QStringLiteral("info/");
    // The click acts on the current item of tree 1, so one must be selected first.
    views[1]->setCurrentItem(views[1]->topLevelItem(0));
    trees.tvNormativDOCClick(1);

    ASSERT_EQ(f.Pages(), 1); // shown and recorded like every tree page
    EXPECT_EQ(f.display->indexNextPage(), 0);
    EXPECT_TRUE(f.ctx.Web_Path.isEmpty());
    const QString body = f.LastBody();
    EXPECT_FALSE(body.contains(QStringLiteral("<img"))) << body.toStdString();
    for (const char* part : {"СНиП &lt;img src=x onerror=alert(1)&gt;",
                             "<a href=\"&lt;stati&gt;info/doc/g&quot;1.htm\">ГОСТ &amp; ТУ</a>",
                             "<a href=\"&lt;treegroup&gt;1:0.1\">Подгруппа</a>", "<li>Без страницы</li>"})
        EXPECT_TRUE(body.contains(QString::fromUtf8(part))) << part << "\n" << body.toStdString();

    // The address taken from the Подгруппа link opens that subgroup, whose page lists Лист with
    // its escaped tag.
    catalogue.ShowTreeGroup(QStringLiteral("1:0.1"));
    ASSERT_EQ(f.Pages(), 2);
    EXPECT_TRUE(f.LastBody().contains(QStringLiteral("<a href=\"&lt;stati&gt;info/doc/l.htm\">Лист</a>")))
        << f.LastBody().toStdString();
    for (const char* link : {"1:0.0", "1:7", "0:0", "1:x", "1"}) // a leaf, no node, no group tree, no rows
        catalogue.ShowTreeGroup(QString::fromLatin1(link));
    EXPECT_EQ(f.Pages(), 2);
}

// OpenTreePage sets Web_Path to the file's own folder and rewrites both the relative src and the
// file_path placeholder with it. A missing file still writes an empty page. An empty tag also
// writes an empty page and resets Web_Path to the program folder.
TEST(TreePage, OpensTheNamedFileWithItsOwnFolder) {
    PagesFixture f;
    f.WriteFile(QStringLiteral("info/doc/gost/g1.htm"),
                QStringLiteral("<img src=\"pic.gif\"><link href=\"<file_path>s.css\">ГОСТ"));
    Catalogue catalogue(f.ctx, nullptr);
    catalogue.OpenTreePage(QStringLiteral("info/doc/gost/g1.htm"));
    const QString own = f.folder + QStringLiteral("info/doc/gost/");
    EXPECT_EQ(f.ctx.Web_Path, own);
    EXPECT_EQ(f.LastBody(), QStringLiteral("<img src=\"") + own + QStringLiteral("pic.gif\"><link href=\"") +
                                own + QStringLiteral("s.css\">ГОСТ"));
    catalogue.OpenTreePage(QStringLiteral("info/doc/none.htm")); // a missing file: an empty page
    EXPECT_EQ(f.LastBody(), QString());
    EXPECT_EQ(f.Pages(), 2);
    catalogue.OpenTreePage(QString()); // a folder node without a page: the program folder, an empty page
    EXPECT_EQ(f.Pages(), 3);
    EXPECT_EQ(f.ctx.Web_Path, f.folder);

    // A tag that leads out of the program folder opens nothing there.
    QTemporaryDir outside;
    // The tag is the path from the program folder to a file in a separate temporary folder. Pages
    // staying at 3 and Web_Path unchanged show the call did nothing.
    const QString tag = QDir(f.folder).relativeFilePath(outside.filePath(QStringLiteral("secret.htm")));
    f.WriteFile(tag, QStringLiteral("чужой файл"));
    catalogue.OpenTreePage(tag);
    EXPECT_EQ(f.Pages(), 3);
    EXPECT_EQ(f.ctx.Web_Path, f.folder);
}

} // namespace
