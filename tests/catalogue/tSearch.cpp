/*
 * Tests CatalogueSearch and the SearchWords splitter. Name, goods, document and info searches run
 * either through sSpeedButton1Click with a text and a kind, or through SearchForm with an encoded
 * query string. SearchTest joins PagesFixture to a gtest fixture and hands the search a node list
 * read through a lambda, plus a pump callback the search calls while it runs. Each search writes
 * one page, whose title counts the rows found; tests read it back through ListedIds, LastTitle and
 * LastBody.
 */
#include "PagesFixture.h"

#include "catalogue/uSearch.h"

#include <gtest/gtest.h>

namespace {

using Cols = QMap<QString, QString>;

// Only Cyrillic letters form words, and words are lowercased. Latin letters, digits, hyphens and
// punctuation all separate, so М200-бетон gives м and бетон, and brick 123 gives nothing. Repeats
// are kept, and Ё survives as ё.
TEST(SearchWords, LettersMakeWordsEverythingElseSeparates) {
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"  Кирпич  Бетон ", {"кирпич", "бетон"}},
        {"кирпич,бетон;кирпич", {"кирпич", "бетон", "кирпич"}},
        {"brick 123 !", {}},
        {"М200-бетон", {"м", "бетон"}},
        {"Ёлка", {"ёлка"}},
        {"", {}},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(SearchWords(QString::fromUtf8(text)), words) << text;
}

class SearchTest : public ::testing::Test, public PagesFixture {
protected:
    // pump is wrapped in a lambda, so the search always calls the member's current value and a
    // test may reassign it later. nodes is filled after search is built, which works because the
    // search reads it only through its lambda.
    SearchTest()
        : search(
              ctx, [this] { return nodes; }, [this] { pump(); }) {
        nodes = {{QStringLiteral("Новосибирск"), 0, 12},
                 {QStringLiteral("Кирпич и блоки"), 1, 5},
                 {QStringLiteral("Кровля"), 1, 7}};
    }
    QList<CatalogueNode> nodes;
    // Does nothing by default; SecondSearchIsRefusedWhileOneRuns swaps in a body that acts mid
    // search.
    std::function<void()> pump = [] {};
    CatalogueSearch search;
};

// ПИЧ matches all the visible names that contain it, ignoring case; 3, flagged Y, is left out. The
// article of 1 puts it first, then 5 and 2 follow by name.
TEST_F(SearchTest, ByNameFindsVisibleNamesContainingTheText) {
    db->Org(1, QStringLiteral("ООО Кирпичный завод"), {{"page_name_org", "kz"}});
    db->Org(2, QStringLiteral("Торговый дом КИРПИЧ"));
    db->Org(3, QStringLiteral("Кирпичник"), {{"cd", "Y"}});
    db->Org(4, QStringLiteral("Бетон"));
    db->Org(5, QStringLiteral("Кирпичник"));
    search.sSpeedButton1Click(QStringLiteral("ПИЧ"), CatalogueSearch::Name);
    EXPECT_EQ(ListedIds(), (QStringList{"1", "5", "2"}));
    EXPECT_TRUE(LastBody().contains(QStringLiteral("<stati>"))); // the article link of kind 0
    // The text is not trimmed. With its leading space it matches ООО Кирпичный and дом КИРПИЧ but
    // not Кирпичник at the start of a name, and the title keeps the space.
    search.sSpeedButton1Click(QStringLiteral(" кирпич"), CatalogueSearch::Name);
    EXPECT_EQ(ListedIds(), (QStringList{"1", "2"}));
    EXPECT_EQ(LastTitle(), QStringLiteral("Поиск « кирпич»: найдено 2"));
}

