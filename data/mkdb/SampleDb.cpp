/*
 * Builds a sample catalogue database from a folder of source texts, together with the files its
 * rows name. SampleBuilder reads word lists, localities and sections, then does all database work
 * inside one DbFileBuild. It creates the tables and writes the tree tables, organisations with
 * their section links, real-estate offers, housing projects and articles. Indexes are added after
 * the data, then the build commits. Each table takes its source file's hand-written records first,
 * then rows from a fixed-seed generator, so the same sources give the same rows. Every price list
 * or picture a row names is queued as a FileJob; MakeFiles runs the queue after the commit,
 * skipping files the hand-made folder already holds.
 */
#include "SampleDb.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <random>

#include "Pictures.h"
#include "SampleSources.h"
#include "Schema.h"
#include "SqlWriter.h"
#include "TreeRows.h"
#include "util/uCodePage.h"

namespace {

// Deterministic choices: the same sources always give the same database.
class Rng {
public:
    explicit Rng(quint32 seed) : engine_(seed) {}
    // Returns the engine's output modulo n, in 0..n-1, or 0 when n is 0 or less. Every other
    // method draws through this one, so adding, removing or reordering any draw shifts every later
    // value from that generator.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(engine_() % static_cast<quint32>(n)); }
    // Inclusive at both ends: Between(10, 99) draws Below(90) and adds 10.
    int Between(int low, int high) { return low + Below(high - low + 1); }
    // A percent of 0 is never true and 100 is always true.
    bool Chance(int percent) { return Below(100) < percent; }
    const QString& Pick(const QStringList& list) { return list.at(Below(static_cast<int>(list.size()))); }

private:
    std::mt19937 engine_;
};

// Named word lists read from words.txt. Lookup throws SourceError naming the file and the list
// when a list is absent or empty, so Pick on any list taken from here always has an item.
class Words {
public:
    Words(QMap<QString, QStringList> lists, QString path)
        : lists_(std::move(lists)), path_(std::move(path)) {}
    const QStringList& operator[](const QString& name) const {
        const auto it = lists_.constFind(name);
        if (it == lists_.constEnd() || it->isEmpty())
            throw SourceError((path_ + QStringLiteral(": the list [") + name + QStringLiteral("] is missing"))
                                  .toStdString());
        return *it;
    }

private:
    QMap<QString, QStringList> lists_;
    QString path_;
};

// Turns a name into a lower-case Latin slug for site and mail names. Cyrillic letters go through
// the table, Latin letters and digits are kept, spaces and hyphens become '-', and everything else
// is dropped. Runs of '-' then collapse and trailing ones are removed, so "Дом-Строй 2" gives
// "dom-stroy-2". A leading '-' is kept.
QString Translit(const QString& text) {
    // Built once, on the first call. The loop indexes both sides by position, so the letter string
    // and the 33-entry list must stay the same length. Two letters map to an empty string.
    static const QMap<QChar, QString> table = [] {
        const QString from = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
        const QStringList to{"a", "b",  "v",  "g",  "d",   "e", "e", "zh", "z", "i",  "y",
                             "k", "l",  "m",  "n",  "o",   "p", "r", "s",  "t", "u",  "f",
                             "h", "ts", "ch", "sh", "sch", "",  "y", "",   "e", "yu", "ya"};
        QMap<QChar, QString> m;
        for (int i = 0; i < from.size(); ++i)
            m.insert(from[i], to[i]);
        return m;
    }();
    QString out;
    for (const QChar c : text.toLower()) {
        if (table.contains(c))
            out += table.value(c);
        else if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c.isDigit())
            out += c;
        else if (c == QLatin1Char(' ') || c == QLatin1Char('-'))
            out += QLatin1Char('-');
    }
    while (out.contains(QStringLiteral("--")))
        out.replace(QStringLiteral("--"), QStringLiteral("-"));
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

// Upper-cases only the first character; empty text comes back empty.
QString Capitalised(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Files the rows name; each is made only when the hand-made folder does not hold it.
struct FileJob {
    QString relative; // with '/'
    // Writes the file at the full path it is given and returns false on failure. MakeFiles turns
    // that false into a SourceError.
    std::function<bool(const QString& path)> make;
    // Picks the counter MakeFiles bumps: pictures when true, priceFiles when false. Only price
    // lists set it to false.
    bool picture = true;
};

// Creates the parent folders, then writes the text encoded by cp1251::Encode. Returns false when
// the file cannot be opened or the write reports an error.
bool WriteCp1251(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(cp1251::Encode(text)) >= 0;
}

// A row of a table from column -> value; columns the table lacks are refused.
QVariantList RowOf(const QString& table, const QVariantMap& values, const QString& origin) {
    // Every key must be a column of the table, otherwise SourceError names the origin, the table
    // and the key. The row then follows the order of schema::Columns, with an empty string for
    // each column the map lacks. For example, {"id": 5} with columns (id, name) gives [5, ""].
    const QStringList columns = schema::Columns(table);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!columns.contains(it.key()))
            throw SourceError(
                (origin + QStringLiteral(": ") + table + QStringLiteral(" has no column ") + it.key())
                    .toStdString());
    }
    QVariantList row;
    for (const QString& c : columns)
        row << values.value(c, QString());
    return row;
}

