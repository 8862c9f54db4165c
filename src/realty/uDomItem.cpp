/*
 * Renders one real-estate offer as nested HTML tables inside the nedex template. Compose looks the
 * id up among visible offers and builds the caption from that row. It then passes the still-open
 * query to Box, which rewinds it and reads the current row. The query is closed only after Box
 * returns. Coded fields such as type, district and direction are turned into names by the caption
 * lookups, and the other fields are inserted as stored.
 */
#include "realty/uDomItem.h"

#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "pages/uPageDisplay.h"
#include "pages/uTemplates.h"
#include "realty/uDomCaptions.h"
#include "realty/uRealtyText.h"
#include "util/uFiles.h"

namespace {

// One label and value row of the box; the value is inserted as given, between non-breaking spaces.
QString FieldRow(const QString& label, const QString& value) {
    return QStringLiteral(
               "<tr style=\"background-color: #FDEEEB\"><td class=\"pred_typename\" align=\"right\" "
               "nowrap><b>") +
           label + QStringLiteral("</b></td><td align=\"lift\">&nbsp;") + value +
           QStringLiteral("&nbsp;</td></tr>");
}

} // namespace

QString DomItem::Box(Query& offer) {
    QString html =
        QStringLiteral("<center><table border=\"0\" style=\"background-color: #fec4c4;\" "
                       "cellpadding=\"3\"><td>") +
        QStringLiteral("<table border=\"0\" style=\"background-color: #FFF;\" cellpadding=\"0\"><td>") +
        QStringLiteral("<table border=\"0\" cellpadding=\"3\" width=\"600\">");
    // First rewinds, so the box always shows the query's first row, whatever row the caller left
    // it on.
    offer.First();
    if (!offer.Eof()) {
        auto f = [&offer](const char* name) { return offer.FieldByName(QString::fromLatin1(name)); };
        html += QStringLiteral("<tr style=\"background-color: #fec4c4;\"><td class=\"pred_typename\" "
                               "align=\"right\"><b>Тип</b></td><td width=\"100%\" align=\"lift\">&nbsp;<b "
                               "style=\"color: #AA5555;\">") +
                DomTypeName(realty::StrToInt(f("typedom"))) + QStringLiteral("</b>&nbsp;</td>");
        // A district code equal to the string "0" adds the direction and land-area rows at the
        // end, and the picture cell's rowspan grows from 8 to 10.
        const bool outOfTown = f("riondom") == QLatin1String("0");
        const QString picname = f("picname");
        // A picture name of only whitespace counts as none, and the type row is closed without a
        // picture cell. The absolute /dom/domimg/ address is mapped below the program folder by
        // WebSchemeHandler::FileFor.
        if (!picname.trimmed().isEmpty()) {
            html += QStringLiteral("<td valign=\"center\" align=\"center\" rowspan=\"") +
                    (outOfTown ? QStringLiteral("10") : QStringLiteral("8")) +
                    QStringLiteral("\" bgcolor=\"#F8DFD8\"><img src=\"/dom/domimg/") + picname +
                    QStringLiteral("\"></td></tr>");
        } else {
            html += QStringLiteral("</tr>");
        }
        // A code that is not a whole number makes realty::StrToInt throw, and the whole page fails
        // with it.
        html += FieldRow(QStringLiteral("Район"), RaionName(realty::StrToInt(f("riondom"))));
        html += FieldRow(QStringLiteral("Улица"), f("sulica"));
        html += FieldRow(QStringLiteral("Дата"), f("datain"));
        html += FieldRow(QStringLiteral("Цена"), f("price"));
        html += FieldRow(QStringLiteral("Площадь М<sup>2</sup>"), f("plohaddom"));
        html += FieldRow(QStringLiteral("Описание"), f("coment"));
        html += FieldRow(QStringLiteral("Продавец"), f("pname"));
        html += FieldRow(QStringLiteral("Телефон"), f("stel"));
        // The same address serves as both the mailto target and the link text.
        const QString email = f("email");
        html += QStringLiteral(
                    "<tr style=\"background-color: #FDEEEB\"><td class=\"pred_typename\" align=\"right\" "
                    "nowrap><b>E-Mail</b></td><td align=\"lift\">&nbsp;<a href=\"mailto:") +
                email + QStringLiteral("\">") + email + QStringLiteral("</a>&nbsp;</td></tr>");
        if (outOfTown) {
            html += FieldRow(QStringLiteral("Направление"), NapravName(realty::StrToInt(f("napravdom"))));
            html += FieldRow(QStringLiteral("Площадь участка М<sup>2</sup>"), f("plohadzemla"));
        }
    }
    html += QStringLiteral("</table></td></table></td></table></center>");
    return html;
}

QString DomItem::Compose(const QString& id, QString* caption) const {
    const QString page = LoadTextFile(context_.programFolder + QStringLiteral("info\\nedex.htm"),
                                      context_.log, context_.programFolder);
    auto query = DBCrate(*context_.db);
    query->Add(QStringLiteral("SELECT * FROM jos_db2_dom_list WHERE visibledom=1 and id=?"));
    query->Open({id});
    // The caption is written only when asked for and a row exists; otherwise the caller's string
    // is left untouched.
    if (caption && !query->Eof()) {
        auto f = [&query](const char* name) {
            return query->FieldByName(QString::fromLatin1(name)).trimmed();
        };
        QStringList parts{DomTypeName(realty::StrToInt(f("typedom"))),
                          RaionName(realty::StrToInt(f("riondom"))), f("sulica")};
        // Empty parts are dropped, so an offer with no street gives only "type, district".
        parts.removeAll(QString());
        *caption = parts.join(QStringLiteral(", "));
    }
    // Box is called even when nothing matched, and then yields the empty box.
    const QString html = Box(*query);
    query->Close();
    return ReplaceTag(page, QStringLiteral("<inform_data>"), html);
}

void DomItem::ShowDomItem(const QString& id) {
    QString caption;
    const QString page = Compose(id, &caption);
    // Unlike the article pages, this one is shown with the flag true and a caption.
    context_.display->ShowDomPage(page, true, caption);
}
