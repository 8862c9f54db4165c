/*
 * Builds the sample publisher folder. It creates the sample database in a .stage folder, applies
 * the edition's record files to a copy of it inside one transaction, and then writes banners,
 * pictures, 7-Zip archives of the article pages and the hostile test archives. Run and Rows wrap
 * sqlite3 statements and throw on errors. The ids that ApplyRecords returns decide which missing
 * pictures get drawn rather than skipped. arch.db is renamed into the output only after everything
 * else succeeded, so its presence marks a finished folder.
 */
#include "SiteFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <sqlite3.h>
#include <stdexcept>

#include "Feeds.h"
#include "Pictures.h"
#include "SampleDb.h"
#include "SampleSources.h"
#include "Schema.h"
#include "SqlWriter.h"
#include "database/uCodecs.h"
#include "database/uDatabase.h"
#include "util/uCodePage.h"

namespace {

[[noreturn]] void Fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// One statement with bound values; returns whether it gave a row (the first column then in `first`).
bool Run(sqlite3* db, const QString& sql, const QVariantList& values = {}, QString* first = nullptr) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
        Fail(QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" in: ") + sql);
    // The unique_ptr finalizes the statement even when BindValue or the step throws.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    for (int i = 0; i < values.size(); ++i)
        BindValue(raw, i + 1, values.at(i));
    // Only one step is taken, so a query returns just its first row. A NULL first column makes
    // sqlite3_column_text return a null pointer, which becomes an empty string.
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail(QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" in: ") + sql);
    if (rc == SQLITE_ROW && first)
        *first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
    return rc == SQLITE_ROW;
}

// Rows of a query as lists of text.
QList<QStringList> Rows(sqlite3* db, const QString& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
        Fail(QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" in: ") + sql);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    QList<QStringList> rows;
    // Stepping ends at the first result that is not a row. Unlike Run, a step error is not raised
    // here.
    while (sqlite3_step(raw) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(raw); ++i)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)));
        rows << row;
    }
    return rows;
}

// The first field with the column name wins. A missing column and an empty value both give an
// empty string, which is why Has exists.
QString ValueOf(const Record& record, const QString& column) {
    for (const auto& field : record) {
        if (field.first == column)
            return field.second;
    }
    return {};
}

bool Has(const Record& record, const QString& column) {
    for (const auto& field : record) {
        if (field.first == column)
            return true;
    }
    return false;
}

// A record changes the row of its key (the named columns only), adds a row, or with "remove: yes"
// deletes it. Returns the keys the records added or changed.
QSet<QString> ApplyRecords(sqlite3* db, const QString& table, const QString& key, const QString& path) {
    const QStringList columns = schema::Columns(table);
    QSet<QString> touched;
    for (const Record& record : ReadRecords(path)) {
        const QString id = ValueOf(record, key);
        // Every record needs a non-empty key, including records that remove a row.
        if (id.isEmpty())
            Fail(path + QStringLiteral(": a record without ") + key);
        // A removal deletes by key without checking the record's other columns, and the key is not
        // added to the returned set.
        if (ValueOf(record, QStringLiteral("remove")) == QLatin1String("yes")) {
            Run(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), {id});
            continue;
        }
        QStringList names;
        QVariantList values;
        for (const auto& [column, value] : record) {
            // Column names are spliced into the SQL text, so each one is checked against the
            // schema's columns before any statement uses it.
            if (!columns.contains(column))
                Fail(path + QStringLiteral(": ") + table + QStringLiteral(" has no column ") + column);
            if (column != key) {
                names << column;
                values << value;
            }
        }
        // A record is counted as touched even when it names only the key and so changes nothing.
        touched.insert(id);
        // An existing key gets an UPDATE of the named columns only; a new key gets an INSERT.
        if (Run(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, key), {id})) {
            QStringList sets;
            for (const QString& n : names)
                sets << n + QStringLiteral(" = ?");
            if (!sets.isEmpty())
                Run(db,
                    QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                        .arg(table, sets.join(QStringLiteral(", ")), key),
                    values + QVariantList{id});
        } else {
            // There is one placeholder per column plus one for the key, which comes first. For
            // example, {id_org=7, name=X} becomes INSERT INTO organizations (id_org, name) VALUES
            // (?, ?) with the values {7, X}.
            QStringList marks(names.size() + 1, QStringLiteral("?"));
            Run(db,
                QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4)")
                    .arg(table, key, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                QVariantList{id} + values);
        }
    }
    return touched;
}

