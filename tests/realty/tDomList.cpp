/*
 * Tests for the real-estate listing. First the free helpers in domlist are checked as plain
 * strings: the page-number row, the count cap, the sort toggles with their ORDER BY clauses, and
 * the search-form conditions. Then DomList itself runs against the fixture database: offers are
 * inserted, a Show method writes a page to the pane, and Ids and Numbers read the row links and
 * page numbers back. Header and PageNumbers carry the same category and sort key in their links,
 * OrderBy turns that key into SQL, and SearchCondition builds the parameterised condition that
 * ShowSearch filters with.
 */
#include "RealtyFixture.h"
#include "Schema.h"

#include "database/uCodecs.h"
#include "realty/uDomList.h"

#include <QRegularExpression>

namespace {

// The numbers of a page-number row in order, the bold one as "[n]".
QStringList Numbers(const QString& html) {
    QStringList out;
    // The first alternative matches the bold current page "[n]" and the second the text of a plain
    // page link, so each match fills exactly one of the two groups.
    static const QRegularExpression number(QStringLiteral("numericpagesb\">\\[(\\d+)\\]</b>|>(\\d+)</a>"));
    for (auto it = number.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // An empty first group means a plain link, kept as the bare number; otherwise the bold
        // number is wrapped in brackets again, e.g. "[3]".
        out << (m.captured(1).isEmpty() ? m.captured(2)
                                        : QLatin1Char('[') + m.captured(1) + QLatin1Char(']'));
    }
    return out;
}

// Builds the row the test expects, e.g. Range(1, 3, 2) gives "1", "[2]", "3".
QStringList Range(int from, int to, int bold) {
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << (n == bold ? QStringLiteral("[%1]").arg(n) : QString::number(n));
    return out;
}

TEST(DomListParts, PageNumbers) {
    // The arguments are a zero-based page index, the page size, the total row count, the category
    // and the sort key. 45 rows at 20 a page make three pages, and index 0 is shown as the bold
    // "[1]".
    EXPECT_EQ(
        domlist::PageNumbers(0, 20, 45, QString(), QString()),
        QStringLiteral("<center><b class=\"numericpagesb\">[1]</b> "
                       "[<a href=\"?PageNextDomList=1&SortDom=\" class=\"numericpages\">2</a>] "
                       "[<a href=\"?PageNextDomList=2&SortDom=\" class=\"numericpages\">3</a>] </center>"));
    // No row at all when everything fits on one page (20 of 20), when there are no rows, and when
    // the page size is 0.
    EXPECT_EQ(domlist::PageNumbers(0, 20, 20, QString(), QString()), QString());
    EXPECT_EQ(domlist::PageNumbers(0, 20, 0, QString(), QString()), QString());
    EXPECT_EQ(domlist::PageNumbers(0, 0, 500, QString(), QString()), QString());
    // 600 rows at 20 a page make 30 pages, and at most ten numbers are shown. Index 9 (page 10)
    // gets 5 to 14 with itself sixth. Near the start the window is pinned to 1 to 10, and at the
    // last index, 29, it shrinks to 25 to 30.
    EXPECT_EQ(Numbers(domlist::PageNumbers(9, 20, 600, QString(), QString())), Range(5, 14, 10));
    EXPECT_EQ(Numbers(domlist::PageNumbers(2, 20, 600, QString(), QString())), Range(1, 10, 3));
    EXPECT_EQ(Numbers(domlist::PageNumbers(29, 20, 600, QString(), QString())), Range(25, 30, 30));
    // The category and the sort key (unchanged, not lowered) travel in every link.
    const QString category =
        domlist::PageNumbers(1, 20, 45, QStringLiteral("72"), QStringLiteral("PriceDown"));
    EXPECT_TRUE(category.contains(QStringLiteral(
        "[<a href=\"?PageNextDomList=0&MenuDomID=72&SortDom=PriceDown\" class=\"numericpages\">1</a>]")));
    // At index 1 of three pages only pages 1 and 3 are links, hence two occurrences; the bold
    // current page carries no parameters.
    EXPECT_EQ(category.count(QStringLiteral("&MenuDomID=72&SortDom=PriceDown")), 2);
}

// CountCap says how many rows are worth counting for a page. Capping the total there must give the
// same row as the full total for each size, page and total tried. Totals go up by 1 to 100, then
// by 37 to 1500.
TEST(DomListParts, CountingStopsWhereThePageNumbersStopChanging) {
    for (const int size : {1, 7, 20}) {
        for (int page = 0; page <= 60; ++page) {
            // Computed once per page and size, then checked against every total in the loop below.
            const qint64 cap = domlist::CountCap(page, size);
            for (qint64 total = 0; total <= 1500; total += total < 100 ? 1 : 37)
                ASSERT_EQ(domlist::PageNumbers(page, size, std::min(total, cap), QString(), QString()),
                          domlist::PageNumbers(page, size, total, QString(), QString()))
                    << size << " " << page << " " << total;
        }
    }
}

TEST(DomListParts, SortToggles) {
    const struct {
        const char* key;
        const char* raion;
        const char* price;
        const char* area;
        const char* order;
    } cases[] = {
        {"", "RaionDown", "PriceDown", "SDown", " ORDER BY id DESC"},
        {"PriceDown", "RaionDown", "PriceUP", "SDown", " ORDER BY price DESC "},
        {"priceup", "RaionDown", "PriceDown", "SDown", " ORDER BY price ASC "},
        {"SDown", "RaionDown", "PriceDown", "SUP", " ORDER BY plohaddom DESC "},
        {"SUP", "RaionDown", "PriceDown", "SDown", " ORDER BY plohaddom ASC "},
        {"RaionDown", "RaionUP", "PriceDown", "SDown", " ORDER BY riondom DESC "},
        {"raionup", "RaionDown", "PriceDown", "SDown", " ORDER BY riondom ASC "},
        {"bogus", "RaionDown", "PriceDown", "SDown", " ORDER BY id DESC"},
    };
    for (const auto& c : cases) {
        // Page index 3 and no category, so every header link keeps "?PageNextDomList=3&SortDom=".
        const QString header = domlist::Header(3, QString(), QString::fromLatin1(c.key));
        const QString link = QStringLiteral("<a href=\"?PageNextDomList=3&SortDom=");
        EXPECT_TRUE(header.contains(link + QLatin1String(c.raion) + QStringLiteral("\">Район</a>"))) << c.key;
        EXPECT_TRUE(header.contains(link + QLatin1String(c.price) + QStringLiteral("\">Цена</a>"))) << c.key;
        EXPECT_TRUE(header.contains(link + QLatin1String(c.area) + QStringLiteral("\">S М<sup>2</sup></a>")))
            << c.key;
        EXPECT_EQ(domlist::OrderBy(QString::fromLatin1(c.key), QStringLiteral("id DESC")),
                  QLatin1String(c.order));
    }
    // With neither a key nor a default there is no ORDER BY clause.
    EXPECT_EQ(domlist::OrderBy(QString(), QString()), QString());
    // A category, even the non-numeric "nov", travels in the header links, and with no key the
    // price header starts at PriceDown.
    EXPECT_TRUE(domlist::Header(0, QStringLiteral("nov"), QString())
                    .contains(QStringLiteral("?PageNextDomList=0&MenuDomID=nov&SortDom=PriceDown")));
}

TEST(DomListParts, SearchConditions) {
    // Every condition starts with the visibility test; the form only adds clauses after it.
    const QString head = QStringLiteral("(visibledom=1) ");
    const struct {
        const char* body;
        const char* where;
        QVariantList params;
    } cases[] = {
        // No kind chosen, not for sale: new buildings for rent.
        {"", " and (typedom > 40 and typedom < 50) ", {}},
        // New buildings for sale without a ticked box: every new-building sale, nothing else.
        {"fn_rion=0&fn_dom=1&fn_type=1", " and (typedom > 30 and typedom < 40) ", {}},
        {"fn_rion=3&fn_dom=2&fn_type=1&fn_k1=1&fn_k2=1",
         " and (riondom=?) and (typedom=71 or typedom=72) ",
         {QStringLiteral("3")}},
        {"fn_dom=2&fn_type=2&fn_k3=1&fn_k5=1", " and (typedom=83 or typedom=85) ", {}},
        // Residential without a ticked box: the codes of the chosen deal.
        {"fn_dom=2&fn_type=1", " and (typedom > 70 and typedom < 80) ", {}},
        {"fn_dom=2&fn_type=2", " and (typedom > 80 and typedom < 90) ", {}},
        {"fn_dom=3&fn_type=1", " and (typedom > 10 and typedom < 20) ", {}},
        {"fn_dom=3&fn_type=2", " and (typedom > 20 and typedom < 30) ", {}},
        {"fn_dom=1&fn_type=1&fn_k1=1&fn_k5=1", " and (typedom=34 or typedom=38) ", {}},
        {"fn_dom=1&fn_type=2&fn_k1=1", " and (typedom > 40 and typedom < 50) ", {}},
        {"fn_type=2", " and (typedom > 40 and typedom < 50) ", {}},
        {"fn_dom=1&fn_type=1&fn_k2=0", " and (typedom > 30 and typedom < 40) ", {}},
        // Street (new buildings for sale): two characters are ignored, three applied; UTF-8 escapes
        // decoded, "+" kept.
        {"fn_type=1&fn_ulica=ab", " and (typedom > 30 and typedom < 40) ", {}},
        {"fn_type=1&fn_ulica=abc",
         " and (typedom > 30 and typedom < 40)  and (sulica LIKE ?)",
         {QStringLiteral("%abc%")}},
        {"fn_type=1&fn_ulica=%D0%9B%D0%B5%D0%BD",
         " and (typedom > 30 and typedom < 40)  and (sulica LIKE ?)",
         {QStringLiteral("%Лен%")}},
        {"fn_type=1&fn_ulica=a+b",
         " and (typedom > 30 and typedom < 40)  and (sulica LIKE ?)",
         {QStringLiteral("%a+b%")}},
        // Price: a bound of 99 or less only together with one above 99.
        {"fn_type=1&fn_pot=50&fn_pdo=", " and (typedom > 30 and typedom < 40) ", {}},
        {"fn_type=1&fn_pot=50&fn_pdo=200",
         " and (typedom > 30 and typedom < 40)  and (price >= ? and price <= ?) ",
         {50, 200}},
        {"fn_type=1&fn_pot=150", " and (typedom > 30 and typedom < 40)  and (price >= ?) ", {150}},
        {"fn_type=1&fn_pdo=300", " and (typedom > 30 and typedom < 40)  and (price <= ?) ", {300}},
        {"fn_type=1&fn_pot=x&fn_pdo=300", " and (typedom > 30 and typedom < 40)  and (price <= ?) ", {300}},
        {"fn_type=1&fn_pot=-5&fn_pdo=100", " and (typedom > 30 and typedom < 40)  and (price <= ?) ", {100}},
    };
    for (const auto& c : cases) {
        const DomCondition got = domlist::SearchCondition(QString::fromUtf8(c.body));
        EXPECT_EQ(got.where, head + QString::fromUtf8(c.where)) << c.body;
        // The parameters are compared as a QVariantList, so the district must arrive as the string
        // "3" and prices as integers.
        EXPECT_EQ(got.params, c.params) << c.body;
    }
}

class DomListTest : public RealtyFixture {
protected:
    // Row links of a page, in order.
    static QStringList Ids(const QString& html) {
        QStringList ids;
        // Captures the id of each row link, in page order.
        static const QRegularExpression link(QStringLiteral("\\?ItemDomID=(\\d+)\""));
        for (auto it = link.globalMatch(html); it.hasNext();)
            ids << it.next().captured(1);
        return ids;
    }
    static QStringList IdRange(int from, int to) {
        QStringList ids;
        // Counts up or down to match the order of the bounds, e.g. IdRange(45, 26) gives the
        // twenty ids 45, 44, …, 26.
        for (int id = from; from <= to ? id <= to : id >= to; id += from <= to ? 1 : -1)
            ids << QString::number(id);
        return ids;
    }
};

TEST_F(DomListTest, FirstPageOfTheGeneralListing) {
    // 45 visible offers of type 34. With the default order id DESC and 20 rows a page, the first
    // page shows 45 down to 26 and the numbers "[1]", "2", "3".
    for (int id = 1; id <= 45; ++id)
        AddOffer(id, 34, 5, 1000 + id);
    AddOffer(46, 72, 5, 100);            // residential: not in the general listing
    AddOffer(47, 34, 5, 100, {}, {}, 0); // hidden
    DomList(ctx_).ShowFirstPage();
    // The whole page, frame included, reaches the pane in a single write.
    ASSERT_EQ(pane_.writes.size(), 1);
    const QString page = Shown();
    EXPECT_EQ(Ids(page), IdRange(45, 26));
    EXPECT_EQ(Numbers(page), (QStringList{"[1]", "2", "3"}));
    EXPECT_TRUE(page.contains(QStringLiteral("?PageNextDomList=2&SortDom=\" class=\"numericpages\">3</a>")));
    // Framed by the section's frame with its menu and the listing template.
    EXPECT_TRUE(page.contains(QStringLiteral("<form class=\"dom_search\" action=\"<search_dom>\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("Предложения недвижимости")));
    // The template's placeholders must all be replaced in the finished page.
    EXPECT_FALSE(page.contains(QStringLiteral("<inform_data>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<oher_text>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"") + folder_ +
                              QStringLiteral("info/dom/dom.css\">")));
}

TEST_F(DomListTest, RowsShowCaptionsPictureAndStreet) {
    // The row shows the type caption in colour, the short district name, the price, the area 54.5,
    // "Фото" because a picture is set, the street and the detail link.
    AddOffer(1, 34, 5, 2500, QStringLiteral("ул. Титова"), QStringLiteral("dom1.png"), 1, 54.5);
    // Type 17 with district 0 shows the district as "Обл.". A blank picture name leaves the
    // picture cell empty.
    AddOffer(2, 17, 0, 900, QStringLiteral("Бердское шоссе"), QStringLiteral("   "));
    DomList(ctx_).ShowGeneral(QStringLiteral("0"), QString());
    const QString page = Shown();
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<tr><td class=\"pred_text\" align=\"center\" nowrap>&nbsp;12.03.2025&nbsp;</td>"
        "<td class=\"pred_text\" align=\"center\" style=\"color: #883333;\">&nbsp;Новостройки - Продажа - "
        "Квартиры "
        "1-к&nbsp;</td><td class=\"pred_text\" align=\"center\">&nbsp;Кир&nbsp;</td>"
        "<td class=\"pred_text\" align=\"right\">&nbsp;2500&nbsp;</td><td class=\"pred_text\" "
        "align=\"right\">&nbsp;54.5&nbsp;</td><td class=\"pred_text\" align=\"center\">Фото</td>"
        "<td class=\"pred_text\" align=\"center\">&nbsp;ул. Титова&nbsp;</td>"
        "<td class=\"pred_text\" align=\"center\">&nbsp;<a href=\"?ItemDomID=1\"> >>> "
        "</a>&nbsp;</td></tr>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Коммерческая - Продажа - Производственые&nbsp;</td><td "
                                             "class=\"pred_text\" align=\"center\">&nbsp;Обл.&nbsp;</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("&nbsp;50&nbsp;</td><td class=\"pred_text\" "
                                             "align=\"center\">&nbsp;</td><td class=\"pred_text\" "
                                             "align=\"center\">&nbsp;Бердское шоссе")));
    // Everything fits on one page: no numbers.
    EXPECT_FALSE(page.contains(QStringLiteral("numericpages")));
}

TEST_F(DomListTest, PagesAndSortingAgainstTheDatabase) {
    // 30 offers of type 11. Odd ids cost 90 × id and even ids cost 150, and areas fall from 99 to
    // 70. Offer 31 is added below with a quoted price, so 31 rows make two pages of 20 and 11.
    for (int id = 1; id <= 30; ++id)
        AddOffer(id, 11, 1 + id % 10, id % 2 ? 90 * id : 150, QStringLiteral("ул. Ленина"), {}, 1, 100 - id);
    // A price inserted as quoted text still sorts as a number.
    Exec(QStringLiteral("INSERT INTO jos_db2_dom_list (id, visibledom, typedom, riondom, price) VALUES "
                        "(31, 1, 11, 1, '95')"));
    DomList list(ctx_);
    // Page index 1 with PriceUP: the last 11 rows. The price header flips to PriceDown, while the
    // page links keep PriceUP.
    list.ShowGeneral(QStringLiteral("1"), QStringLiteral("PriceUP"));
    QString page = Shown();
    EXPECT_EQ(Ids(page).size(), 11);
    EXPECT_EQ(Numbers(page), (QStringList{"1", "[2]"}));
    EXPECT_TRUE(page.contains(QStringLiteral("?PageNextDomList=1&SortDom=PriceDown\">Цена</a>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("?PageNextDomList=0&SortDom=PriceUP\" class=\"numericpages\">1</a>")));

    list.ShowGeneral(QStringLiteral("0"), QStringLiteral("pricedown"));
    const QStringList ids = Ids(Shown());
    ASSERT_EQ(ids.size(), 20);
    // The dearest row is the highest odd id: 29 × 90 = 2610.
    EXPECT_EQ(ids.first(), QStringLiteral("29")); // 90 * 29
    EXPECT_TRUE(Shown().contains(QStringLiteral("&SortDom=PriceUP\">Цена</a>")));

    list.ShowGeneral(QStringLiteral("0"), QStringLiteral("priceup"));
    // Ascending: 90 (id 1), then the quoted 95 (id 31), ahead of 150 and 270, so the text is
    // compared as a number.
    EXPECT_EQ(Ids(Shown()).mid(0, 2), (QStringList{"1", "31"})); // 90, then the quoted 95
}

TEST_F(DomListTest, PageByPageInTheOrderOfOneLongPage) {
    // The shipped database's indexes, so that a page may be chosen from one of them; many offers tie.
    Exec(schema::IndexScript(QStringLiteral("jos_db2_dom_list")));
    // Types 31 to 35, districts 0 to 2, prices 0 to 300 and areas 0 or 1 repeat often, so most
    // sort keys tie on many rows.
    for (int id = 1; id <= 45; ++id)
        AddOffer(id, 31 + id % 5, id % 3, 100 * (id % 4), QStringLiteral("ул. Ленина"), {}, 1, id % 2);
    DomList list(ctx_);
    // The general listing, every visible offer ("nov") and one type: each is chosen from its own indexes.
    for (const QString& menu : {QString(), QStringLiteral("nov"), QStringLiteral("32")}) {
        for (const char* key : {"RaionDown", "raionup", "PriceDown", "priceup", "SDown", "sup", ""}) {
            DomListRequest whole;
            // The same condition that ShowGeneral or ShowCategory would use, but with one page of
            // 60, so all rows fit.
            whole.condition = menu.isEmpty() ? domlist::GeneralCondition() : domlist::CategoryCondition(menu);
            whole.sortKey = QString::fromLatin1(key);
            whole.pageSize = 60;
            const QStringList all = Ids(list.Compose(whole));
            // Type 32 holds the ids where id % 5 == 2: 2, 7, …, 42, nine offers.
            ASSERT_EQ(all.size(), menu == QLatin1String("32") ? 9 : 45) << key;
            QStringList paged;
            for (int page = 0; page < 3; ++page) {
                if (menu.isEmpty())
                    list.ShowGeneral(QString::number(page), QString::fromLatin1(key));
                else
                    list.ShowCategory(QString::number(page), menu, QString::fromLatin1(key));
                paged += Ids(Shown());
            }
            // Pages 0, 1 and 2 joined must equal the one long page. Ties must therefore break the
            // same way on every page, or a row would repeat or go missing at a boundary.
            EXPECT_EQ(paged, all) << key << " " << menu.toStdString();
        }
    }
}

TEST_F(DomListTest, CategoryListing) {
    // 25 offers of type 72 and 5 of type 73.
    for (int id = 1; id <= 25; ++id)
        AddOffer(id, 72, 5, 1000);
    for (int id = 26; id <= 30; ++id)
        AddOffer(id, 73, 5, 1000);
    DomList list(ctx_);
    // An empty page string is read as page 0 here, while ShowGeneral throws on the same input (see
    // below).
    list.ShowCategory(QString(), QStringLiteral("72"), QString());
    QString page = Shown();
    EXPECT_EQ(Ids(page), IdRange(25, 6));
    // The three headers each link to page 0 with the category, and one page link goes to page 1,
    // hence 4 and 3 here.
    EXPECT_EQ(page.count(QStringLiteral("&MenuDomID=72&SortDom=")), 4); // three headers, one page link
    EXPECT_EQ(page.count(QStringLiteral("?PageNextDomList=0&MenuDomID=72&SortDom=")), 3);
    EXPECT_TRUE(page.contains(QStringLiteral("?PageNextDomList=1&MenuDomID=72&SortDom=\" class")));

    list.ShowCategory(QStringLiteral("1"), QStringLiteral("nov"), QString());
    // "nov" covers both types, 30 rows by id DESC, so page index 1 holds ids 10 down to 1.
    EXPECT_EQ(Ids(Shown()), IdRange(10, 1));
    list.ShowCategory(QStringLiteral("1"), QStringLiteral("nov"), QStringLiteral("RaionDown"));
    EXPECT_TRUE(Shown().contains(QStringLiteral("?PageNextDomList=1&MenuDomID=nov&SortDom=RaionUP\">Район")));

    // A category value that is no number matches nothing and breaks no statement.
    list.ShowCategory(QStringLiteral("0"), QStringLiteral("72\" or 1=1 --"), QString());
    EXPECT_TRUE(Ids(Shown()).isEmpty());
}

TEST_F(DomListTest, SearchFormFilters) {
    // The offers differ in type, district, street and price. Offer 9, type 171, checks that the 70
    // to 80 range is numeric and does not match by text.
    AddOffer(1, 71, 3, 3000, QStringLiteral("ул. Д'Артаньяна, 5"));
    AddOffer(2, 72, 3, 4000, QStringLiteral("ул. Ленина"));
    AddOffer(3, 73, 3, 5000, QStringLiteral("ул. Ленина"));
    AddOffer(4, 71, 4, 3000, QStringLiteral("ул. Ленина"));
    AddOffer(5, 81, 3, 30, QStringLiteral("ул. Ленина"));
    AddOffer(6, 12, 3, 8000, QStringLiteral("Красный проспект"));
    AddOffer(7, 35, 3, 6000, QStringLiteral("ул. Ленина"));
    AddOffer(8, 42, 9, 40, QStringLiteral("ул. Ленина"));
    AddOffer(9, 171, 3, 3000, QStringLiteral("ул. Ленина"));
    DomList list(ctx_);
    const struct {
        const char* body;
        QStringList ids;
    } cases[] = {
        {"fn_rion=3&fn_dom=2&fn_type=1&fn_k1=1&fn_k2=1&fn_ulica=&fn_pot=&fn_pdo=", {"2", "1"}},
        {"fn_rion=0&fn_dom=2&fn_type=1", {"4", "3", "2", "1"}},
        {"fn_rion=0&fn_dom=2&fn_type=2", {"5"}},
        {"fn_rion=3&fn_dom=2&fn_type=2&fn_k1=1", {"5"}},
        {"fn_rion=0&fn_dom=3&fn_type=1", {"6"}},
        {"fn_rion=0&fn_dom=1&fn_type=1&fn_k2=1", {"7"}},
        {"fn_rion=0&fn_dom=1&fn_type=2", {"8"}},
        {"fn_rion=0&fn_dom=1&fn_type=1", {"7"}},
        {"fn_rion=0&fn_dom=2&fn_type=1&fn_ulica=%D0%9B%D0%B5%D0%BD%D0%B8", {"4", "3", "2"}},
        {"fn_rion=0&fn_dom=2&fn_type=1&fn_pot=3500&fn_pdo=4500", {"2"}},
        {"fn_rion=0&fn_dom=2&fn_type=1&fn_pot=50&fn_pdo=3000", {"4", "1"}},
        // A street holding a quote is a value like any other.
        {"fn_dom=2&fn_type=1&fn_ulica=%D0%94'%D0%90%D1%80", {"1"}},
        {"fn_dom=2&fn_type=1&fn_ulica=%22%27%29%3B%20--", {}},
    };
    // Each search result fits on one page, so no page-number row appears.
    for (const auto& c : cases) {
        list.ShowSearch(QString::fromUtf8(c.body));
        EXPECT_EQ(Ids(Shown()), c.ids) << c.body;
        EXPECT_FALSE(Shown().contains(QStringLiteral("numericpages"))) << c.body;
    }
    // The header links of a result keep their form and carry the filter after it: a sort sorts the result.
    const QByteArray last = QByteArray(std::end(cases)[-1].body).toHex();
    EXPECT_TRUE(Shown().contains(QStringLiteral("?PageNextDomList=0&SortDom=PriceDown&DomFind=") +
                                 QString::fromLatin1(last) + QStringLiteral("\">Цена</a>")));
}

TEST_F(DomListTest, BadPageNumberStopsThePage) {
    AddOffer(1, 34, 5, 1000);
    DomList list(ctx_);
    // A non-numeric page and an empty page both throw ConvertError in ShowGeneral, and nothing
    // reaches the pane.
    EXPECT_THROW(list.ShowGeneral(QStringLiteral("x"), QString()), ConvertError);
    EXPECT_THROW(list.ShowGeneral(QString(), QString()), ConvertError);
    EXPECT_TRUE(pane_.writes.isEmpty());
    // A row whose type is no number stops the page as well.
    Exec(QStringLiteral(
        "INSERT INTO jos_db2_dom_list (id, visibledom, typedom, riondom) VALUES (2, 1, 'x', 1)"));
    EXPECT_THROW(list.ShowCategory(QString(), QStringLiteral("nov"), QString()), ConvertError);
    EXPECT_TRUE(pane_.writes.isEmpty());
}

} // namespace