// A search that finds nothing replaces the previous results with a page that names the search text; a
// blank search box asks for a text.
TEST_F(SearchTest, NothingFoundSaysSoWithTheSearchText) {
    // Org 1, both tree pages and a.htm all hold кирпич, so each kind first finds one row, and the
    // failed search must then replace that page.
    db->Org(1, QStringLiteral("Кирпичный завод"), {{"comment_org", "кирпич"}});
    WriteFile(QStringLiteral("info/doc/a.htm"), QStringLiteral("кирпич"));
    db->TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("A"), 0, 0, 1,
                QStringLiteral("info/doc/a.htm"));
    db->TreeRow(QStringLiteral("tvINFO"), QStringLiteral("A"), 0, 0, 1, QStringLiteral("info/doc/a.htm"));
    const struct {
        int kind;
        const char* missing;
        bool latinHint; // the text has no Cyrillic word, which these kinds need
    } cases[] = {
        {CatalogueSearch::Name, "qqqzzz", false}, {CatalogueSearch::Goods, "qqqzzz", true},
        {CatalogueSearch::Goods, "щщщ", false},   {CatalogueSearch::Documents, "qqqzzz", true},
        {CatalogueSearch::Info, "щщщ", false},
    };
    // Goods and Documents add a hint about Latin letters when the text has no Cyrillic word. Name
    // never adds it, and Info gets a Cyrillic miss here, so it shows none.
    for (const auto& c : cases) {
        search.sSpeedButton1Click(QStringLiteral("кирпич"), c.kind);
        EXPECT_EQ(LastTitle(), QStringLiteral("Поиск «кирпич»: найдено 1")) << c.kind;
        const QString missing = QString::fromUtf8(c.missing);
        search.sSpeedButton1Click(missing, c.kind);
        EXPECT_TRUE(ListedIds().isEmpty()) << c.kind;
        EXPECT_FALSE(LastBody().contains(QStringLiteral("a.htm"))) << c.kind;
        EXPECT_EQ(LastTitle(), QStringLiteral("Поиск «") + missing + QStringLiteral("»: ничего не найдено"));
        EXPECT_TRUE(LastBody().contains(QStringLiteral("По запросу «") + missing +
                                        QStringLiteral("» ничего не найдено.")))
            << c.kind;
        EXPECT_EQ(LastBody().contains(QStringLiteral("латинские")), c.latinHint) << c.kind;
    }
    // The search text is shown as text, never as markup.
    search.sSpeedButton1Click(QStringLiteral("<b>x"), CatalogueSearch::Name);
    EXPECT_EQ(LastTitle(), QStringLiteral("Поиск «&lt;b&gt;x»: ничего не найдено"));
    // A blank text still writes a page, titled just Поиск and asking for a text.
    const int pages = Pages();
    search.sSpeedButton1Click(QStringLiteral("  "), CatalogueSearch::Name);
    EXPECT_EQ(Pages(), pages + 1);
    EXPECT_EQ(LastTitle(), QStringLiteral("Поиск"));
    EXPECT_TRUE(LastBody().contains(QStringLiteral("Введите")));
}

TEST_F(SearchTest, FoundOrganisationsComeInListOrderAndAlikeOnesInStoredOrder) {
    // Stored order 9, 3, 4, 7: no banner or article for 9 and 3 with the same short name; 4 has an
    // article, 7 a banner. The list puts banner, article, then short name; 9 and 3 keep stored order.
    db->Org(9, QStringLiteral("Кирпич Один"), {{"short_name_org", "Кирпич"}});
    db->Org(3, QStringLiteral("Кирпич Два"), {{"short_name_org", "Кирпич"}});
    db->Org(4, QStringLiteral("Кирпич Статья"), {{"short_name_org", "Я"}, {"page_name_org", "p"}});
    db->Org(7, QStringLiteral("Кирпич Баннер"), {{"short_name_org", "Я"}, {"baner_org", "y"}});
    // Every comment now holds кирпич, so the goods search finds the same four rows and must order
    // them the same way.
    db->Exec(QStringLiteral("UPDATE organizations SET comment_org = 'кирпич';"));
    for (int kind : {CatalogueSearch::Name, CatalogueSearch::Goods}) {
        search.sSpeedButton1Click(QStringLiteral("кирпич"), kind);
        EXPECT_EQ(ListedIds(), (QStringList{"7", "4", "9", "3"})) << kind;
    }
}

