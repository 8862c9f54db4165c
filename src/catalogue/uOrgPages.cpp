/*
 * Builds the organisation pages of the catalogue from database rows and HTML templates in the
 * program's info folder, and hands them to the display. One page is the list of a section in one
 * city; the other is the card of one organisation, with links to the sections it belongs to.
 * SetOrgVisible sets the cd flag, which decides whether a non-administrator sees an organisation
 * in a list. Errors are written to the log, and the page is then not shown.
 */
#include "catalogue/uOrgPages.h"

#include "catalogue/uOrgEntry.h"
#include "database/uCodecs.h"
#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "pages/uPageDisplay.h"
#include "pages/uTemplates.h"
#include "util/uFiles.h"
#include "util/uLog.h"
#include "util/uPaths.h"

namespace {

// The address fills both the mailto target and the link text.
QString MailLink(const QString& address) {
    return ReplaceTag(QStringLiteral("<a href=\"mailto:<mail_org>\"><mail_org></a>"),
                      QStringLiteral("<mail_org>"), address);
}

} // namespace

OrgPages::OrgPages(AppContext& ctx, std::function<QList<CatalogueNode>()> nodes)
    : ctx_(ctx), nodes_(std::move(nodes)) {}

QString OrgPages::SectionTitle(const QString& razd) const {
    // Without a node source, the title is empty.
    return nodes_ ? ::SectionTitle(nodes_(), razd) : QString();
}

