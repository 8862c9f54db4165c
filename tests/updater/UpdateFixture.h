#pragma once

// A program folder in a temporary folder (the sample arch.db, empty data folders) with a real update
// window over it, its two getters and a counter of article-tree reloads (once when the article import
// has committed, once after its archives).

#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "updater/uHttpGet.h"
#include "updater/uUpdate.h"
#include "util/uLog.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// gtest prints texts as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Rows of a table of the database file at path.
inline int CountRows(const QString& dbPath, const QString& table, const QString& where = QString()) {
    Connection c;
    c.SetDatabase(dbPath);
    auto q = DBCrate(c);
    q->Add(QStringLiteral("select count(*) from ") + table +
           (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    q->Open();
    return q->Field(0).toInt();
}

struct UpdateFixture {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/program/");
    Connection db;
    Log log{folder, false};
    AppContext context;
    // The program's settings store, where an update remembers what it took.
    QSettings settings{dir.path() + QStringLiteral("/Velomar.conf"), QSettings::IniFormat};
    UpdateGetters getters;
    int reloads = 0;
    std::function<void()> onReload; // what a reload does beside counting
    UpdateRun::Options options;
    std::unique_ptr<TfUpdate> window;

    // remember: false runs without a store, every request unconditional.
    UpdateFixture(const QString& feedsBase, const QString& filesBase, int timeoutMs = 5000,
                  const UpdateLimits& limits = UpdateLimits(), bool remember = true,
                  const QString& caFile = QString()) {
        for (const char* sub : {"info", "banners", "prices"})
            QDir().mkpath(folder + QString::fromLatin1(sub));
        QFile::copy(QStringLiteral(VELOMAR_DIST_DIR "/arch.db"), folder + QStringLiteral("arch.db"));
        QFile::setPermissions(folder + QStringLiteral("arch.db"), QFile::ReadOwner | QFile::WriteOwner);
        db.SetDatabase(folder + QStringLiteral("arch.db"));
        context.programFolder = folder;
        context.db = &db;
        context.log = &log;
        getters.Create();
        options.feedsBase = feedsBase;
        options.filesBase = filesBase;
        options.transferTimeoutMs = timeoutMs;
        options.limits = limits;
        options.validators = ValidatorStore(remember ? &settings : nullptr);
        options.caFile = caFile;
        MakeWindow();
    }

    void MakeWindow() {
        window = std::make_unique<TfUpdate>(context, getters, options, [this] {
            ++reloads;
            if (onReload)
                onReload();
        });
    }
    // The program started again on the same folder, with other base addresses: a new window (the old
    // one ends whatever it ran, as a closing program does).
    void Reopen(const QString& feedsBase, const QString& filesBase) {
        window.reset();
        options.feedsBase = feedsBase;
        options.filesBase = filesBase;
        MakeWindow();
    }

    QString DbPath() const { return folder + QStringLiteral("arch.db"); }
    int Count(const QString& table, const QString& where = QString()) const {
        return CountRows(DbPath(), table, where);
    }
    UpdateRun& Run() { return window->Run(); }

    // Writes "old banner" in place of every banner the sample site has; returns their names.
    QStringList PutOldBanners() const {
        const QDir site(QString::fromStdString(VELOMAR_SITE_DIR) + QStringLiteral("/baners"));
        const QStringList names = site.entryList(QDir::Files);
        for (const QString& name : names)
            WriteBytes(folder + QStringLiteral("banners/") + name, "old banner");
        return names;
    }
    // The old banners are there as they were, with nothing beside them.
    void ExpectOldBanners(const QStringList& names) const {
        for (const QString& name : names)
            EXPECT_EQ(ReadBytes(folder + QStringLiteral("banners/") + name), "old banner")
                << name.toStdString();
        EXPECT_EQ(QDir(folder + QStringLiteral("banners")).entryList(QDir::Files | QDir::Hidden), names);
    }

    // The row counts and a checksum of every row of the tables an update writes.
    QString Digest() const {
        Connection c;
        c.SetDatabase(DbPath());
        QCryptographicHash hash(QCryptographicHash::Sha1);
        QStringList counts;
        for (const char* table :
             {"organizations", "orginrazd", "jos_db2_dom_list", "tNovdomlist", "tvINFO"}) {
            auto q = DBCrate(c);
            q->Add(QStringLiteral("select * from ") + QLatin1String(table) +
                   QStringLiteral(" order by rowid"));
            q->Open();
            int rows = 0;
            for (; !q->Eof(); q->Next(), ++rows) {
                for (int i = 0; i < q->FieldCount(); ++i) {
                    hash.addData(q->Field(i).toUtf8());
                    hash.addData(QByteArrayView("\x1f"));
                }
            }
            counts << QLatin1String(table) + QLatin1Char('=') + QString::number(rows);
        }
        return counts.join(QLatin1Char(' ')) + QLatin1Char(' ') + QString::fromLatin1(hash.result().toHex());
    }

    // Ticks exactly the feeds given.
    void Tick(std::initializer_list<int> feeds) {
        for (int n = 1; n <= 4; ++n)
            window->sCheckBox(n)->setChecked(std::find(feeds.begin(), feeds.end(), n) != feeds.end());
    }
    // Whether every request, import, download and archive has ended.
    bool Idle() {
        return !Run().Busy() && Run().PendingDownloads() == 0 && !Run().TimerLoadFile().isActive();
    }
    // Presses "Старт" and waits, bounded, for everything to end.
    bool StartAndWait(int ms = 60000) {
        window->bStart()->click();
        return QTest::qWaitFor([this] { return Idle(); }, ms);
    }
    // The log's lines that stand for the given texts, in the log's order.
    QStringList LogOf(const QStringList& texts) const {
        QStringList out;
        for (const QString& line : window->LogLines())
            if (texts.contains(line))
                out << line;
        return out;
    }
    // Every entry below the temporary folder, relative to it.
    QStringList Tree() const {
        QStringList all;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(dir.path()).relativeFilePath(it.next());
        all.sort();
        return all;
    }
};