// Copies a record's name and value pairs into a map. A name given twice keeps its last value,
// since insert replaces.
QVariantMap MapOf(const Record& record) {
    QVariantMap map;
    for (const auto& field : record)
        map.insert(field.first, field.second);
    return map;
}

// The local number's shape depends on the code's length. A code longer than six characters takes
// one digit from 2..6, as in CODE 4-17-52. Shorter codes take three digits from 200..399, as in
// CODE 251-17-52.
QString Phone(Rng& rng, const Locality& locality) {
    if (locality.phoneCode.size() > 6) // a five-digit town code leaves five digits
        return QStringLiteral("%1 %2-%3-%4")
            .arg(locality.phoneCode)
            .arg(rng.Between(2, 6))
            .arg(rng.Between(10, 99))
            .arg(rng.Between(10, 99));
    return QStringLiteral("%1 %2-%3-%4")
        .arg(locality.phoneCode)
        .arg(rng.Between(200, 399))
        .arg(rng.Between(10, 99))
        .arg(rng.Between(10, 99));
}

// Produces "8-9NN-NNN-NN-NN" with the digits after 9 drawn from 13..61, for example
// 8-913-245-17-52.
QString Mobile(Rng& rng) {
    return QStringLiteral("8-9%1-%2-%3-%4")
        .arg(rng.Between(13, 61))
        .arg(rng.Between(100, 999))
        .arg(rng.Between(10, 99))
        .arg(rng.Between(10, 99));
}

class SampleBuilder {
public:
    // source_ and dist_ get a trailing '/', so file names are appended directly. words_,
    // localities_ and sections_ read their files through source_ in this list, which works only
    // because source_ is declared before them.
    SampleBuilder(const QString& sourceDir, const QString& distDir, const QString& folderDir)
        : source_(sourceDir + QLatin1Char('/')), dist_(distDir + QLatin1Char('/')), folder_(folderDir),
          words_(ReadWordLists(source_ + QStringLiteral("words.txt")), source_ + QStringLiteral("words.txt")),
          localities_(ReadLocalities(source_ + QStringLiteral("localities.tsv"))),
          sections_(ReadSections(source_ + QStringLiteral("sections.tsv"))) {}

    // The inner block ends the build object's life right after Commit, before any file is made.
    // Indexes are created only after every table is filled.
    SampleCounts Run() {
        QDir().mkpath(dist_);
        {
            DbFileBuild build(dist_ + QStringLiteral("arch.db"));
            schema::CreateTables(build.Handle());
            WriteTrees(build.Handle());
            WriteOrganizations(build.Handle());
            WriteOffers(build.Handle());
            WriteProjects(build.Handle());
            WriteContent(build.Handle());
            schema::CreateIndexes(build.Handle());
            build.Commit();
        }
        MakeFiles();
        return counts_;
    }

private:
    // Localities, each with the section groups (folder nodes, state 0) and their sections.
    std::vector<TreeNode> CatalogueTree() const {
        // Each locality node carries the locality's code. A new group node starts whenever a
        // section's group differs from the previous section's, so sections must be listed group by
        // group; a group that reappears later gets a second node. Section nodes carry the section
        // number.
        std::vector<TreeNode> top;
        for (const Locality& l : localities_) {
            TreeNode locality{l.name, QString(), 0, l.code, {}};
            for (const Section& s : sections_) {
                if (locality.children.empty() || locality.children.back().caption != s.group)
                    locality.children.push_back({s.group, QString(), 1, 0, {}});
                locality.children.back().children.push_back({s.caption, QString(), 1, s.number, {}});
            }
            top.push_back(std::move(locality));
        }
        return top;
    }