void OrgPages::ShowSectionList(const QString& razd, const QString& city) {
    try {
        const QString& folder = ctx_.programFolder;
        QString text;
        {
            auto q = DBCrate(*ctx_.db);
            // Selects the organisations of the city that are linked to the section through
            // orginrazd. They are sorted by baner_org and then page_name_org, both descending,
            // then by short name.
            q->Add(QStringLiteral(
                "select * from organizations where city_org = ? and id_org in (select id_org from "
                "orginrazd where id_razd=?) order by baner_org desc, page_name_org desc, "
                "short_name_org asc;"));
            q->Open({city, razd});
            const QString item = LoadTextFile(folder + QStringLiteral("info\\item.htm"), ctx_.log, folder);
            const QString logo =
                LoadTextFile(folder + QStringLiteral("info\\itemlogo.htm"), ctx_.log, folder);
            const org::EntryStat stat = ctx_.adminMode ? org::EntryStat::Admin : org::EntryStat::Article;
            // Parsed once per result, after Open, because the placeholders depend on the result's
            // column names.
            const org::EntryTemplate entry(item, *q);
            for (q->First(); !q->Eof(); q->Next()) {
                // Outside administrator mode, only rows whose cd is "y" in any case are listed;
                // administrators see every row, with its hide or show link.
                if (!ctx_.adminMode && q->FieldByName(QStringLiteral("cd")).toLower() != QLatin1String("y"))
                    continue;
                text += org::Entry(*q, entry, logo, folder, stat);
            }
        }
        // The query was destroyed at the end of the block above, before the page is finished and
        // shown.
        text = org::FinishPage(text, folder);
        // An empty or blank page is not shown.
        if (text.isEmpty())
            return;
        ctx_.display->ShowPage(text, SectionTitle(razd));
    } catch (const std::exception& e) {
        if (ctx_.log)
            ctx_.log->WriteLog(QStringLiteral("ShowSectionList: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

QString OrgPages::OrgSectionLinks(const QString& id, const QString& city) {
    QString links;
    try {
        auto q = DBCrate(*ctx_.db);
        // Takes only catalogue entries with imag = 1 whose stat is a section of this organisation,
        // with each pair of name and stat once.
        q->Add(QStringLiteral(
            "select DISTINCT name, stat from tvCatalogORG where (imag = 1) and stat in (select "
            "id_razd from orginrazd where id_org = ?);"));
        q->Open({id});
        for (q->First(); !q->Eof(); q->Next()) {
            const QString stat = q->FieldByName(QStringLiteral("stat"));
            bool ok = false;
            const qlonglong razd = stat.toLongLong(&ok);
            if (!ok)
                break; // a section number that is no whole number ends the list
            // Example: stat "12" for city X gives a link to <loadrazs>?&razd=12&sity=X, with the
            // name from hextostr as its text.
            links += QStringLiteral("<BR><a href=\"<loadrazs>?&razd=") + QString::number(razd) +
                     QStringLiteral("&sity=") + city + QStringLiteral("\">") +
                     hextostr(q->FieldByName(QStringLiteral("name")), ctx_.log) + QStringLiteral("</a>");
        }
    } catch (...) {
        // The links gathered so far.
    }
    return links;
}

QString OrgPages::MailLine(const QString& mails) {
    // A single address, blank or not, gives one link.
    if (!mails.contains(QLatin1Char('|')))
        return QStringLiteral("<TR><TD><b>E-mail:</b> ") + MailLink(mails) + QStringLiteral("</TD></TR>");
    const QStringList pieces = mails.split(QLatin1Char('|'));
    QString links;
    // Example: "a@x| |b@y" gives the links for a@x and b@y, joined by ", "; blank pieces are
    // skipped.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (!org::Blank(pieces[i]))
            links += MailLink(pieces[i]) + QStringLiteral(", ");
    }
    if (!org::Blank(pieces.last()))
        links += MailLink(pieces.last());
    return QStringLiteral("<TR><TD><b>E-mail:</b> ") + links + QStringLiteral("</TD></TR>");
}

void OrgPages::ShowCard(const QString& id) {
    try {
        const QString& folder = ctx_.programFolder;
        QString text;
        {
            auto q = DBCrate(*ctx_.db);
            q->Add(QStringLiteral("select * from organizations where id_org = ?;"));
            q->Open({id});
            if (q->Eof())
                return;
            const Query& row = *q;
            // Reads a column by name, converted with fUnicodeToString.
            auto field = [&row](const char* name) {
                return fUnicodeToString(row.FieldByName(QLatin1String(name)));
            };
            text = LoadTextFile(folder + QStringLiteral("info\\fullitem.htm"), ctx_.log, folder);
            const QString banner = org::BannerBlock(row, folder);
            if (!banner.isEmpty())
                text = ReplaceTag(text, QStringLiteral("<org_banner>"), banner);
            // Filled before the columns, so that "<item_rukovod_org>" gets the row with its
            // caption rather than a bare value.
            if (!org::Blank(field("rukovod_org")))
                text = ReplaceTag(text, QStringLiteral("<item_rukovod_org>"),
                                  QStringLiteral("<TR><TD><b>Руководитель:</b> ") + field("rukovod_org") +
                                      QStringLiteral("</TD></TR>"));
            // Every column then replaces its own "<name>" placeholder, in result order.
            for (int i = 0; i < row.FieldCount(); ++i)
                text = ReplaceTag(text, QLatin1Char('<') + row.FieldName(i) + QLatin1Char('>'),
                                  fUnicodeToString(row.Field(i)));
            text = ReplaceTag(text, QStringLiteral("<org_type>"),
                              OrgSectionLinks(field("id_org"), field("city_org")));
            const QString price = field("price_org");
            // The price link is added only when the stored path stays under the program folder and
            // the file exists.
            if (!org::Blank(price) && InsideFolder(folder + QStringLiteral("prices\\") + price, folder) &&
                StoredFileExists(folder + QStringLiteral("prices\\") + price, folder))
                text = ReplaceTag(text, QStringLiteral("<org_price>"),
                                  QStringLiteral("<b>Прайс:</b> <a href=\"<price>") + folder +
                                      QStringLiteral("prices\\") + price + QStringLiteral("\">Открыть</a>"));
            const QString article = org::ArticleLink(row, folder, true);
            if (!article.isEmpty())
                text = ReplaceTag(text, QStringLiteral("<org_stat>"), article);
            const QString logo = org::LogoBlock(
                row, folder, LoadTextFile(folder + QStringLiteral("info\\itemlogo.htm"), ctx_.log, folder));
            // The logo template is read either way; the placeholder is filled only when a logo
            // file name is set.
            if (!org::Blank(field("logo_org_file_name")))
                text = ReplaceTag(text, QStringLiteral("<org_logo>"), logo);
            if (!org::Blank(field("mail_org")))
                text = ReplaceTag(text, QStringLiteral("<mails_org>"), MailLine(field("mail_org")));
        }
        text = org::FinishPage(text, folder);
        if (text.isEmpty())
            return;
        // The card is shown without a title.
        ctx_.display->ShowPage(text, QString());
    } catch (const std::exception& e) {
        if (ctx_.log)
            ctx_.log->WriteLog(QStringLiteral("organisation card: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

bool OrgPages::SetOrgVisible(const QString& id, bool visible) {
    try {
        auto q = DBCrate(*ctx_.db);
        // "y" shows the organisation to non-administrators in section lists; "n" hides it.
        q->Add(visible ? QStringLiteral("update organizations set cd = 'y' where id_org = ?;")
                       : QStringLiteral("update organizations set cd = 'n' where id_org = ?;"));
        q->ExecSQL({id});
        // True once the update ran; any exception gives false after logging.
        return true;
    } catch (const std::exception& e) {
        if (ctx_.log)
            ctx_.log->WriteLog(QStringLiteral("organisation flag: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return false;
}