// The text gives the words кровля and кирпича. Org 1 matches on its comment, ignoring case, and
// org 2 matches through section 7, whose title Кровля holds кровля. Org 3 is hidden. Org 4 matches
// nowhere, because section 5 is titled Кирпич и блоки, which lacks кирпича. Org 2 leads because of
// its article.
TEST_F(SearchTest, GoodsFindsGoodsTextsAndSectionsWithTheWord) {
    db->Org(1, QStringLiteral("Стройка"), {{"comment_org", "Продажа КИРПИЧА и блоков"}});
    db->Org(2, QStringLiteral("Кровельщик"), {{"comment_org", "монтаж"}, {"page_name_org", "k"}});
    db->Org(3, QStringLiteral("Скрытый"), {{"comment_org", "кирпич"}, {"cd", "n"}});
    db->Org(4, QStringLiteral("Посторонний"), {{"comment_org", "окна"}});
    db->Link(7, 2);
    db->Link(7, 3);
    db->Link(5, 4);
    search.sSpeedButton1Click(QStringLiteral("кровля, кирпича"), CatalogueSearch::Goods);
    EXPECT_EQ(ListedIds(), (QStringList{"2", "1"}));
    EXPECT_TRUE(LastBody().contains(QStringLiteral("<org_stat>"))); // kind 1 puts no article link
}

TEST_F(SearchTest, FormSearchesGoodsByPatternAndNamesByText) {
    db->Org(1, QStringLiteral("Альфа"), {{"comment_org", "Цемент М500"}});
    db->Org(2, QStringLiteral("Бета"), {{"comment_org", ""}});
    db->Org(3, QStringLiteral("Гамма"));
    db->Org(4, QStringLiteral("Цементник"), {{"comment_org", "цемент"}, {"cd", "n"}});
    // Encodes each UTF-16 unit as two percent pairs, high byte first: Ц, U+0426, becomes %04%26
    // and a Latin a becomes %00%61.
    auto wide = [](const QString& text) {
        QString out;
        for (const QChar c : text)
            for (const int half : {c.unicode() >> 8, c.unicode() & 255})
                out += QLatin1Char('%') + QStringLiteral("%1").arg(half, 2, 16, QLatin1Char('0'));
        return out;
    };
    // An empty pattern lists 1 and 2, whose comments are set, the second to an empty string. It
    // skips 3, which sets no comment, and the hidden 4.
    search.SearchForm(QStringLiteral("search_type=2&search_text="));
    EXPECT_EQ(ListedIds(), (QStringList{"1", "2"}));
    // The goods pattern ignores the case of Cyrillic letters too; "%" and "_" stay wildcards.
    for (const char* text : {"Цемент", "цемент", "ЦЕМЕНТ", "ц_мент м5", "емент%500"}) {
        // Each text matches Цемент М500. The underscore stands for one letter and the percent sign
        // for any run, case is ignored, and the pattern may sit anywhere in the comment.
        search.SearchForm(QStringLiteral("search_type=2&search_text=") + wide(QString::fromUtf8(text)));
        EXPECT_EQ(ListedIds(), (QStringList{"1"})) << text;
        EXPECT_EQ(LastTitle(),
                  QStringLiteral("Поиск «") + QString::fromUtf8(text) + QStringLiteral("»: найдено 1"));
    }
    // Type 1 searches names, so ГАМ finds Гамма.
    search.SearchForm(QStringLiteral("search_type=1&search_text=") + wide(QStringLiteral("ГАМ")));
    EXPECT_EQ(ListedIds(), (QStringList{"3"}));
    const int pages = Pages();
    // Type 3 and a query whose escapes are not hex pairs write no page at all.
    search.SearchForm(QStringLiteral("search_type=3&search_text=") + wide(QStringLiteral("Альфа")));
    search.SearchForm(QStringLiteral("search_type=2&search_text=%zz")); // not the form's escapes
    EXPECT_EQ(Pages(), pages);
    // Text with quotes and an or clause is matched as plain text and finds nothing, as does a
    // cement grade that no comment holds.
    for (const QString& text : {wide(QStringLiteral("\") or 1=1 --")), wide(QStringLiteral("цемент м600"))}) {
        search.SearchForm(QStringLiteral("search_type=2&search_text=") + text);
        EXPECT_TRUE(ListedIds().isEmpty()) << text.toStdString();
        EXPECT_TRUE(LastTitle().endsWith(QStringLiteral("ничего не найдено"))) << text.toStdString();
    }
}