    void WriteTrees(sqlite3* db) {
        counts_.localities = static_cast<int>(localities_.size());
        counts_.sections = static_cast<int>(sections_.size());
        // tvCatalogORG is built from the localities and sections. Every other tree table comes
        // from its TABLE.tree file, with stat numbered depth-first in preorder across the whole
        // table. For example, A with children B and C, followed by D, gives A=1, B=2, C=3, D=4.
        for (const QString& table : schema::TreeTables()) {
            std::vector<TreeNode> nodes;
            if (table == QStringLiteral("tvCatalogORG")) {
                nodes = CatalogueTree();
            } else {
                nodes = ReadTree(source_ + table + QStringLiteral(".tree"));
                int stat = 0;
                // A std::function is needed so the lambda can call itself by name.
                std::function<void(std::vector<TreeNode>&)> number = [&](std::vector<TreeNode>& level) {
                    for (TreeNode& n : level) {
                        n.stat = ++stat;
                        number(n.children);
                    }
                };
                number(nodes);
            }
            const std::vector<TreeRow> rows = FlattenTree(nodes);
            WriteTree(db, table, rows);
            // The count is taken after flattening, so it includes nodes at every depth.
            counts_.treeRows[table] = static_cast<int>(rows.size());
        }
    }

    const Locality& LocalityOf(int code) const {
        for (const Locality& l : localities_) {
            if (l.code == code)
                return l;
        }
        return localities_.front();
    }

    // Makes up to 50 attempts, each in one of three shapes: prefix+root, root-suffix or
    // prefix+root+suffix. The first name not yet in usedNames_ wins. After that comes the root
    // plus "-N", where N is the number of names used so far. Showcase names enter usedNames_
    // first, so generated names avoid them too.
    QString UniqueShortName(Rng& rng, const Section& section) {
        const QStringList& prefixes = words_[QStringLiteral("приставки названий")];
        const QStringList& suffixes = words_[QStringLiteral("окончания названий")];
        for (int attempt = 0; attempt < 50; ++attempt) {
            QString name;
            switch (rng.Below(3)) {
            case 0:
                name = rng.Pick(prefixes) + section.root;
                break;
            case 1:
                name = section.root + QLatin1Char('-') + rng.Pick(suffixes);
                break;
            default:
                name = rng.Pick(prefixes) + section.root + rng.Pick(suffixes);
            }
            if (!usedNames_.contains(name)) {
                usedNames_.insert(name);
                return name;
            }
        }
        const QString name = section.root + QStringLiteral("-%1").arg(usedNames_.size());
        usedNames_.insert(name);
        return name;
    }

    // Keeps 3 to 5 of the section's goods, or all of them if there are fewer, by removing random
    // items, so the survivors stay in list order. They are joined with ", ", capitalised and
    // closed with a period. Goods bricks, cement, sand, tiles with 3 kept may give "Bricks, sand,
    // tiles."; a section with no goods gives ".".
    QString GoodsText(Rng& rng, const Section& section) const {
        QStringList goods = section.goods;
        const int keep = qMin(static_cast<int>(goods.size()), rng.Between(3, 5));
        while (goods.size() > keep)
            goods.removeAt(rng.Below(static_cast<int>(goods.size())));
        return Capitalised(goods.join(QStringLiteral(", "))) + QLatin1Char('.');
    }

