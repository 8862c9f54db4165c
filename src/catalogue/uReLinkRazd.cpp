/*
 * Rebuilds the orginrazd table, which links organisations to sections, from the razdel_org column
 * of organizations. In that column each organisation lists its section numbers, separated by "|".
 * The old links are deleted and the new ones inserted in batches, all inside one transaction.
 * ReLinkRazd runs the rebuild and reports the outcome through EditPrompts.
 */
#include "catalogue/uReLinkRazd.h"

#include "catalogue/uEditPrompts.h"
#include "database/uDatabase.h"
#include "util/uLog.h"

#include <QVariantList>
#include <utility>
#include <vector>

namespace {

// Links per INSERT statement (two parameters each).
constexpr std::size_t kLinksPerInsert = 250;

void InsertLinks(Connection& db, const std::vector<std::pair<qlonglong, qlonglong>>& links) {
    // Example: 600 links give three statements, of 250, 250 and 100 rows.
    for (std::size_t first = 0; first < links.size(); first += kLinksPerInsert) {
        const std::size_t last = std::min(links.size(), first + kLinksPerInsert);
        QString sql = QStringLiteral("INSERT INTO `orginrazd` (id_razd, id_org) VALUES ");
        QVariantList params;
        params.reserve(static_cast<qsizetype>((last - first) * 2));
        for (std::size_t i = first; i < last; ++i) {
            sql += i == first ? QStringLiteral("(?, ?)") : QStringLiteral(", (?, ?)");
            params << links[i].first << links[i].second;
        }
        sql += QLatin1Char(';');
        Exec(db, sql, params);
    }
}

} // namespace

QList<qlonglong> RazdelSections(const QString& razdelOrg) {
    QList<qlonglong> sections;
    for (const QStringView piece : QStringView(razdelOrg).split(QLatin1Char('|'))) {
        bool ok = false;
        // Example: "12| 7 |x|" gives 12 and 7; pieces that are not whole numbers, empty ones
        // included, are skipped.
        const qlonglong section = piece.trimmed().toLongLong(&ok, 10);
        if (ok)
            sections.append(section);
    }
    return sections;
}

int RebuildSectionLinks(Connection& connection) {
    std::unique_ptr<Query> orgs = DBCrate(connection);
    // Nothing of a rebuild that fails stays: the previous links are kept.
    Transaction transaction(connection, Transaction::Lock::Immediate);
    Exec(connection, QStringLiteral("delete from orginrazd;"));
    orgs->Add(QStringLiteral("select id_org, razdel_org from organizations"));
    orgs->Open();
    std::vector<std::pair<qlonglong, qlonglong>> links;
    for (orgs->First(); !orgs->Eof(); orgs->Next()) {
        bool ok = false;
        // Rows whose id is not a whole number add no links.
        const qlonglong id = orgs->Field(0).trimmed().toLongLong(&ok, 10);
        if (!ok)
            continue;
        for (const qlonglong section : RazdelSections(orgs->Field(1)))
            links.emplace_back(section, id);
    }
    // The result is closed before the inserts run on the same connection.
    orgs->Close();
    InsertLinks(connection, links);
    transaction.Commit();
    return static_cast<int>(links.size());
}

void ReLinkRazd(Connection& db, EditPrompts& prompts, const Log* log) {
    try {
        RebuildSectionLinks(db);
    } catch (const std::exception& e) {
        if (log)
            log->WriteLog(QStringLiteral("/Proc_error ") + QString::fromUtf8(e.what()));
        // Any failure is logged and reported with this message; the count of links is not shown
        // either way.
        prompts.ShowMessage(QStringLiteral("Noo"));
        return;
    }
    prompts.ShowMessage(QStringLiteral("Good"));
}