// The untagged СНиП group makes the program folder itself part of the scan, which brings in
// root.htm. Only .htm files whose text holds the word, in any case, are listed. The link text is
// the file's title, the file name when there is no title, and empty when the title never closes.
// Links use forward slashes even for the backslash tag.
TEST_F(SearchTest, DocumentsAreListedOnceWithTheirTitles) {
    WriteFile(QStringLiteral("info/doc/snip/a.htm"),
              QStringLiteral("<HTML><TITLE>СНиП BETON</TITLE>Бетон М200</HTML>"));
    WriteFile(QStringLiteral("info/doc/snip/b.htm"), QStringLiteral("<p>марка бетона</p>"));
    WriteFile(QStringLiteral("info/doc/snip/c.htm"), QStringLiteral("<p>кирпич</p>"));
    WriteFile(QStringLiteral("info/doc/snip/d.txt"), QStringLiteral("бетон"));
    WriteFile(QStringLiteral("info/doc/e.htm"), QStringLiteral("<title>Без конца бетон"));
    WriteFile(QStringLiteral("root.htm"), QStringLiteral("бетон"));
    QTemporaryDir outside; // a tag that leads out of the program folder scans nothing there
    const QString away = QDir(folder).relativeFilePath(outside.filePath(QStringLiteral("x.htm")));
    WriteFile(away, QStringLiteral("бетон"));
    const QString t = QStringLiteral("tvNormativDOC");
    db->TreeRow(t, QStringLiteral("СНиП"), 0, 2, 1); // no tag: the program folder itself
    db->TreeRow(t, QStringLiteral("A"), 0, 0, 2, QStringLiteral("info/doc/snip/a.htm"));
    db->TreeRow(t, QStringLiteral("B"), 0, 0, 3, QStringLiteral("info\\doc\\snip\\b.htm"));
    db->TreeRow(t, QString(), 0, -1, 0);
    db->TreeRow(t, QStringLiteral("E"), 0, 0, 4, QStringLiteral("info/doc/e.htm"));
    db->TreeRow(t, QStringLiteral("X"), 0, 0, 5, away);
    // Web_Path points elsewhere beforehand; the document search sets it back to the program
    // folder.
    ctx.Web_Path = QStringLiteral("/elsewhere/");
    search.sSpeedButton1Click(QStringLiteral("БЕТОН"), CatalogueSearch::Documents);
    EXPECT_EQ(LastBody().toStdString(),
              std::string("<table>"
                          "<tr><td><li><a href=\"root.htm\">root.htm</a></td></tr>"
                          "<tr><td><li><a href=\"info/doc/snip/a.htm\">СНиП beton</a></td></tr>"
                          "<tr><td><li><a href=\"info/doc/snip/b.htm\">b.htm</a></td></tr>"
                          "<tr><td><li><a href=\"info/doc/e.htm\"></a></td></tr>"
                          "</table>"));
    EXPECT_EQ(ctx.Web_Path, folder);
    EXPECT_EQ(LastTitle(), QStringLiteral("Поиск «БЕТОН»: найдено 4"));
    // A Latin text yields no word, so the table stays empty even though a.htm's title holds BETON.
    search.sSpeedButton1Click(QStringLiteral("beton"), CatalogueSearch::Documents);
    EXPECT_TRUE(LastBody().endsWith(QStringLiteral("<table></table>")));
}

// Tree pages come as linksearch links. Organisation pages come as stati links named after the
// organisation, one per matching file in its folder. Org 1 is hidden yet still searched. Org 2's
// folder lacks the word. Org 3's ../../ leads out of the program folder and yields nothing.
TEST_F(SearchTest, InfoListsTreePagesAndArticlesOfEveryOrganisation) {
    WriteFile(QStringLiteral("info/stati/k.htm"), QStringLiteral("<title>Кровля</title>кровля"));
    WriteFile(QStringLiteral("pages/krov/index.htm"), QStringLiteral("<title>Наша кровля</title>"));
    WriteFile(QStringLiteral("pages/krov/price.htm"), QStringLiteral("кровля дёшево"));
    WriteFile(QStringLiteral("pages/other/index.htm"), QStringLiteral("окна"));
    db->TreeRow(QStringLiteral("tvINFO"), QStringLiteral("K"), 0, 0, 1, QStringLiteral("info/stati/k.htm"));
    db->Org(1, QStringLiteral("Кровельщик"), {{"page_name_org", "krov"}, {"cd", "n"}});
    db->Org(2, QStringLiteral("Оконщик"), {{"page_name_org", "other"}});
    db->Org(3, QStringLiteral("Хитрец"), {{"page_name_org", "../../"}});
    search.sSpeedButton1Click(QStringLiteral("кровля"), CatalogueSearch::Info);
    EXPECT_EQ(LastBody().toStdString(),
              std::string("<table>"
                          "<tr><td><li><a href=\"<linksearch>info/stati/k.htm\">Кровля</a></td></tr>"
                          "<tr><td><li><a href=\"<stati>pages/krov/index.htm\">Кровельщик</a></td></tr>"
                          "<tr><td><li><a href=\"<stati>pages/krov/price.htm\">Кровельщик</a></td></tr>"
                          "</table>"));
}