    QVariantMap GeneratedOrganization(Rng& rng, int index, int id) {
        // Sections are taken round robin by index. With max(150, 4 × sections) organisations
        // generated, each section gets at least four.
        const Section& section = sections_.at(index % sections_.size());
        // Weighted pick: roll lies in 0..total-1, and each weight is subtracted in turn. With
        // weights 5, 3, 2 and roll 6, 6 is not below 5, roll becomes 1, and 1 is below 3, so the
        // second locality is chosen. If every weight is zero, the roll is 0 and the first locality
        // stays.
        int total = 0;
        for (const Locality& l : localities_)
            total += l.weight;
        int roll = rng.Below(total);
        const Locality* locality = &localities_.front();
        for (const Locality& l : localities_) {
            if (roll < l.weight) {
                locality = &l;
                break;
            }
            roll -= l.weight;
        }
        QVariantMap org;
        org["id_org"] = id;
        // These four picks are drawn for every organisation, whatever its form.
        const QString form = rng.Pick(words_[QStringLiteral("формы собственности")]);
        const QString surname = rng.Pick(words_[QStringLiteral("фамилии")]);
        const QString first = rng.Pick(words_[QStringLiteral("имена")]);
        const QString patronymic = rng.Pick(words_[QStringLiteral("отчества")]);
        QString shortName;
        // When the form equals this literal, the short name is the surname with two initials and
        // the full name spells out the person. Every other form gets a unique short name, quoted
        // after the form.
        if (form == QStringLiteral("ИП")) {
            shortName = QStringLiteral("%1 %2. %3.").arg(surname, first.left(1), patronymic.left(1));
            org["name_org"] = QStringLiteral("ИП %1 %2 %3").arg(surname, first, patronymic);
        } else {
            shortName = UniqueShortName(rng, section);
            org["name_org"] = QStringLiteral("%1 «%2»").arg(form, shortName);
        }
        org["short_name_org"] = shortName;
        QString address = QStringLiteral("г. %1, %2, %3")
                              .arg(locality->name, rng.Pick(locality->streets))
                              .arg(rng.Between(1, 150));
        if (rng.Chance(40))
            address += QStringLiteral(", офис %1").arg(rng.Between(1, 420));
        org["addr_org"] = address;
        QString phone = Phone(rng, *locality);
        if (rng.Chance(35))
            phone += QStringLiteral(", ") + Mobile(rng);
        org["phone_org"] = phone;
        // Site and mail names come from the transliterated short name, so two short names that
        // transliterate alike share a domain.
        const QString domain = Translit(shortName) + QStringLiteral(".ru");
        const bool hasSite = rng.Chance(70);
        org["site_org"] = hasSite ? QStringLiteral("www.") + domain : QString();
        QString mail;
        // 90% get a mail address. With a site it is info@ on the site's domain, and 30% of those
        // add a second address after '|'. Without a site the address is at mail.ru.
        if (rng.Chance(90)) {
            mail =
                hasSite ? QStringLiteral("info@") + domain : Translit(shortName) + QStringLiteral("@mail.ru");
            if (hasSite && rng.Chance(30))
                mail += QStringLiteral("|sales@") + domain;
        }
        org["mail_org"] = mail;
        org["rukovod_org"] = rng.Chance(75) ? QStringLiteral("%1 %2 %3, %4")
                                                  .arg(surname, first, patronymic,
                                                       rng.Pick(words_[QStringLiteral("должности")]))
                                            : QString();
        // Organisations in the same group as the last listed section never get delivery text.
        // Because of the &&, the 60% draw is made only for the others.
        const bool goods = section.group != sections_.back().group;
        org["dost_org"] = goods && rng.Chance(60)
                              ? QStringLiteral("Доставка по городу %1 и области").arg(locality->name)
                              : QString();
        org["addr_dost_org"] = QString();
        org["mycomment_org"] = QStringLiteral("ИНН 54%1%2, КПП 54%3")
                                   .arg(rng.Between(1000, 9999))
                                   .arg(rng.Between(1000, 9999))
                                   .arg(rng.Between(1000000, 9999999));
        QString razdel = QString::number(section.number);
        QString comment = GoodsText(rng, section);
        // 15% get a second section from the same group, written either as "N|M" or with spaces as
        // "N | M ". The comment then gains that section's goods as well.
        if (rng.Chance(15)) { // a second section of the same group
            QList<const Section*> group;
            for (const Section& s : sections_) {
                if (s.group == section.group && s.number != section.number)
                    group << &s;
            }
            if (!group.isEmpty()) {
                const Section& second = *group.at(rng.Below(static_cast<int>(group.size())));
                razdel += rng.Chance(50) ? QStringLiteral("|%1").arg(second.number)
                                         : QStringLiteral(" | %1 ").arg(second.number);
                comment += QLatin1Char(' ') + GoodsText(rng, second);
            }
        }
        comment += QLatin1Char(' ') + rng.Pick(words_[QStringLiteral("фразы услуг")]);
        org["comment_org"] = comment;
        org["city_org"] = locality->code;
        org["razdel_org"] = razdel;
        org["price_org"] = QString();
        // Each chosen file name is stored in the row and also queued as a job, so MakeFiles
        // creates it unless the hand-made folder holds it.
        if (rng.Chance(20)) {
            const QString file = QStringLiteral("price%1.txt").arg(id);
            org["price_org"] = file;
            AddPriceList(file, org["name_org"].toString(), section, rng);
        }
        org["logo_org_file_name"] = QString();
        if (rng.Chance(15)) {
            const QString file = QStringLiteral("logo%1.png").arg(id);
            org["logo_org_file_name"] = file;
            AddLogo(file, shortName);
        }
        org["page_name_org"] = QString();
        org["baner_org"] = QString();
        org["baner_name_org"] = QString();
        if (rng.Chance(8)) {
            const QString name = QStringLiteral("ban%1").arg(id);
            org["baner_org"] = QStringLiteral("y");
            org["baner_name_org"] = name;
            AddBanner(name, shortName, section.caption);
        }
        // 4% get "n"; otherwise index 7 alone gets the upper-case "Y". The Chance draw comes
        // first, so index 7 can also end up with "n".
        org["cd"] =
            rng.Chance(4) ? QStringLiteral("n") : (index == 7 ? QStringLiteral("Y") : QStringLiteral("y"));
        // A yyyymmdd number: 20250000 + 3 × 100 + 14 gives 20250314. Days stop at 28, so every
        // month and day pair is a real date.
        org["dateupd"] =
            (rng.Chance(50) ? 20240000 : 20250000) + rng.Between(1, 12) * 100 + rng.Between(1, 28);
        return org;
    }

