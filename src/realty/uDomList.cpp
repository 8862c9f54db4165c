/*
 * Builds the real-estate listing pages from a DomListRequest. Each page has a table of offers with
 * sortable column headers and a strip of page numbers. The WHERE clause comes from the general
 * list, a category or the search form. Each Show method fills a request. Compose turns its
 * condition, sort key and page into SQL, reads the page's rows in two stages (keys, then whole
 * rows) and renders them with Rows. For a paged request it also counts just enough offers to draw
 * the page numbers. The menu, sort key and search body are repeated in every header and page link,
 * so following a link keeps the same listing.
 */
#include "realty/uDomList.h"

#include "database/uCodecs.h"
#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "pages/uLinks.h"
#include "pages/uPageDisplay.h"
#include "pages/uTemplates.h"
#include "realty/uDomCaptions.h"
#include "realty/uRealtyText.h"
#include "util/uFiles.h"

#include <algorithm>

namespace domlist {

namespace {

// An empty menu adds nothing, so links of the general list carry no MenuDomID.
QString MenuPart(const QString& menu) {
    return menu.isEmpty() ? QString() : QStringLiteral("&MenuDomID=") + menu;
}

} // namespace

// Keys match case-insensitively, so "PriceUP" from a header link selects the same order as
// "priceup". An unknown or empty key falls back to defaultOrder, then to no ORDER BY at all. The
// key itself never enters the SQL.
QString OrderBy(const QString& sortKey, const QString& defaultOrder) {
    const QString key = sortKey.toLower();
    if (key == QLatin1String("pricedown"))
        return QStringLiteral(" ORDER BY price DESC ");
    if (key == QLatin1String("priceup"))
        return QStringLiteral(" ORDER BY price ASC ");
    if (key == QLatin1String("sdown"))
        return QStringLiteral(" ORDER BY plohaddom DESC ");
    if (key == QLatin1String("sup"))
        return QStringLiteral(" ORDER BY plohaddom ASC ");
    if (key == QLatin1String("raiondown"))
        return QStringLiteral(" ORDER BY riondom DESC ");
    if (key == QLatin1String("raionup"))
        return QStringLiteral(" ORDER BY riondom ASC ");
    if (!defaultOrder.isEmpty())
        return QStringLiteral(" ORDER BY ") + defaultOrder;
    return QString();
}

// Each sortable header links to the direction opposite the current one: while sorted by PriceDown
// the price header offers PriceUP, and otherwise PriceDown. Example: page 2, menu "nov" gives
// "?PageNextDomList=2&MenuDomID=nov&SortDom=PriceDown" followed by DomFindPart(search).
QString Header(int page, const QString& menu, const QString& sortKey, const QString& search) {
    const QString key = sortKey.toLower();
    const QString priceLink =
        key == QLatin1String("pricedown") ? QStringLiteral("PriceUP") : QStringLiteral("PriceDown");
    const QString areaLink = key == QLatin1String("sdown") ? QStringLiteral("SUP") : QStringLiteral("SDown");
    const QString raionLink =
        key == QLatin1String("raiondown") ? QStringLiteral("RaionUP") : QStringLiteral("RaionDown");
    const QString link = QString::number(page) + MenuPart(menu) + QStringLiteral("&SortDom=");
    const QString end = DomFindPart(search) + QStringLiteral("\">");

    QString html;
    html += QStringLiteral("<center><table width=\"100%\"><tr>  <td class=\"pred_name\" align=\"center\" "
                           "width=\"70\">&nbsp;Дата&nbsp;</td>  <td class=\"pred_name\" "
                           "align=\"center\">&nbsp;Тип&nbsp;</td>  <td class=\"pred_name\" "
                           "align=\"center\">&nbsp;<a href=\"?PageNextDomList=");
    html += link + raionLink + end + QStringLiteral("Район</a>&nbsp;</td>");
    html += QStringLiteral("  <td class=\"pred_name\" align=\"center\">&nbsp;<a href=\"?PageNextDomList=");
    html += link + priceLink + end + QStringLiteral("Цена</a><br>(т. руб)&nbsp;</td>");
    html +=
        QStringLiteral("  <td class=\"pred_name\" align=\"center\" nowrap>&nbsp;<a href=\"?PageNextDomList=");
    html += link + areaLink + end + QStringLiteral("S М<sup>2</sup></a>&nbsp;</td>");
    html += QStringLiteral("  <td class=\"pred_name\" align=\"center\">&nbsp;Фото&nbsp;</td>");
    html += QStringLiteral("  <td class=\"pred_name\" align=\"center\">&nbsp;Улица&nbsp;</td>");
    html += QStringLiteral("  <td class=\"pred_name\" align=\"center\">&nbsp;&nbsp;</td>");
    html += QStringLiteral("</tr>");
    return html;
}

// page counts from zero, and the numbers shown count from one. Example: total 95 and size 10 give
// 10 pages. On page 6 (current 7) the strip starts at 2 and writes 2 to 10, with 7 in bold. A
// total that fits one page writes no strip at all.
QString PageNumbers(int page, int pageSize, qint64 total, const QString& menu, const QString& sortKey,
                    const QString& search) {
    if (pageSize <= 0 || total <= pageSize)
        return QString();
    const qint64 pages = (total + pageSize - 1) / pageSize;
    const qint64 current = qint64(page) + 1;
    qint64 n = qint64(page) - 4 >= 1 ? qint64(page) - 4 : 1;
    QString numbers;
    for (int written = 0; n <= pages && written < 10; ++n, ++written) {
        if (n == current) {
            numbers += QStringLiteral("<b class=\"numericpagesb\">[") + QString::number(n) +
                       QStringLiteral("]</b> ");
        } else {
            // A link carries n - 1 because the request's page counts from zero.
            numbers += QStringLiteral("[<a href=\"?PageNextDomList=") + QString::number(n - 1) +
                       MenuPart(menu) + QStringLiteral("&SortDom=") + sortKey + DomFindPart(search) +
                       QStringLiteral("\" class=\"numericpages\">") + QString::number(n) +
                       QStringLiteral("</a>] ");
        }
    }
    return QStringLiteral("<center>") + numbers + QStringLiteral("</center>");
}

qint64 CountCap(int page, int pageSize) {
    // The numbers run from first to at most first + 9; a total that fills first + 9 pages writes all ten,
    // and it is above pageSize.
    const qint64 first = qint64(page) - 4 >= 1 ? qint64(page) - 4 : 1;
    // Example: page 6, size 10 gives first 2 and a cap of 110. Any total of 110 or more writes the
    // same numbers 2 to 11, so counting further could not change the strip. max keeps the cap
    // positive when the size is zero or negative.
    return (first + 9) * std::max(pageSize, 1);
}

// Column positions are looked up once by name, so the rows may come from SELECT * or from the
// joined t.*. A missing column throws DbError before anything is written.
QString Rows(Query& rows) {
    const int id = rows.FieldIndex(QStringLiteral("id"));
    const int datain = rows.FieldIndex(QStringLiteral("datain"));
    const int typedom = rows.FieldIndex(QStringLiteral("typedom"));
    const int riondom = rows.FieldIndex(QStringLiteral("riondom"));
    const int price = rows.FieldIndex(QStringLiteral("price"));
    const int plohaddom = rows.FieldIndex(QStringLiteral("plohaddom"));
    const int picname = rows.FieldIndex(QStringLiteral("picname"));
    const int sulica = rows.FieldIndex(QStringLiteral("sulica"));
    if (id < 0 || datain < 0 || typedom < 0 || riondom < 0 || price < 0 || plohaddom < 0 || picname < 0 ||
        sulica < 0)
        throw DbError("jos_db2_dom_list lacks a column of the listing");

    QString html;
    // First rewinds, so every row of the query is written, whatever row the query was left on.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        html += QStringLiteral("<tr>");
        html += QStringLiteral("<td class=\"pred_text\" align=\"center\" nowrap>&nbsp;") +
                rows.Field(datain) + QStringLiteral("&nbsp;</td>");
        html += QStringLiteral("<td class=\"pred_text\" align=\"center\" style=\"color: #883333;\">&nbsp;") +
                DomTypeName(realty::StrToInt(rows.Field(typedom))) + QStringLiteral("&nbsp;</td>");
        html += QStringLiteral("<td class=\"pred_text\" align=\"center\">&nbsp;") +
                RaionShortName(realty::StrToInt(rows.Field(riondom))) + QStringLiteral("&nbsp;</td>");
        html += QStringLiteral("<td class=\"pred_text\" align=\"right\">&nbsp;") + rows.Field(price) +
                QStringLiteral("&nbsp;</td>");
        html += QStringLiteral("<td class=\"pred_text\" align=\"right\">&nbsp;") + rows.Field(plohaddom) +
                QStringLiteral("&nbsp;</td>");
        // Only whether a picture exists is shown here; the picture itself appears on the offer
        // page.
        if (!rows.Field(picname).trimmed().isEmpty())
            html += QStringLiteral("<td class=\"pred_text\" align=\"center\">Фото</td>");
        else
            html += QStringLiteral("<td class=\"pred_text\" align=\"center\">&nbsp;</td>");
        html += QStringLiteral("<td class=\"pred_text\" align=\"center\">&nbsp;") +
                fUnicodeToString(rows.Field(sulica)) + QStringLiteral("&nbsp;</td>");
        // The link opens the offer page through ?ItemDomID=, which DomItem::ShowDomItem serves.
        html += QStringLiteral("<td class=\"pred_text\" align=\"center\">&nbsp;<a href=\"?ItemDomID=") +
                rows.Field(id) + QStringLiteral("\"> >>> </a>&nbsp;</td>");
        html += QStringLiteral("</tr>");
    }
    return html;
}

