// The organisation entry filled in one pass against the column-by-column fill.
#include "CatalogueDb.h"

#include "catalogue/uOrgEntry.h"
#include "database/uDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral("/prog/");
const QString kLogo = QStringLiteral("<div class=\"logo\"><org_logo></div>");

QString SourceTemplate(const QString& name) {
    QFile f(QStringLiteral(VELOMAR_SOURCE_DIR "/data/folder/info/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every entry of the open result, both ways, for every kind of "<org_stat>"; the number of rows compared.
int CompareEntries(Query& q, const QString& item, int firstColumn) {
    const org::EntryTemplate parsed(item, q, firstColumn);
    int rows = 0;
    for (q.First(); !q.Eof(); q.Next(), ++rows) {
        for (const auto stat : {org::EntryStat::None, org::EntryStat::Article, org::EntryStat::Admin}) {
            const QString oneByOne = org::Entry(q, item, kLogo, kFolder, stat, firstColumn);
            EXPECT_EQ(org::Entry(q, parsed, kLogo, kFolder, stat), oneByOne)
                << "template: " << item.toStdString() << "\nrow " << rows;
        }
    }
    return rows;
}

TEST(OrgEntry, TheShippedTemplateFillsInOnePassLikeColumnByColumnOnTheSampleDatabase) {
    const QString path = QStringLiteral(VELOMAR_DIST_DIR "/arch.db");
    ASSERT_TRUE(QFileInfo::exists(path)) << "build the velomar_data target first";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(path, dir.filePath(QStringLiteral("arch.db"))));
    Connection db;
    db.SetDatabase(dir.filePath(QStringLiteral("arch.db")));
    const QString item = SourceTemplate(QStringLiteral("item.htm"));
    ASSERT_TRUE(item.contains(QStringLiteral("<short_name_org>")));
    // As the section list and the search read the organisations.
    for (const auto& [sql, first] : {std::pair{"select * from organizations", 0},
                                     std::pair{"select rowid as velomar_rowid, * from organizations", 1}}) {
        auto q = DBCrate(db);
        q->Add(QString::fromLatin1(sql));
        q->Open();
        EXPECT_TRUE(org::EntryTemplate(item, *q, first).OnePass());
        EXPECT_GT(CompareEntries(*q, item, first), 50);
    }
}

TEST(OrgEntry, OnePassOnlyWhereNoLiteralLessThanCanMeetAValue) {
    QTemporaryDir dir;
    CatalogueDb db(dir.filePath(QStringLiteral("arch.db")));
    auto q = DBCrate(db.Db());
    q->Add(QStringLiteral("select * from organizations"));
    q->Open();
    const struct {
        const char* item;
        bool onePass;
    } cases[] = {
        {"<a href=\"<idorg><id_org>\"><short_name_org></a> <b>x</b> <org_stat>", true},
        {"<NAME_ORG> and <Name_Org>", true},
        {"<<id_org>>", false},         // "<" then the value: "<" + "name_org" + ">" could be a placeholder
        {"<na<id_org>me_org>", false}, // an empty id_org joins the two halves
        {"<id_org> <", true},          // nothing comes after the last "<"
        {"<b <id_org>", true},         // "<b " begins no placeholder
        {"<name_org<id_org>>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(org::EntryTemplate(QString::fromUtf8(c.item), *q).OnePass(), c.onePass) << c.item;
}

// Random templates of placeholders, their fragments and HTML, over random rows, many of whose values hold
// no "<": the one-pass fill, where it is taken, gives what the column-by-column fill gives.
TEST(OrgEntry, RandomTemplatesAndRowsFillAlikeBothWays) {
    QTemporaryDir dir;
    CatalogueDb db(dir.filePath(QStringLiteral("arch.db")));
    QRandomGenerator rng(17);
    const QStringList columns{
        "name_org",       "short_name_org",     "addr_org",      "phone_org", "comment_org", "baner_org",
        "baner_name_org", "logo_org_file_name", "page_name_org", "cd",        "mail_org",    "city_org"};
    const QStringList plain{"",      "Фирма",     "y",      "Y", "n",      " ",   "ban1",      "logo.png",
                            "firma", "name_org>", "id_org", ">", "\\r\\n", "a>b", "ORG_STAT>", "12"};
    const QStringList withLess{"<", "<b>", "<name_org>", "<org_logo>", "<id_org", "x<"};
    for (int id = 1; id <= 60; ++id) {
        QMap<QString, QString> row;
        for (const QString& c : columns) {
            const bool less = rng.bounded(12) == 0;
            const QStringList& pool = less ? withLess : plain;
            row.insert(c,
                       pool.at(rng.bounded(pool.size())) + (rng.bounded(3) == 0 ? plain.at(1) : QString()));
        }
        db.Org(id, row.value(QStringLiteral("name_org")), row);
    }
    const QStringList pieces{"<id_org>",    "<NAME_org>", "<short_name_org>", "<comment_org>",
                             "<cd>",        "<org_stat>", "<org_banner>",     "<org_logo>",
                             "<file_path>", "<na",        "me_org>",          "<",
                             ">",           "<b>",        "текст ",           "\\r\\n",
                             "<idorg>",     "_org>",      "<Page_name_org>",  "id"};
    int onePass = 0;
    for (int t = 0; t < 200; ++t) {
        QString item;
        const int n = 1 + rng.bounded(12);
        for (int k = 0; k < n; ++k)
            item += pieces.at(rng.bounded(pieces.size()));
        auto q = DBCrate(db.Db());
        q->Add(QStringLiteral("select rowid as velomar_rowid, * from organizations order by id_org"));
        q->Open();
        const int first = t % 2;
        onePass += org::EntryTemplate(item, *q, first).OnePass() ? 1 : 0;
        EXPECT_EQ(CompareEntries(*q, item, first), 60);
        if (HasFailure())
            break;
    }
    EXPECT_GT(onePass, 30); // the one-pass fill was tried often enough to mean something
}

} // namespace