    void AddPriceList(const QString& file, const QString& name, const Section& section, Rng& rng) {
        // Builds CRLF text: a header, then one semicolon-separated line per good in the section,
        // with a random unit and price.
        QString text = QStringLiteral("Прайс-лист %1\r\nЦены с НДС, действительны с 01.03.2025\r\n\r\n"
                                      "Наименование;Ед. изм.;Цена, руб.\r\n")
                           .arg(name);
        for (const QString& good : section.goods)
            text += QStringLiteral("%1;%2;%3\r\n")
                        .arg(Capitalised(good), rng.Chance(50) ? QStringLiteral("шт.") : QStringLiteral("м2"))
                        .arg(rng.Between(50, 9000));
        // The lambda holds its own copy of the text, so the job can run after this method returns.
        jobs_.push_back({QStringLiteral("prices/") + file,
                         [text](const QString& path) { return WriteCp1251(path, text); }, false});
    }
    void AddLogo(const QString& file, const QString& title) {
        jobs_.push_back({QStringLiteral("prices/") + file,
                         [title](const QString& path) { return pictures::DrawLogo(path, title); }});
    }
    void AddBanner(const QString& name, const QString& title, const QString& subtitle) {
        jobs_.push_back(
            {QStringLiteral("banners/") + name + QStringLiteral(".gif"),
             [title, subtitle](const QString& path) { return pictures::DrawBanner(path, title, subtitle); }});
    }

    void WriteOrganizations(sqlite3* db) {
        RowInserter orgs(db, QStringLiteral("organizations"),
                         schema::Columns(QStringLiteral("organizations")));
        RowInserter links(db, QStringLiteral("orginrazd"),
                          {QStringLiteral("id_razd"), QStringLiteral("id_org")});
        QList<QVariantMap> rows;
        const QString showcase = source_ + QStringLiteral("orgs.txt");
        // Showcase records from orgs.txt come first. Their short names are reserved before any
        // name is generated, and their logo and banner files are queued.
        for (const Record& record : ReadRecords(showcase)) {
            QVariantMap org = MapOf(record);
            usedNames_.insert(org.value("short_name_org").toString());
            const QString title = org.value("short_name_org").toString();
            if (!org.value("logo_org_file_name").toString().trimmed().isEmpty())
                AddLogo(org.value("logo_org_file_name").toString(), title);
            if (org.value("baner_org").toString().toLower() == QStringLiteral("y") &&
                !org.value("baner_name_org").toString().trimmed().isEmpty()) {
                // The banner's second line is comment_org up to its first comma.
                const QString firstGood = org.value("comment_org").toString().section(QLatin1Char(','), 0, 0);
                AddBanner(org.value("baner_name_org").toString(), title, firstGood);
            }
            rows << org;
        }
        // Generated organisations use seed 20250301 and take ids from 1001.
        Rng rng(20250301);
        const int generated = qMax(150, static_cast<int>(sections_.size()) * 4);
        for (int i = 0; i < generated; ++i)
            rows << GeneratedOrganization(rng, i, 1001 + i);
        for (const QVariantMap& org : rows) {
            orgs.Insert(RowOf(QStringLiteral("organizations"), org, showcase));
            // razdel_org is split on '|', each piece trimmed and empty pieces skipped; a piece
            // that is not an integer throws. "12 | 7 " gives links 12 and 7.
            for (const QString& piece : org.value("razdel_org").toString().split(QLatin1Char('|'))) {
                if (piece.trimmed().isEmpty())
                    continue;
                bool ok = false;
                const int razd = piece.trimmed().toInt(&ok);
                if (!ok)
                    throw SourceError(
                        ("organisation " + org.value("id_org").toString() + ": bad section " + piece)
                            .toStdString());
                links.Insert({razd, org.value("id_org").toInt()});
                ++counts_.links;
            }
        }
        // Counts all rows, showcase and generated.
        counts_.organizations = static_cast<int>(rows.size());
    }