// likely(): nearly every offer is visible. The hint lets SQLite walk the price index for a listing
// sorted by price instead of sorting every visible offer; the condition itself is unchanged.
DomCondition GeneralCondition() {
    return {QStringLiteral("likely(visibledom=1) and typedom<70"), {}};
}

// The menu "nov" lists every visible offer. Any other menu value is bound as the typedom
// parameter, so the menu text never enters the SQL.
DomCondition CategoryCondition(const QString& menu) {
    if (menu == QLatin1String("nov"))
        return {QStringLiteral("likely(visibledom=1)"), {}};
    return {QStringLiteral("likely(visibledom=1) and typedom=?"), {menu}};
}

// Each filter appends its clause and its values in the order of their ? marks, so where and params
// must stay in step. Fields are read from the URL-encoded form body.
DomCondition SearchCondition(const QString& body, const Log* log) {
    DomCondition c;
    c.where = QStringLiteral("(visibledom=1) ");

    const QString rion = UrlParam(QStringLiteral("fn_rion"), body);
    // An empty district, or "0", means any district.
    if (!rion.isEmpty() && rion != QLatin1String("0")) {
        c.where += QStringLiteral(" and (riondom=?)");
        c.params << rion;
    }

    const QString dom = UrlParam(QStringLiteral("fn_dom"), body);
    const QString type = UrlParam(QStringLiteral("fn_type"), body);
    auto ticked = [&body](int k) {
        return UrlParam(QStringLiteral("fn_k") + QString::number(k), body) == "1";
    };
    QString kinds;
    // Room boxes are ignored here: type 1 gives the range 11 to 19, and any other type gives 21 to
    // 29.
    if (dom == QLatin1String("3")) {
        c.where += type == QLatin1String("1") ? QStringLiteral(" and (typedom > 10 and typedom < 20) ")
                                              : QStringLiteral(" and (typedom > 20 and typedom < 30) ");
    } else if (dom == QLatin1String("2")) {
        // Example: fn_type=2 with boxes 1 and 3 ticked gives typedom=81 and typedom=83, joined by
        // OrJoin.
        const int base = type == QLatin1String("2") ? 80 : 70;
        for (int k = 1; k <= 5; ++k) {
            if (ticked(k))
                kinds = OrJoin(kinds, QStringLiteral("typedom=") + QString::number(base + k));
        }
        // No room box ticked: every residential offer of the chosen deal (sale 71-79, rent 81-89).
        if (kinds.isEmpty())
            kinds = QStringLiteral("typedom > %1 and typedom < %2").arg(base).arg(base + 10);
        c.where += QStringLiteral(" and (") + kinds + QStringLiteral(") ");
    } else {
        // Example: boxes 2 and 5 give typedom=35 and typedom=38. Any type other than 1 ignores the
        // boxes.
        if (type == QLatin1String("1")) {
            for (int k = 1; k <= 5; ++k) {
                if (ticked(k))
                    kinds = OrJoin(kinds, QStringLiteral("typedom=") + QString::number(33 + k));
            }
            // No room box ticked: every new-building offer for sale, not every offer of every kind.
            if (kinds.isEmpty())
                kinds = QStringLiteral("typedom > 30 and typedom < 40");
        } else {
            kinds = QStringLiteral("typedom > 40 and typedom < 50");
        }
        if (!kinds.isEmpty())
            c.where += QStringLiteral(" and (") + kinds + QStringLiteral(") ");
    }

    const QString street = UrlParam(QStringLiteral("fn_ulica"), body);
    // Streets of one or two characters are ignored. The value is decoded as UTF-8, wrapped in %
    // for a contains match, and bound as a parameter.
    if (street.size() > 2) {
        c.where += QStringLiteral(" and (sulica LIKE ?)");
        c.params << QStringLiteral("%") + UrlDecodeUtf8(street, log) + QStringLiteral("%");
    }

    // A bound that is not a number counts as 0. Example: fn_pot=50 and fn_pdo=500 give "price >= ?
    // and price <= ?" bound to 50 and 500. fn_pot=50 alone adds no price filter, since neither
    // bound exceeds 99.
    const int from = realty::StrToIntDef(UrlParam(QStringLiteral("fn_pot"), body), 0);
    const int to = realty::StrToIntDef(UrlParam(QStringLiteral("fn_pdo"), body), 0);
    if (from > 99 || to > 99) {
        QString price;
        QVariantList bounds;
        if (from > 0) {
            price = QStringLiteral("price >= ?");
            bounds << from;
        }
        if (!price.isEmpty() && to > 0)
            price += QStringLiteral(" and ");
        if (to > 0) {
            price += QStringLiteral("price <= ?");
            bounds << to;
        }
        if (!price.isEmpty()) {
            c.where += QStringLiteral(" and (") + price + QStringLiteral(") ");
            c.params += bounds;
        }
    }
    return c;
}

} // namespace domlist