// The section links follow razdel_org, as the catalogue's relinking makes them.
void Relink(sqlite3* db) {
    // The links are rebuilt from nothing. A razdel_org of "3|12|" gives the rows (3, org) and (12,
    // org), and the empty piece is skipped.
    Run(db, QStringLiteral("DELETE FROM orginrazd"));
    for (const QStringList& row : Rows(db, QStringLiteral("SELECT id_org, razdel_org FROM organizations"))) {
        for (const QString& piece : row.at(1).split(QLatin1Char('|'))) {
            if (!piece.trimmed().isEmpty())
                Run(db, QStringLiteral("INSERT INTO orginrazd (id_razd, id_org) VALUES (?, ?)"),
                    {piece.trimmed(), row.at(0)});
        }
    }
}

// The articles the site offers, and their rows in the article tree as the catalogue's import adds them.
QStringList WriteArticles(sqlite3* db, const QString& path, int& count) {
    ExecScript(db, QStringLiteral("CREATE TABLE %1 (id INTEGER, sname TEXT, spath TEXT, sfile TEXT);")
                       .arg(QLatin1String(publisher::ArticlesTable())));
    QStringList archives;
    for (const Record& record : ReadRecords(path)) {
        // All four columns must be present, though they may be empty.
        for (const char* column : {"id", "sname", "spath", "sfile"}) {
            if (!Has(record, QLatin1String(column)))
                Fail(path + QStringLiteral(": an article without ") + QLatin1String(column));
        }
        const QString id = ValueOf(record, QStringLiteral("id"));
        // sname and spath are stored through strtohex, both in the articles table and in tvINFO.
        const QString name = strtohex(ValueOf(record, QStringLiteral("sname")));
        const QString page = ValueOf(record, QStringLiteral("spath"));
        const QString archive = ValueOf(record, QStringLiteral("sfile")).trimmed();
        Run(db,
            QStringLiteral("INSERT INTO %1 (id, sname, spath, sfile) VALUES (?, ?, ?, ?)")
                .arg(QLatin1String(publisher::ArticlesTable())),
            {id, name, strtohex(page), archive});
        // tvINFO's tag holds the page path with backslashes: "stati/a.htm" becomes "stati\a.htm"
        // before it is converted with strtohex.
        QString stored = page;
        stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
        Run(db,
            QStringLiteral("INSERT INTO tvINFO (Name, Imag, Kode, stat, v, tag) VALUES (?, 0, 0, -1, ?, ?)"),
            {name, id, strtohex(stored)});
        // Archive names are kept once each, in order of first appearance. An empty sfile means the
        // article has no archive.
        if (!archive.isEmpty() && !archives.contains(archive))
            archives << archive;
        ++count;
    }
    return archives;
}

void Copy(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        Fail(QStringLiteral("cannot copy ") + from + QStringLiteral(" to ") + to);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure, the same as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail(QStringLiteral("cannot write ") + path);
}

// A file of the sample (drawn by the sample build, or hand-made), or empty.
QString Existing(const QStringList& places) {
    // The first existing file in the list wins: the sample build's output before the hand-made
    // folder.
    for (const QString& p : places) {
        if (QFileInfo(p).isFile())
            return p;
    }
    return {};
}

void Archive(const QString& archiver, const QString& workDir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The 7-Zip switches used here are: add (a), the 7z format (-t7z), no progress indicator (-bd)
    // and yes to all questions (-y).
    p.start(archiver, QStringList{QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bd"),
                                  QStringLiteral("-y")} +
                          args);
    // The archiver gets a two-minute limit. Its output is merged into one channel, so the error
    // message carries what it printed.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        Fail(archiver + QStringLiteral(" failed (") + args.join(QLatin1Char(' ')) + QStringLiteral("): ") +
             QString::fromLocal8Bit(p.readAll()) + p.errorString());
}

// The pages of one archive: the edition's folder, text files in Windows-1251.
void StagePages(const QString& from, const QString& to) {
    if (!QFileInfo(from).isDir())
        Fail(QStringLiteral("no pages for the archive: ") + from);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        const QString suffix = QFileInfo(file).suffix().toLower();
        // Text pages are re-encoded from UTF-8 to Windows-1251; every other file is copied byte
        // for byte under the same relative path.
        if (suffix == QLatin1String("htm") || suffix == QLatin1String("html") ||
            suffix == QLatin1String("css") || suffix == QLatin1String("txt")) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                Fail(QStringLiteral("cannot read ") + file);
            WriteFile(target, cp1251::Encode(QString::fromUtf8(in.readAll())));
        } else {
            Copy(file, target);
        }
    }
}