    // Every type code of the listings, group by group.
    static QList<int> TypeCodes() {
        // The first eight ranges hold 46 codes and the last eight hold 38, 84 in all.
        static const int ranges[][2] = {
            {11, 18},   {21, 28},   {31, 39},   {41, 43},   {51, 53},   {61, 63},   {71, 76},   {81, 86},
            {111, 118}, {121, 128}, {131, 132}, {141, 142}, {151, 153}, {161, 163}, {171, 176}, {181, 186}};
        QList<int> codes;
        for (const auto& r : ranges) {
            for (int c = r[0]; c <= r[1]; ++c)
                codes << c;
        }
        return codes;
    }

    QVariantMap GeneratedOffer(Rng& rng, int index, int id, int typedom) {
        // The code is read by its digits. An even tens digit means rent; tens 1-2 mean commercial,
        // 3-4 a new building, 5-6 country, anything else an ordinary flat; codes of 100 and above
        // are demands. Code 124 is a commercial rent demand. Code 34 is a new building for sale,
        // and its unit digit 4 gives 1 room.
        const int tens = (typedom / 10) % 10;
        const int unit = typedom % 10;
        const bool demand = typedom >= 100;
        const bool rent = tens % 2 == 0;
        const bool country = tens == 5 || tens == 6;
        const bool commercial = tens == 1 || tens == 2;
        const bool newBuilding = tens == 3 || tens == 4;
        int district = index % 11;
        // A country object gets a district (1 + index % 10) only when the index is a multiple of
        // 5; the rest get 0. District 0 sends the address to the village list and sets a
        // direction.
        if (country)
            district = index % 5 == 0 ? 1 + index % 10 : 0;
        double area = 0;
        double land = 0;
        int rooms = 0;
        if (commercial) {
            area = unit == 8 ? 0 : rng.Between(30, 900);
            if (unit == 8 || unit == 5)
                land = rng.Between(10, 300) * 100;
        } else if (country) {
            area = unit == 3 ? rng.Between(25, 60) : rng.Between(60, 300);
            land = rng.Between(6, 20) * 100;
        } else {
            // New buildings map units 4..8 to 1..5 rooms and unit 2 to a random 1..3; other flats
            // use the unit digit itself up to 5. Area for rooms is 18 + 17 × rooms + 0..12, so 2
            // rooms give 52..64 before the tenths.
            if (newBuilding)
                rooms = unit >= 4 && unit <= 8 ? unit - 3 : (unit == 2 ? rng.Between(1, 3) : 0);
            else
                rooms = unit <= 5 ? unit : 0;
            const bool elite = (newBuilding && unit == 9) || (!newBuilding && unit == 6);
            if (elite)
                area = rng.Between(110, 220);
            else if (rooms > 0)
                area = 18 + rooms * 17 + rng.Between(0, 12);
            else
                area = rng.Between(25, 200);
        }
        // Adds a random 0.0..0.9 to any nonzero area; commercial unit 8 keeps area 0.
        if (area > 0)
            area += rng.Below(10) / 10.0;
        int price = 0;
        if (rent) {
            // Commercial rent is max(15, area × k / 10) with k in 5..12. An area of 100.0 with k =
            // 8 gives 80; an area of 0 gives 15.
            if (commercial)
                price = qMax(15, static_cast<int>(area * rng.Between(5, 12) / 10));
            else if (country)
                price = rng.Between(20, 80);
            else
                price = 12 + qMax(rooms, 1) * 6 + rng.Between(0, 12);
        } else if (commercial) {
            // A commercial sale with no area is priced from its land: 3000 of land gives 30 ×
            // 30..90, which is 900..2700.
            price = area > 0 ? static_cast<int>(area * rng.Between(45, 130))
                             : static_cast<int>(land / 100 * rng.Between(30, 90));
        } else if (country) {
            price = 900 + static_cast<int>(area * rng.Between(20, 50));
        } else {
            price = static_cast<int>(area * rng.Between(95, 160));
        }
        QVariantMap offer;
        offer["id"] = id;
        // Indexes 5, 22, 39 and so on, every 17th starting at 5, are hidden.
        offer["visibledom"] = index % 17 == 5 ? 0 : 1;
        offer["typedom"] = typedom;
        offer["riondom"] = district;
        offer["napravdom"] = district == 0 ? 1 + (index / 3) % 6 : 0;
        offer["price"] = price;
        offer["plohaddom"] = area;
        offer["plohadzemla"] = land;
        // Counts back one day for every two offers from 14.03.2025. Indexes 0 and 1 share that
        // date, and index 2 gets 13.03.2025.
        offer["datain"] = QDate(2025, 3, 14).addDays(-(index / 2)).toString(QStringLiteral("dd.MM.yyyy"));
        offer["picname"] = QString();
        // Every fourth offer that is not a demand gets a picture, drawn with the id as its
        // variant.
        if (!demand && index % 4 == 0) {
            const QString file = QStringLiteral("dom%1.png").arg(id);
            offer["picname"] = file;
            AddHouse(file, id);
        }
        // District 0 picks a village. Districts 1 to 10 each need a street list named for that
        // district, which Words requires to exist and be non-empty.
        offer["sulica"] = district == 0
                              ? rng.Pick(words_[QStringLiteral("посёлки области")])
                              : QStringLiteral("%1, %2")
                                    .arg(rng.Pick(words_[QStringLiteral("улицы района %1").arg(district)]))
                                    .arg(rng.Between(1, 200));
        QString comment;
        if (demand)
            comment = (rent ? QStringLiteral("Сниму") : QStringLiteral("Куплю")) +
                      QStringLiteral(" в указанном районе, рассмотрю все варианты. Расчёт быстрый.");
        else if (commercial)
            comment =
                ByKind(QStringLiteral("описания коммерческих объектов"), {0, 1, 0, 2, 0, 5, 0, 3, 4}, unit);
        else if (country)
            comment = ByKind(QStringLiteral("описания загородных объектов"), {0, 0, 1, 2}, unit);
        else
            comment = rng.Pick(words_[QStringLiteral("описания квартир")]);
        if (rent && !demand)
            comment += QStringLiteral(" Цена за месяц.");
        offer["coment"] = comment;
        offer["pname"] = rng.Pick(words_[QStringLiteral("продавцы")]);
        offer["stel"] = Mobile(rng);
        offer["email"] = rng.Chance(30) ? QStringLiteral("dom%1@mail.ru").arg(id) : QString();
        return offer;
    }