QString DomList::Compose(const DomListRequest& request) const {
    const QString page = LoadTextFile(context_.programFolder + QStringLiteral("info\\nedex.htm"),
                                      context_.log, context_.programFolder);
    // FROM and WHERE are built once and shared by the row query and the count, so both see the
    // same offers.
    const QString from = QStringLiteral("FROM ") + request.table + QLatin1Char(' ');
    QString where;
    if (!request.condition.where.isEmpty())
        where = QStringLiteral(" WHERE ") + request.condition.where;
    const QString order = domlist::OrderBy(request.sortKey, request.defaultOrder);

    QString html = domlist::Header(request.page, request.menu, request.sortKey, request.search);
    auto query = DBCrate(*context_.db);
    QVariantList params = request.condition.params;
    if (request.pageSize > 0) {
        // The page's rows are chosen by their keys alone (an index often holds them all), then read whole
        // in the order they were chosen: offers that tie on the sort column keep the order the selection
        // gave them, the same as one statement with its limit would show them.
        query->Add(QStringLiteral("SELECT t.* FROM (SELECT rowid AS k ") + from + where + order +
                   QStringLiteral(" LIMIT ? OFFSET ?) AS p CROSS JOIN ") + request.table +
                   QStringLiteral(" AS t ON t.rowid = p.k;"));
        // LIMIT and OFFSET follow the condition's own parameters, and the offset is computed in 64
        // bits. Example: page 3 at size 20 reads rows 60 to 79 of the sorted selection.
        params << request.pageSize << qint64(request.page) * request.pageSize;
    } else {
        // A page size of 0, as the search uses, reads every matching offer in one statement and
        // draws no page numbers.
        query->Add(QStringLiteral("SELECT * ") + from + where + order);
    }
    query->Open(params);
    html += domlist::Rows(*query);
    query->Close();
    html += QStringLiteral("</table></center>");

    if (request.pageSize > 0) {
        query->Clear();
        // Only as many offers are counted as can change the page numbers.
        query->Add(QStringLiteral("SELECT count(*) FROM (SELECT 1 ") + from + where +
                   QStringLiteral(" LIMIT ?);"));
        // The count uses the condition's parameters plus the cap as its only LIMIT, so total never
        // exceeds CountCap.
        QVariantList countParams = request.condition.params;
        countParams << domlist::CountCap(request.page, request.pageSize);
        query->Open(countParams);
        const qint64 total = query->Field(0).toLongLong();
        query->Close();
        html += domlist::PageNumbers(request.page, request.pageSize, total, request.menu, request.sortKey,
                                     request.search);
    }
    return ReplaceTag(page, QStringLiteral("<inform_data>"), html);
}