QByteArray Page(const QString& title) {
    return cp1251::Encode(QStringLiteral("<html><body><p>%1</p></body></html>\r\n").arg(title));
}

// Archives that a careful client must refuse to unpack as they are: each holds one ordinary page and one
// member that would land outside the folder it is unpacked into.
void MakeHostileArchives(const QString& archiver, const QString& out) {
    const QString faults = out + QStringLiteral("/faults");
    const QString stage = faults + QStringLiteral("/stage");
    // Clearing the stage first matters because QFile::link fails if the link already exists.
    QDir(stage).removeRecursively();
    const QString inner = stage + QStringLiteral("/inner");
    WriteFile(inner + QStringLiteral("/stati/fault_ok.htm"), Page(QStringLiteral("Обычная страница архива")));
    WriteFile(stage + QStringLiteral("/escape_dotdot.htm"), Page(QStringLiteral("Вне папки: ../")));
    WriteFile(stage + QStringLiteral("/escape_absolute.htm"),
              Page(QStringLiteral("Вне папки: абсолютный путь")));
    const QString link = inner + QStringLiteral("/stati/escape_link");
    // The relative link climbs three levels from its own folder. Once the member stati/escape_link
    // is unpacked, that leads above the folder it was unpacked into.
    if (!QFile::link(QStringLiteral("../../../escape_link_target"), link))
        Fail(QStringLiteral("cannot make the link ") + link);
    // The "a" command adds to an archive that already exists, so old archives are removed before
    // they are rebuilt.
    for (const char* name : {"dotdot.7z", "absolute.7z", "symlink.7z"})
        QFile::remove(faults + QLatin1Char('/') + QLatin1String(name));
    const QString ok = QStringLiteral("stati/fault_ok.htm");
    // -spf stores the paths as given, so the member keeps its "../" prefix.
    Archive(archiver, inner,
            {QStringLiteral("-spf"), faults + QStringLiteral("/dotdot.7z"), ok,
             QStringLiteral("../escape_dotdot.htm")});
    Archive(archiver, inner,
            {QStringLiteral("-spf"), faults + QStringLiteral("/absolute.7z"), ok,
             QFileInfo(stage + QStringLiteral("/escape_absolute.htm")).absoluteFilePath()});
    // -snl stores the link as a link rather than as the file it points to.
    Archive(archiver, inner,
            {QStringLiteral("-snl"), faults + QStringLiteral("/symlink.7z"), ok,
             QStringLiteral("stati/escape_link")});
}

} // namespace

