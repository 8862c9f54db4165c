/*
 * Defines the tables and indexes of the database that mkdb builds. The table list is built once,
 * on first use, inside a function-local static. Columns looks a table up in that list, and
 * CreateTables turns the whole list into one CREATE TABLE script passed to ExecScript. IndexScript
 * keeps its statements in a static array tagged by table, and CreateIndexes runs all of them. The
 * five tree tables share one column layout and take their names and order from TreeTables. The
 * header asks for CreateTables before the bulk inserts and CreateIndexes after them.
 */
#include "Schema.h"

#include <QList>
#include <QPair>

#include "SqlWriter.h"

namespace schema {
namespace {

// One table as declared: its name and its columns in declaration order, each a column name paired
// with its declared type.
struct Table {
    QString name;
    QList<QPair<QString, QString>> columns; // name, declared type
};

// The lambda runs once, the first time any caller needs the list, and the result lives until exit.
// The order of the list is the order of the CREATE TABLE statements and the order Columns scans.
const QList<Table>& Tables() {
    static const QList<Table> tables = [] {
        // The three declared types used below, named once so each column entry stays short.
        const QString I = QStringLiteral("INTEGER"), N = QStringLiteral("NUMERIC"),
                      T = QStringLiteral("TEXT");
        QList<Table> t;
        t.append(
            {QStringLiteral("organizations"),
             {{"id_org", I},        {"name_org", T},      {"short_name_org", T}, {"addr_org", T},
              {"phone_org", T},     {"site_org", T},      {"mail_org", T},       {"rukovod_org", T},
              {"dost_org", T},      {"addr_dost_org", T}, {"mycomment_org", T},  {"comment_org", T},
              {"city_org", I},      {"razdel_org", T},    {"price_org", T},      {"logo_org_file_name", T},
              {"page_name_org", T}, {"baner_org", T},     {"baner_name_org", T}, {"cd", T},
              {"dateupd", I}}});
        t.append({QStringLiteral("orginrazd"), {{"id_razd", I}, {"id_org", I}}});
        // Every tree table gets the same six columns, so the tree tables follow orginrazd in the
        // order TreeTables gives.
        for (const QString& tree : TreeTables())
            t.append({tree, {{"Name", T}, {"Imag", I}, {"Kode", I}, {"stat", I}, {"v", I}, {"tag", T}}});
        t.append({QStringLiteral("jos_db2_dom_list"),
                  {{"id", I},
                   {"visibledom", I},
                   {"typedom", I},
                   {"riondom", I},
                   {"napravdom", I},
                   {"price", N},
                   {"plohaddom", N},
                   {"plohadzemla", N},
                   {"datain", T},
                   {"picname", T},
                   {"sulica", T},
                   {"coment", T},
                   {"pname", T},
                   {"stel", T},
                   {"email", T}}});
        t.append({QStringLiteral("tNovdomlist"),
                  {{"id", I},
                   {"iraion", I},
                   {"sname", T},
                   {"simage", T},
                   {"surl", T},
                   {"stype", T},
                   {"sadres", T},
                   {"sdata", T},
                   {"sinfo", T},
                   {"szname", T},
                   {"szadres", T},
                   {"stel", T},
                   {"semail", T}}});
        t.append({QStringLiteral("jos_db2_content"),
                  {{"id", I}, {"title", T}, {"introtext", T}, {"fulltext", T}}});
        return t;
    }();
    return tables;
}

} // namespace

// Returned by reference to one static list, so every caller sees the same names in the same order
// as the tree index.
const QStringList& TreeTables() {
    static const QStringList names{QStringLiteral("tvCatalogORG"), QStringLiteral("tvNormativDOC"),
                                   QStringLiteral("tvFair"), QStringLiteral("tvINFO"),
                                   QStringLiteral("tvStrRINOK")};
    return names;
}

// A linear scan with a case-insensitive name match, so "ORGINRAZD" finds orginrazd and yields
// id_razd, id_org. An unknown name falls through to the empty list.
QStringList Columns(const QString& table) {
    for (const Table& t : Tables()) {
        if (t.name.compare(table, Qt::CaseInsensitive) == 0) {
            QStringList names;
            for (const auto& c : t.columns)
                names << c.first;
            return names;
        }
    }
    return {};
}

// The statements for all tables are joined into one script first and run by a single ExecScript
// call. An entry gives, for example, "CREATE TABLE orginrazd (id_razd INTEGER, id_org INTEGER);".
void CreateTables(sqlite3* db) {
    QString sql;
    for (const Table& t : Tables()) {
        QStringList cols;
        for (const auto& c : t.columns)
            cols << c.first + QLatin1Char(' ') + c.second;
        sql += QStringLiteral("CREATE TABLE %1 (%2);\n").arg(t.name, cols.join(QStringLiteral(", ")));
    }
    ExecScript(db, sql);
}

QString IndexScript(const QString& table) {
    struct Index {
        const char* table;
        const char* sql;
    };
    // Each statement names its own table in its SQL. The table field only decides which statements
    // IndexScript returns.
    static const Index indexes[] = {
        {"organizations", "CREATE INDEX organizations_id ON organizations (id_org);"},
        {"organizations", "CREATE INDEX organizations_city ON organizations (city_org);"},
        // The order of the organisation lists (banner, article, short name, then stored order): a
        // statement over all the organisations in that order walks it, unsorted.
        {"organizations", "CREATE INDEX organizations_list_order ON organizations (baner_org DESC, "
                          "page_name_org DESC, short_name_org ASC);"},
        {"orginrazd", "CREATE INDEX orginrazd_razd ON orginrazd (id_razd);"},
        {"orginrazd", "CREATE INDEX orginrazd_org ON orginrazd (id_org);"},
        // The listing pages choose their 20 offers from an index alone, whatever the depth of the page:
        // each index holds the visibility flag, the sort key and the type, so that the offers a page skips
        // are counted off in the index without reading their rows. The general listing and "nov" (every
        // visible offer, or those below a type) walk the first four, a category (one type) the last four.
        {"jos_db2_dom_list",
         "CREATE INDEX dom_list_visible_id ON jos_db2_dom_list (visibledom, id, typedom);"},
        {"jos_db2_dom_list",
         "CREATE INDEX dom_list_visible_price ON jos_db2_dom_list (visibledom, price, typedom);"},
        {"jos_db2_dom_list",
         "CREATE INDEX dom_list_visible_area ON jos_db2_dom_list (visibledom, plohaddom, typedom);"},
        {"jos_db2_dom_list",
         "CREATE INDEX dom_list_visible_district ON jos_db2_dom_list (visibledom, riondom, typedom);"},
        {"jos_db2_dom_list",
         "CREATE INDEX dom_list_visible_type ON jos_db2_dom_list (visibledom, typedom, id);"},
        {"jos_db2_dom_list",
         "CREATE INDEX dom_list_visible_type_price ON jos_db2_dom_list (visibledom, typedom, price);"},
        {"jos_db2_dom_list",
         "CREATE INDEX dom_list_visible_type_area ON jos_db2_dom_list (visibledom, typedom, plohaddom);"},
        {"jos_db2_dom_list",
         "CREATE INDEX dom_list_visible_type_district ON jos_db2_dom_list (visibledom, typedom, riondom);"},
        {"tNovdomlist", "CREATE INDEX novdomlist_raion ON tNovdomlist (iraion, id);"},
        {"jos_db2_content", "CREATE INDEX content_id ON jos_db2_content (id);"},
    };
    QString sql;
    // An empty table name keeps every statement; otherwise the name must match case-insensitively.
    // A tree table has no entries, so its script is empty.
    for (const Index& i : indexes) {
        if (table.isEmpty() || table.compare(QLatin1String(i.table), Qt::CaseInsensitive) == 0)
            sql += QLatin1String(i.sql) + QLatin1Char('\n');
    }
    return sql;
}

// Runs the statements of every table as one script, in array order.
void CreateIndexes(sqlite3* db) {
    ExecScript(db, IndexScript());
}

} // namespace schema
