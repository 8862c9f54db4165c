/*
 * Tests for DomItem, which draws the detail page of one real-estate offer. Each test inserts
 * offers through the fixture's AddOffer or plain SQL, calls ShowDomItem with the id as a string,
 * and reads back the HTML the pane received through Shown. Labels pulls the bold field labels out
 * of that HTML, so a case table can compare the rows of each offer. Visible offers in town and out
 * of town are checked row by row. Hidden, absent and malformed ids must give the empty frame, and
 * a row whose type cannot be converted must throw before anything is written.
 */
#include "RealtyFixture.h"

#include "database/uCodecs.h"
#include "realty/uDomItem.h"

namespace {

class DomItemTest : public RealtyFixture {
protected:
    // The label of every field row of the page, in order.
    static QStringList Labels(const QString& html) {
        QStringList labels;
        const QString open = QStringLiteral("align=\"right\" nowrap><b>");
        // Each search restarts one character past the previous hit, so the loop always moves
        // forward and ends once indexOf returns -1; the text between an opening and the next </b>
        // is one label.
        for (qsizetype at = html.indexOf(open); at >= 0; at = html.indexOf(open, at + 1)) {
            const qsizetype from = at + open.size();
            labels << html.mid(from, html.indexOf(QStringLiteral("</b>"), from) - from);
        }
        return labels;
    }
};

TEST_F(DomItemTest, OffersInTownAndOutOfTown) {
    // Offers 1 and 4 lie in district 5 with type 72, while 2 and 3 have district 0 and types 51
    // and 52. Those two also pass a visibility flag of 1, an area and one more value, and that
    // last value picks the direction text the cases expect: 3 shows "Север (На Колывань)", 0 shows
    // "Область".
    AddOffer(1, 72, 5, 4500, QStringLiteral("ул. Кирова"), QStringLiteral("dom1.png"));
    AddOffer(2, 51, 0, 9000, QStringLiteral("пос. Кудряшовский"), QStringLiteral("dom2.png"), 1, 120, 3);
    AddOffer(3, 52, 0, 3000, QStringLiteral("с. Ярково"), QString(), 1, 80, 0);
    // A picture name of blanks only counts as no picture: case 4 expects no image cell, just like
    // offer 3 with an empty name.
    AddOffer(4, 72, 5, 4500, QStringLiteral("ул. Кирова"), QStringLiteral("   "));
    // Town offers show these nine rows. Out-of-town offers add a direction row and a plot-area
    // row, eleven in all.
    const QStringList inTown{"Район",    "Улица",    "Дата",    "Цена",  "Площадь М<sup>2</sup>",
                             "Описание", "Продавец", "Телефон", "E-Mail"};
    const struct {
        const char* id;
        const char* picture; // the opening of the picture cell, or nothing
        QStringList labels;
        const char* value; // one value the page must show
    } cases[] = {
        {"1", "rowspan=\"8\" bgcolor=\"#F8DFD8\"><img src=\"/dom/domimg/dom1.png\"></td></tr>", inTown,
         "<td align=\"lift\">&nbsp;Кировский&nbsp;</td>"},
        {"2", "rowspan=\"10\" bgcolor=\"#F8DFD8\"><img src=\"/dom/domimg/dom2.png\"></td></tr>",
         inTown + QStringList{"Направление", "Площадь участка М<sup>2</sup>"},
         "<b>Направление</b></td><td align=\"lift\">&nbsp;Север (На Колывань)&nbsp;</td></tr><tr "
         "style=\"background-color: #FDEEEB\"><td class=\"pred_typename\" align=\"right\" nowrap><b>Площадь "
         "участка М<sup>2</sup></b></td><td align=\"lift\">&nbsp;1200&nbsp;</td></tr></table>"},
        {"3", nullptr, inTown + QStringList{"Направление", "Площадь участка М<sup>2</sup>"},
         "<b>Направление</b></td><td align=\"lift\">&nbsp;Область&nbsp;</td>"},
        {"4", nullptr, inTown, "<b style=\"color: #AA5555;\">Жилая - Продажа - 2-к</b>&nbsp;</td></tr>"},
    };
    // One DomItem is reused for all four ids, so the checks also show that an earlier offer does
    // not change the next page.
    DomItem item(ctx_);
    for (const auto& c : cases) {
        item.ShowDomItem(QString::fromLatin1(c.id));
        const QString page = Shown();
        EXPECT_EQ(Labels(page), c.labels) << c.id;
        // The extra row is the type caption at the top, so a town offer has 9 + 1 = 10 styled rows
        // and an out-of-town offer has 12.
        EXPECT_EQ(page.count(QStringLiteral("<tr style=")), c.labels.size() + 1) << c.id; // with the type row
        if (c.picture)
            EXPECT_TRUE(page.contains(QString::fromUtf8(c.picture))) << c.id;
        else
            EXPECT_FALSE(page.contains(QStringLiteral("<img src=\"/dom/domimg/"))) << c.id;
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.value))) << c.id;
        EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"mailto:ivan@example.ru\">ivan@example.ru</a>")));
        // Detail pages are wrapped in the section frame that carries the search form.
        EXPECT_TRUE(page.contains(QStringLiteral("<form class=\"dom_search\""))) << "shown with the menu";
    }
}

TEST_F(DomItemTest, HiddenMissingAndBrokenOffers) {
    // The nested frame tables with nothing inside the 600-wide inner table: what any offer that
    // cannot be shown turns into.
    const QString emptyBox = QStringLiteral(
        "<center><table border=\"0\" style=\"background-color: #fec4c4;\" cellpadding=\"3\"><td>"
        "<table border=\"0\" style=\"background-color: #FFF;\" cellpadding=\"0\"><td>"
        "<table border=\"0\" cellpadding=\"3\" width=\"600\">"
        "</table></td></table></td></table></center>");
    // Visibility flag 0: the offer exists but is hidden.
    AddOffer(1, 72, 5, 4500, QStringLiteral("ул. Кирова"), QString(), 0);
    DomItem item(ctx_);
    // The ids are a hidden offer, an absent one, a quoted text that would always be true if pasted
    // into a condition, and an empty string. Each gives the empty box, so the quoted id does not
    // reach hidden offer 1.
    for (const char* id : {"1", "99", "1\" or \"1\"=\"1", ""}) {
        item.ShowDomItem(QString::fromLatin1(id));
        EXPECT_TRUE(Shown().contains(emptyBox)) << id;
    }
    // A raw insert with an empty type text, which AddOffer cannot produce.
    Exec(QStringLiteral(
        "INSERT INTO jos_db2_dom_list (id, visibledom, typedom, riondom) VALUES (5, 1, '', 1)"));
    // The count of writes is taken before the call, so the test can show that the failing
    // conversion stops the page before it reaches the pane.
    const int writes = int(pane_.writes.size());
    EXPECT_THROW(item.ShowDomItem(QStringLiteral("5")), ConvertError);
    EXPECT_EQ(pane_.writes.size(), writes);
}

} // namespace

namespace {

TEST_F(DomItemTest, AnOfferIsListedUnderItsTypeDistrictAndStreet) {
    AddOffer(1, 72, 5, 4500, QStringLiteral("ул. Кирова"), QString());
    // The title joins the type caption, the district name (district 5 is Кировский) and the street
    // with ", ".
    DomItem(ctx_).ShowDomItem(QStringLiteral("1"));
    EXPECT_EQ(ctx_.display->CurrentTitle(), QStringLiteral("Жилая - Продажа - 2-к, Кировский, ул. Кирова"));
}

} // namespace
