#include "updater/uImport.h"

#include <optional>
#include <string_view>

#include "database/uDatabase.h"
#include "updater/uFeedReader.h"
#include "updater/uImportSql.h"
#include "updater/uUpdateTexts.h"

using namespace importsql;

int ImportResult::ArchiveCount() const {
    int n = 0;
    for (const Download& d : downloads)
        if (d.kind == DownloadKind::Archive)
            ++n;
    return n;
}

namespace {

// ---- Small helpers -----------------------------------------------------------------------------

std::string_view Sv(QByteArrayView v) {
    return std::string_view(v.data(), static_cast<std::size_t>(v.size()));
}

// Blanks as the catalogue trims them: every byte up to the space.
QByteArrayView TrimBytes(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && static_cast<unsigned char>(v[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(v[e - 1]) <= ' ')
        --e;
    return v.sliced(b, e - b);
}

// A whole number written in decimal (blanks around it allowed), as a bare SQL number would be read.
std::optional<qint64> WholeNumber(QByteArrayView raw) {
    const QByteArrayView t = TrimBytes(raw);
    if (t.isEmpty() || t.size() > 20)
        return std::nullopt;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<qint64>(n);
}

// The pieces of a section list between "|".
std::vector<QByteArrayView> SplitBars(QByteArrayView v) {
    std::vector<QByteArrayView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= v.size(); ++i)
        if (i == v.size() || v[i] == '|') {
            pieces.push_back(v.sliced(start, i - start));
            start = i + 1;
        }
    return pieces;
}

// A file name from the feed joins the download list only when it stays inside its folder.
void AddDownload(ImportResult& result, ImportSink& sink, DownloadKind kind, const QString& name) {
    if (!FeedFileAccepted(kind, name)) {
        sink.Log(updtext::FileNameRefused(result.feed, name));
        return;
    }
    result.downloads.push_back(MakeDownload(kind, name));
}

// Items left out are counted; the first kSkipLines of them are named in the log, the rest summed up
// at the end, so that a feed of faulty items does not bury the window's log.
constexpr int kSkipLines = 100;

void LogSkipped(ImportResult& result, ImportSink& sink, const QString& detail) {
    if (++result.itemsSkipped <= kSkipLines)
        sink.Log(updtext::ItemSkipped(result.feed, detail));
}

// An import that stores no item changes nothing: an answer whose items are all unusable (cut short,
// with a column the table lacks, a lone "<item>" in other text) never empties a table.
void RequireStored(const ImportResult& result) {
    if (result.itemsStored == 0)
        throw ImportError(updtext::NothingStored(result.itemsRead));
}

// The frame common to every import: its first and last log lines, the failure that keeps the old rows.
template <typename Body>
ImportResult Run(int feed, Connection& connection, ImportSink& sink, int endGauge, Body body) {
    ImportResult result;
    result.feed = feed;
    sink.Log(updtext::Processing(feed));
    try {
        connection.Connect();
        body(connection, result);
        result.committed = true;
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    if (result.itemsSkipped > kSkipLines)
        sink.Log(updtext::SkippedMore(feed, result.itemsSkipped - kSkipLines));
    if (!result.committed) {
        result.downloads.clear();
        result.itemsStored = 0;
        sink.Failed(updtext::ImportFailure(feed, result.error));
        return result;
    }
    sink.Log(updtext::Loaded(feed));
    sink.Gauge(endGauge);
    if (!result.downloads.empty())
        sink.Log(updtext::Downloading(feed));
    return result;
}

void CheckCancelled(ImportSink& sink) {
    if (sink.Cancelled())
        throw ImportError(updtext::ImportInterrupted());
}

// Diagnostic rendering of a statement with its values written in (never run).
QString Literal(const QString& v) {
    QString q = v;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

// ---- Feed 1: organisations -------------------------------------------------------------------

namespace {

// One organisation item, read and checked, ready to be written.
struct OrgItem {
    FeedItem fields;
    QString label;                                              // "id_org N: " for the log
    std::vector<std::pair<qint64, qint64>> sections;            // (id_razd, id_org) in order
    std::vector<std::pair<DownloadKind, QByteArrayView>> files; // banner and logo names
};

// Reads an item's fields the way the organisation import treats them: the organisation number and
// banner flag as they come, a banner only after "y", a logo when not blank, section links only after
// the organisation number. Empty text, or why the item cannot be written.
QString ReadOrgItem(const FeedItem& fields, OrgItem& out) {
    out.fields = fields;
    out.label.clear();
    out.sections.clear();
    out.files.clear();
    std::optional<QByteArrayView> idOrg;
    qint64 idNumber = 0;
    bool haveNumber = false;
    QByteArrayView banerFlag;
    for (const FeedField& f : fields) {
        const std::string_view name = Sv(f.name);
        if (name == "id_org") {
            idOrg = f.value;
            haveNumber = false;
            out.label = updtext::ItemLabel(Text(f.value));
        } else if (name == "baner_org") {
            banerFlag = f.value;
        } else if (name == "baner_name_org") {
            if (Sv(banerFlag) == "y")
                out.files.emplace_back(DownloadKind::Banner, f.value);
        } else if (name == "logo_org_file_name") {
            if (!TrimBytes(f.value).isEmpty())
                out.files.emplace_back(DownloadKind::Logo, f.value);
        } else if (name == "razdel_org" && idOrg) {
            // One link per non-blank piece between "|"; both numbers must be whole numbers.
            for (const QByteArrayView piece : SplitBars(f.value)) {
                if (TrimBytes(piece).isEmpty())
                    continue;
                if (!haveNumber) {
                    const auto number = WholeNumber(*idOrg);
                    if (!number)
                        return updtext::IdNotNumber();
                    idNumber = *number;
                    haveNumber = true;
                }
                const auto section = WholeNumber(piece);
                if (!section)
                    return updtext::SectionNotNumber(Text(piece));
                out.sections.emplace_back(*section, idNumber);
            }
        }
    }
    return QString();
}

// Writes checked organisations. Each organisation with its section links is kept or lost as a whole,
// under a savepoint: items go in groups under one savepoint, and a group in which an item fails is
// rolled back and written again item by item, each under a savepoint of its own, so that only the
// failing item is lost. The result is that of a savepoint per item, at the cost of one per group.
class OrgWriter {
public:
    OrgWriter(Connection& db, ImportResult& result, ImportSink& sink)
        : result_(result), sink_(sink), inserter_(db, QStringLiteral("organizations")),
          link_(db, "INSERT INTO orginrazd (id_razd, id_org) VALUES (?, ?);"), begin_(db, "SAVEPOINT item"),
          release_(db, "RELEASE item"), undo_(db, "ROLLBACK TO item") {}

    // The next item slot to fill; Add() queues it.
    OrgItem& Slot() {
        if (group_.size() <= used_)
            group_.resize(used_ + 1);
        return group_[used_];
    }
    void Add() {
        if (++used_ == kGroup)
            Flush();
    }
    void Flush() {
        if (used_ == 0)
            return;
        begin_.Run();
        bool ok = true;
        QString error;
        for (std::size_t i = 0; ok && i < used_; ++i)
            ok = Write(group_[i], &error);
        if (!ok)
            undo_.Run();
        release_.Run();
        if (ok) {
            for (std::size_t i = 0; i < used_; ++i)
                Stored(group_[i]);
        } else {
            for (std::size_t i = 0; i < used_; ++i) {
                begin_.Run();
                const bool itemOk = Write(group_[i], &error);
                if (!itemOk)
                    undo_.Run();
                release_.Run();
                if (itemOk)
                    Stored(group_[i]);
                else
                    LogSkipped(result_, sink_, group_[i].label + error);
            }
        }
        used_ = 0;
    }
    std::vector<Download> TakeDownloads() {
        std::vector<Download> all = std::move(banners_);
        all.insert(all.end(), logos_.begin(), logos_.end());
        return all;
    }

private:
    static constexpr std::size_t kGroup = 256;

    bool Write(const OrgItem& item, QString* error) {
        for (const auto& [section, org] : item.sections)
            if (!link_.Bind(section).Bind(org).TryRun(error))
                return false;
        return inserter_.Insert(item.fields, values_.Fill(item.fields), error);
    }
    void Stored(const OrgItem& item) {
        ++result_.itemsStored;
        for (const auto& [kind, raw] : item.files) {
            const QString name = Text(raw);
            if (!FeedFileAccepted(kind, name)) {
                sink_.Log(updtext::FileNameRefused(1, name));
                continue;
            }
            (kind == DownloadKind::Banner ? banners_ : logos_).push_back(MakeDownload(kind, name));
        }
    }

    ImportResult& result_;
    ImportSink& sink_;
    ItemInserter inserter_;
    Statement link_, begin_, release_, undo_;
    ValueBuffer values_;
    std::vector<OrgItem> group_;
    std::size_t used_ = 0;
    std::vector<Download> banners_, logos_;
};

} // namespace

ImportResult ImportOrganizations(Connection& connection, QByteArrayView body, ImportSink& sink) {
    return Run(1, connection, sink, gauge::kImportEnded13, [&](Connection& db, ImportResult& result) {
        const LargePageCache cache(db);
        Transaction tx(db, Transaction::Lock::Immediate);
        Exec(db, QStringLiteral("delete from orginrazd;"));
        Exec(db, QStringLiteral("delete from organizations;"));
        OrgWriter writer(db, result, sink);
        FeedReader reader(body);
        FeedItem item;
        while (reader.Next(item)) {
            CheckCancelled(sink);
            sink.Gauge(gauge::kItemStarted);
            ++result.itemsRead;
            OrgItem& slot = writer.Slot();
            const QString error = ReadOrgItem(item, slot);
            if (error.isEmpty()) {
                writer.Add();
            } else {
                writer.Flush(); // the log keeps the order of the items
                LogSkipped(result, sink, slot.label + error);
            }
            sink.Gauge(gauge::kItemEnded);
        }
        writer.Flush();
        CheckCancelled(sink);
        RequireStored(result);
        Exec(db, QStringLiteral("update organizations set cd='y';"));
        tx.Commit();
        result.downloads = writer.TakeDownloads();
    });
}

// ---- Feeds 2 and 4: whole-table replacements ---------------------------------------------------

namespace {

// Replaces `table` by the feed's items in one transaction; the first item that fails ends it.
// `clean` turns each raw value into what is stored; `onField` sees each field (name, cleaned value).
template <typename Clean, typename OnField>
void ReplaceTable(Connection& db, QByteArrayView body, ImportSink& sink, ImportResult& result,
                  const QString& table, Clean clean, OnField onField) {
    const LargePageCache cache(db);
    Transaction tx(db, Transaction::Lock::Immediate);
    Exec(db, QStringLiteral("delete from ") + table + QStringLiteral(";"));
    IndexesSetAside indexes(db, table);
    ItemInserter inserter(db, table);
    ValueBuffer values;
    FeedReader reader(body);
    FeedItem item;
    QString error;
    while (reader.Next(item)) {
        CheckCancelled(sink);
        sink.Gauge(gauge::kItemStarted);
        ++result.itemsRead;
        for (const FeedField& f : item)
            onField(f.name, clean(f.value));
        if (!inserter.Insert(item, values.Fill(item, clean), &error))
            throw ImportError(updtext::ItemFailed(result.itemsRead, error));
        ++result.itemsStored;
        sink.Gauge(gauge::kItemEnded);
    }
    CheckCancelled(sink);
    RequireStored(result);
    indexes.Restore();
    tx.Commit();
}

// The value of a new-building field as it is stored: trimmed, then without line feeds, carriage
// returns and "mailto:" (in this order).
QByteArray CleanNew(QByteArrayView raw) {
    QByteArray v = RemoveAll(TrimBytes(raw), "\n");
    v = RemoveAll(v, "\r");
    return RemoveAll(v, "mailto:");
}

// The SQL of a whole-table replacement written out for the diagnostic log.
template <typename Clean> QString RenderReplace(QByteArrayView body, const QString& table, Clean clean) {
    QString text = QStringLiteral("delete from ") + table + QStringLiteral(";\r\nBEGIN;\r\n");
    FeedReader reader(body);
    FeedItem item;
    while (reader.Next(item)) {
        QStringList names, vals;
        for (const FeedField& f : item) {
            names << Text(f.name);
            vals << Literal(Text(clean(f.value)));
        }
        text += QStringLiteral("insert into ") + table + QStringLiteral("(") +
                names.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                vals.join(QStringLiteral(", ")) + QStringLiteral(");\r\n");
    }
    return text + QStringLiteral("COMMIT;\r\n");
}

} // namespace

ImportResult ImportRealty(Connection& connection, QByteArrayView body, ImportSink& sink) {
    return Run(2, connection, sink, gauge::kImportEnded2, [&](Connection& db, ImportResult& result) {
        ReplaceTable(
            db, body, sink, result, QStringLiteral("jos_db2_dom_list"), [](QByteArrayView v) { return v; },
            [](QByteArrayView, QByteArrayView) {});
    });
}

ImportResult ImportNewBuildings(Connection& connection, QByteArrayView body, ImportSink& sink) {
    return Run(4, connection, sink, gauge::kImportEnded4, [&](Connection& db, ImportResult& result) {
        const QString table = QStringLiteral("tNovdomlist");
        if (sink.WriteLogEnabled())
            sink.WriteLog(RenderReplace(body, table, CleanNew));
        std::vector<QString> pictures;
        ReplaceTable(db, body, sink, result, table, CleanNew,
                     [&](QByteArrayView name, const QByteArray& value) {
                         if (Text(name).toLower() == QLatin1String("simage") && !TrimBytes(value).isEmpty())
                             pictures.push_back(Text(value));
                     });
        for (const QString& p : pictures)
            AddDownload(result, sink, DownloadKind::Picture, p);
    });
}

// ---- Feed 3: articles ---------------------------------------------------------------------------

ImportResult ImportArticles(Connection& connection, QByteArrayView body, ImportSink& sink) {
    return Run(3, connection, sink, gauge::kImportEnded13, [&](Connection& db, ImportResult& result) {
        struct Article {
            QString v, name, tag;
        };
        std::vector<Article> articles;
        QStringList names;
        std::vector<QString> archives;
        FeedReader reader(body);
        FeedItem item;
        while (reader.Next(item)) {
            CheckCancelled(sink);
            sink.Gauge(gauge::kItemStarted);
            ++result.itemsRead;
            std::optional<QString> v, name, tag;
            QStringList itemNames, itemArchives;
            for (const FeedField& f : item) {
                const std::string_view n = Sv(f.name);
                if (n == "sname") {
                    name = Text(f.value);
                    itemNames << *name;
                } else if (n == "spath") {
                    QString path = Text(f.value);
                    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
                    tag = path;
                } else if (n == "id") {
                    v = Text(f.value);
                } else if (n == "sfile") {
                    if (!TrimBytes(f.value).isEmpty())
                        itemArchives << Text(f.value);
                }
            }
            if (!v || !name || !tag) {
                QStringList missing;
                if (!v)
                    missing << QStringLiteral("id");
                if (!name)
                    missing << QStringLiteral("sname");
                if (!tag)
                    missing << QStringLiteral("spath");
                LogSkipped(result, sink, updtext::MissingFields(missing));
            } else {
                articles.push_back({*v, *name, *tag});
                names << itemNames;
                for (const QString& a : itemArchives)
                    archives.push_back(a);
            }
            sink.Gauge(gauge::kItemEnded);
        }
        CheckCancelled(sink);

        if (sink.WriteLogEnabled()) {
            QStringList quoted;
            for (const QString& n : names)
                quoted << Literal(n);
            QString text = QStringLiteral("BEGIN;\r\ndelete from tvINFO where name in (") +
                           quoted.join(QStringLiteral(", ")) + QStringLiteral(");\r\n");
            for (const Article& a : articles)
                text +=
                    QStringLiteral("INSERT INTO tvINFO (imag, kode, stat, v, Name, tag) VALUES (0, 0, -1, ") +
                    Literal(a.v) + QStringLiteral(", ") + Literal(a.name) + QStringLiteral(", ") +
                    Literal(a.tag) + QStringLiteral(");\r\n");
            sink.WriteLog(text + QStringLiteral("COMMIT;\r\n"));
        }

        if (articles.empty())
            RequireStored(result);
        const LargePageCache cache(db);
        Transaction tx(db, Transaction::Lock::Immediate);
        Statement del(db, "delete from tvINFO where name in (?);");
        Statement ins(db, "INSERT INTO tvINFO (imag, kode, stat, v, Name, tag) VALUES (0, 0, -1, ?, ?, ?);");
        for (const QString& n : names)
            del.Bind(n).Run();
        for (const Article& a : articles) {
            ins.Bind(a.v).Bind(a.name).Bind(a.tag).Run();
            ++result.itemsStored;
        }
        tx.Commit();
        for (const QString& a : archives)
            AddDownload(result, sink, DownloadKind::Archive, a);
    });
}

// ---- Dispatch -----------------------------------------------------------------------------------

ImportResult RunImport(int feed, Connection& connection, QByteArrayView body, ImportSink& sink) {
    switch (feed) {
    case 1:
        return ImportOrganizations(connection, body, sink);
    case 2:
        return ImportRealty(connection, body, sink);
    case 3:
        return ImportArticles(connection, body, sink);
    case 4:
        return ImportNewBuildings(connection, body, sink);
    default: {
        ImportResult r;
        r.feed = feed;
        r.error = updtext::NoSuchFeed(feed);
        return r;
    }
    }
}