// The heading counts the rows the page lists, whatever the files and the database hold: here a result
// row's own markup in a title, a file's text, a file's name and an organisation's short name.
TEST_F(SearchTest, FileSearchesCountTheRowsTheyList) {
    // The markup that opens a result row is planted in a title, a file body, a file name and an
    // organisation name. The expected counts of 4 and 5 must come from the rows listed, not from
    // how often that markup appears.
    const QString row = QStringLiteral("<tr><td><li><a href=\"");
    WriteFile(QStringLiteral("info/doc/a.htm"),
              QStringLiteral("<title>") + row + row + QStringLiteral("</title>бетон"));
    WriteFile(QStringLiteral("info/doc/b.htm"), QStringLiteral("бетон ") + row);
    WriteFile(QStringLiteral("info/doc/c.htm"), QStringLiteral("<title>Ц</title>бетон"));
    WriteFile(QStringLiteral("info/doc/") + row + QStringLiteral(".htm"), QStringLiteral("бетон"));
    WriteFile(QStringLiteral("info/doc/d.htm"), QStringLiteral("кирпич"));
    WriteFile(QStringLiteral("pages/krov/p.htm"), QStringLiteral("бетон"));
    db->TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("A"), 0, 0, 1,
                QStringLiteral("info/doc/a.htm"));
    db->TreeRow(QStringLiteral("tvINFO"), QStringLiteral("A"), 0, 0, 1, QStringLiteral("info/doc/a.htm"));
    db->Org(1, row + QStringLiteral("Кровля"), {{"page_name_org", "krov"}});
    const std::vector<std::pair<int, int>> cases = {{CatalogueSearch::Documents, 4},
                                                    {CatalogueSearch::Info, 5}};
    for (const auto& [kind, rows] : cases) {
        search.sSpeedButton1Click(QStringLiteral("бетон"), kind);
        EXPECT_EQ(LastTitle().toStdString(),
                  QStringLiteral("Поиск «бетон»: найдено %1").arg(rows).toStdString())
            << kind;
        // Whatever markup was planted, each page opens with the table and a row and ends with a
        // closed row.
        EXPECT_TRUE(LastBody().startsWith(QStringLiteral("<table>") + row)) << kind;
        EXPECT_TRUE(LastBody().endsWith(QStringLiteral("</a></td></tr></table>"))) << kind;
    }
}

// The three files give the document search something to scan, and the organisation is what the
// later name search finds.
TEST_F(SearchTest, SecondSearchIsRefusedWhileOneRuns) {
    for (int i = 0; i < 3; ++i)
        WriteFile(QStringLiteral("info/doc/p%1.htm").arg(i), QStringLiteral("бетон"));
    db->TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("P"), 0, 0, 1,
                QStringLiteral("info/doc/p0.htm"));
    db->Org(1, QStringLiteral("Бетонный"));
    std::vector<bool> answers;
    // The running document search calls this, and both a new button search and a form search must
    // return false. Six false answers mean the pump ran three times during the scan.
    pump = [&] {
        EXPECT_TRUE(search.Running());
        answers.push_back(search.sSpeedButton1Click(QStringLiteral("бетон"), CatalogueSearch::Name));
        answers.push_back(search.SearchForm(QStringLiteral("search_type=1&search_text=%04%11")));
    };
    EXPECT_TRUE(search.sSpeedButton1Click(QStringLiteral("бетон"), CatalogueSearch::Documents));
    // Only the document search writes a page, and Running is false once it returns.
    EXPECT_EQ(answers, std::vector<bool>(6, false));
    EXPECT_EQ(Pages(), 1);
    EXPECT_FALSE(search.Running());
    // With the pump reset, the next search is accepted again.
    pump = [] {};
    EXPECT_TRUE(search.sSpeedButton1Click(QStringLiteral("бетон"), CatalogueSearch::Name));
    EXPECT_EQ(ListedIds(), (QStringList{"1"}));
}

} // namespace