    // The description that fits the kind of object (the units digit); the list's lines are in that order.
    QString ByKind(const QString& list, std::initializer_list<int> lineOfUnit, int unit) const {
        const QStringList& lines = words_[list];
        const int line = unit < static_cast<int>(lineOfUnit.size()) ? lineOfUnit.begin()[unit] : 0;
        return lines.at(line % lines.size());
    }

    void AddHouse(const QString& file, int variant) {
        jobs_.push_back({QStringLiteral("dom/domimg/") + file,
                         [variant](const QString& path) { return pictures::DrawHouse(path, variant); }});
    }

    void WriteOffers(sqlite3* db) {
        const QString table = QStringLiteral("jos_db2_dom_list");
        RowInserter insert(db, table, schema::Columns(table));
        const QString showcase = source_ + QStringLiteral("offers.txt");
        // Showcase offers from offers.txt go in first, with their pictures queued under their own
        // names.
        for (const Record& record : ReadRecords(showcase)) {
            const QVariantMap offer = MapOf(record);
            const QString pic = offer.value("picname").toString().trimmed();
            if (!pic.isEmpty())
                AddHouse(pic, offer.value("id").toInt());
            insert.Insert(RowOf(table, offer, showcase));
            ++counts_.offers;
        }
        Rng rng(20250314);
        const QList<int> codes = TypeCodes();
        // That makes 84 + 46 = 130 generated offers, with ids from 101. Codes are taken in turn,
        // so the first 46 codes appear twice.
        const int generated = static_cast<int>(codes.size()) + 46;
        for (int i = 0; i < generated; ++i) {
            insert.Insert(
                RowOf(table, GeneratedOffer(rng, i, 101 + i, codes.at(i % codes.size())), showcase));
            ++counts_.offers;
        }
    }

    void AddBuilding(const QString& file, const QString& title) {
        jobs_.push_back({QStringLiteral("prices/") + file,
                         [title](const QString& path) { return pictures::DrawBuilding(path, title); }});
    }