void DomList::ShowDomList(const DomListRequest& request) {
    context_.display->ShowDomPage(Compose(request), true);
}

void DomList::ShowFirstPage() {
    // Page, page size and default order come from DomListRequest's own defaults.
    DomListRequest request;
    request.condition = domlist::GeneralCondition();
    ShowDomList(request);
}

void DomList::ShowGeneral(const QString& page, const QString& sortKey) {
    DomListRequest request;
    request.condition = domlist::GeneralCondition();
    request.sortKey = sortKey;
    request.page = realty::StrToInt(page);
    ShowDomList(request);
}

void DomList::ShowCategory(const QString& page, const QString& menu, const QString& sortKey) {
    DomListRequest request;
    request.condition = domlist::CategoryCondition(menu);
    request.menu = menu;
    request.sortKey = sortKey;
    // An empty page maps to 0 here before it is converted.
    request.page = page.isEmpty() ? 0 : realty::StrToInt(page);
    ShowDomList(request);
}

void DomList::ShowSearch(const QString& body, const QString& sortKey) {
    DomListRequest request;
    request.condition = domlist::SearchCondition(body, context_.log);
    // The raw body is kept as search, so the header links carry the same form on through
    // DomFindPart.
    request.search = body;
    request.sortKey = sortKey;
    request.pageSize = 0;
    ShowDomList(request);
}