SiteFolderCounts MakeSiteFolder(const SiteFolderSources& sources, const QString& outDir) {
    const QString out = QFileInfo(outDir).absoluteFilePath();
    const QString stage = out + QStringLiteral("/.stage");
    // The stage and the generated subfolders are cleared. faults/ is not cleared here because
    // MakeHostileArchives resets its own stage and archives.
    QDir(stage).removeRecursively();
    for (const char* sub : {"baners", "prices", "update"})
        QDir(out + QLatin1Char('/') + QLatin1String(sub)).removeRecursively();
    QDir().mkpath(stage);

    // The edition starts from the catalogue the program comes with.
    const QString sampleDist = stage + QStringLiteral("/sample");
    MakeSampleData(sources.sample, sampleDist, sources.folder);
    const QString edition = sources.edition + QLatin1Char('/');
    SiteFolderCounts counts;
    QSet<QString> newOrgs, newProjects;
    QStringList archives;
    const QString database = stage + QStringLiteral("/arch.db");
    // The edition is applied to a copy, so the sample's own arch.db stays unchanged.
    Copy(sampleDist + QStringLiteral("/arch.db"), database);
    {
        Connection connection;
        connection.SetDatabase(database);
        connection.Connect();
        sqlite3* db = connection.Handle();
        // If an exception is thrown before COMMIT, the staged database is never moved into the
        // output.
        ExecScript(db, QStringLiteral("BEGIN;"));
        newOrgs = ApplyRecords(db, QStringLiteral("organizations"), QStringLiteral("id_org"),
                               edition + QStringLiteral("orgs.txt"));
        // Relinking runs after the organizations are applied, so the links follow the edited
        // razdel_org values.
        Relink(db);
        ApplyRecords(db, QStringLiteral("jos_db2_dom_list"), QStringLiteral("id"),
                     edition + QStringLiteral("offers.txt"));
        newProjects = ApplyRecords(db, QStringLiteral("tNovdomlist"), QStringLiteral("id"),
                                   edition + QStringLiteral("projects.txt"));
        archives = WriteArticles(db, edition + QStringLiteral("articles.txt"), counts.articles);
        ExecScript(db, QStringLiteral("COMMIT;"));
        QString n;
        // The count is taken after the commit and includes the sample's organizations as well as
        // the edition's.
        Run(db, QStringLiteral("SELECT count(*) FROM organizations"), {}, &n);
        counts.organizations = n.toInt();

        const auto sampleFile = [&](const QString& relative) {
            return Existing(
                {sampleDist + QLatin1Char('/') + relative, sources.folder + QLatin1Char('/') + relative});
        };
        for (const QStringList& row :
             Rows(db, QStringLiteral("SELECT id_org, baner_name_org, short_name_org FROM "
                                     "organizations WHERE lower(baner_org) = 'y' AND "
                                     "trim(baner_name_org) <> ''"))) {
            const QString target = out + QStringLiteral("/baners/") + row.at(1) + QStringLiteral(".gif");
            const QString from = sampleFile(QStringLiteral("banners/") + row.at(1) + QStringLiteral(".gif"));
            if (!from.isEmpty())
                Copy(from, target);
            else if (!pictures::DrawBanner(target, row.at(2), QStringLiteral("Новое в 2026 году")))
                Fail(QStringLiteral("cannot draw ") + target);
            ++counts.banners;
        }
        // A picture found in the sample or the folder is copied. Otherwise it is drawn only for
        // rows the edition added or changed, and any other missing picture is skipped without
        // being counted.
        const auto picture = [&](const QString& file, const QString& title, bool ofEdition, bool building) {
            const QString target = out + QStringLiteral("/prices/") + file;
            const QString from = sampleFile(QStringLiteral("prices/") + file);
            if (!from.isEmpty()) {
                Copy(from, target);
            } else if (ofEdition) {
                if (!(building ? pictures::DrawBuilding(target, title) : pictures::DrawLogo(target, title)))
                    Fail(QStringLiteral("cannot draw ") + target);
            } else {
                return; // named by the sample but never made: the site lacks it too
            }
            ++counts.pictures;
        };
        for (const QStringList& row :
             Rows(db, QStringLiteral("SELECT id_org, logo_org_file_name, short_name_org FROM "
                                     "organizations WHERE trim(logo_org_file_name) <> ''")))
            picture(row.at(1).trimmed(), row.at(2), newOrgs.contains(row.at(0)), false);
        for (const QStringList& row :
             Rows(db, QStringLiteral("SELECT id, simage, sname FROM tNovdomlist WHERE trim(simage) <> ''")))
            picture(row.at(1).trimmed(), row.at(2), newProjects.contains(row.at(0)), true);
    }

    // For the archive "x.7z", the pages come from the edition's update/x. They are staged with
    // Windows-1251 text and packed into update/x.7z.
    for (const QString& archive : archives) {
        QString base = archive;
        if (base.endsWith(QLatin1String(".7z"), Qt::CaseInsensitive))
            base.chop(3);
        const QString pages = stage + QStringLiteral("/pages/") + base;
        StagePages(edition + QStringLiteral("update/") + base, pages);
        QDir().mkpath(out + QStringLiteral("/update"));
        // Passing the top-level entries from inside the pages folder keeps the member paths
        // relative to that folder.
        Archive(sources.archiver, pages,
                QStringList{out + QStringLiteral("/update/") + archive} +
                    QDir(pages).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
        ++counts.archives;
    }
    MakeHostileArchives(sources.archiver, out);

    // The database last, renamed into place: a folder with arch.db is complete.
    QFile::remove(out + QStringLiteral("/arch.db"));
    // The old arch.db is removed first because QFile::rename does not replace an existing file.
    if (!QFile::rename(database, out + QStringLiteral("/arch.db")))
        Fail(QStringLiteral("cannot move arch.db into ") + out);
    QDir(stage).removeRecursively();
    return counts;
}