    void WriteProjects(sqlite3* db) {
        const QString table = QStringLiteral("tNovdomlist");
        RowInserter insert(db, table, schema::Columns(table));
        const QString showcase = source_ + QStringLiteral("projects.txt");
        // Showcase projects from projects.txt come first. Then one project is generated per name
        // in the list, with ids from 10 and seed 20250315.
        for (const Record& record : ReadRecords(showcase)) {
            const QVariantMap project = MapOf(record);
            if (!project.value("simage").toString().trimmed().isEmpty())
                AddBuilding(project.value("simage").toString(), project.value("sname").toString());
            insert.Insert(RowOf(table, project, showcase));
            ++counts_.projects;
        }
        Rng rng(20250315);
        const QStringList& names = words_[QStringLiteral("жилые комплексы")];
        for (int i = 0; i < names.size(); ++i) {
            const int id = 10 + i;
            // Every twelfth project (i = 11, 23, ...) lies outside the districts with raion 0; the
            // rest cycle through districts 1..10.
            const int raion = i % 12 == 11 ? 0 : 1 + i % 10;
            QVariantMap p;
            p["id"] = id;
            p["iraion"] = raion;
            p["sname"] = QStringLiteral("ЖК «%1»").arg(names[i]);
            p["simage"] = QString();
            // Three cases for the image: i = 3 names a file that no job makes; i = 4, 9, 14 and so
            // on have none; every other project gets novID.png queued, which for i = 0 is
            // nov10.png.
            if (i == 3) {
                p["simage"] =
                    QStringLiteral("nov_net.png"); // named but never delivered: the page leaves it out
            } else if (i % 5 != 4) {
                p["simage"] = QStringLiteral("nov%1.png").arg(id);
                AddBuilding(p["simage"].toString(), p["sname"].toString());
            }
            p["surl"] = QStringLiteral("www.zk-%1.ru").arg(Translit(names[i]));
            p["stype"] = rng.Pick(words_[QStringLiteral("типы зданий")]);
            p["sadres"] = raion == 0
                              ? rng.Pick(words_[QStringLiteral("посёлки области")])
                              : QStringLiteral("г. Новосибирск, %1, %2")
                                    .arg(rng.Pick(words_[QStringLiteral("улицы района %1").arg(raion)]))
                                    .arg(rng.Between(1, 200));
            p["sdata"] = rng.Pick(words_[QStringLiteral("сроки сдачи")]);
            const QStringList& features = words_[QStringLiteral("особенности новостроек")];
            // Uses feature lines i and i + 3, wrapping over the list, so neighbouring projects get
            // different pairs.
            p["sinfo"] = QStringLiteral("Квартиры от %1 до %2 кв. м. %3 %4")
                             .arg(rng.Between(24, 40))
                             .arg(rng.Between(70, 130))
                             .arg(features.at(i % features.size()), features.at((i + 3) % features.size()));
            p["szname"] = rng.Pick(words_[QStringLiteral("застройщики")]);
            // Builder addresses use the first locality's streets.
            p["szadres"] = rng.Chance(70) ? QStringLiteral("г. Новосибирск, %1, %2")
                                                .arg(rng.Pick(localities_.front().streets))
                                                .arg(rng.Between(1, 120))
                                          : QString();
            p["stel"] = QStringLiteral("(383) %1-%2-%3")
                            .arg(rng.Between(200, 399))
                            .arg(rng.Between(10, 99))
                            .arg(rng.Between(10, 99));
            p["semail"] =
                rng.Chance(70) ? QStringLiteral("sale@zk-%1.ru").arg(Translit(names[i])) : QString();
            insert.Insert(RowOf(table, p, showcase));
            ++counts_.projects;
        }
    }

    void WriteContent(sqlite3* db) {
        const QString table = QStringLiteral("jos_db2_content");
        RowInserter insert(db, table, schema::Columns(table));
        const QString path = source_ + QStringLiteral("content.txt");
        // Articles are copied from content.txt as they are, with no generated rows.
        for (const Record& record : ReadRecords(path)) {
            insert.Insert(RowOf(table, MapOf(record), path));
            ++counts_.articles;
        }
    }

    void MakeFiles() {
        // A job is skipped when a hand-made folder is set and holds its relative path; otherwise
        // it writes into dist_. A failed write throws SourceError with the target path. Each
        // written file bumps the counter chosen by its picture flag.
        for (const FileJob& job : jobs_) {
            if (!folder_.isEmpty() && QFileInfo::exists(folder_ + QLatin1Char('/') + job.relative))
                continue;
            if (!job.make(dist_ + job.relative))
                throw SourceError(("cannot write " + dist_ + job.relative).toStdString());
            ++(job.picture ? counts_.pictures : counts_.priceFiles);
        }
    }

    QString source_;
    QString dist_;
    // The hand-made folder, without a trailing '/'; when empty, every job is written.
    QString folder_;
    Words words_;
    QList<Locality> localities_;
    QList<Section> sections_;
    // Short names used so far, shared by showcase and generated organisations.
    QSet<QString> usedNames_;
    // Filled while rows are written and consumed by MakeFiles after the commit.
    std::vector<FileJob> jobs_;
    SampleCounts counts_;
};

} // namespace

SampleCounts MakeSampleData(const QString& sourceDir, const QString& distDir, const QString& folderDir) {
    // Each call builds a fresh SampleBuilder, so names, jobs and counts never carry over between
    // calls.
    return SampleBuilder(sourceDir, distDir, folderDir).Run();
}
