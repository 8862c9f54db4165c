// The catalogue on a synthetic database of 100,000 organisations, 50 localities with 300 sections each,
// and 2,000 documents that exist on disk.
#include "BenchMain.h"
#include "catalogue/uCatalogueTrees.h"
#include "catalogue/uOrgEntry.h"
#include "catalogue/uOrgPages.h"
#include "catalogue/uSearch.h"
#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "pages/uPageDisplay.h"
#include "util/uCodePage.h"
#include "util/uFiles.h"

#include "Laps.h"
#include "LastPagePane.h"
#include "Synthetic.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Makes the parent folders first, so nested paths such as info/doc/p17.htm can be written, and
// stores the text as bytes in code page 1251 through cp1251::Encode, not as UTF-8.
void WriteFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(cp1251::Encode(text));
}

// The program folder, made once for the whole run.
class World {
public:
    World() {
        folder = dir.path() + QLatin1Char('/');
        SyntheticSizes sizes;
        sizes.orgs = 100000;
        sizes.localities = 50;
        sizes.sections = 300;
        sizes.docs = 2000;
        MakeSyntheticDb(folder + QStringLiteral("arch.db"), sizes);
        db.SetDatabase(folder + QStringLiteral("arch.db"));
        // Section 101 of locality 1 gets 1,000 organisations of that locality.
        auto q = DBCrate(db);
        // The delete comes before the insert so that section 101 does not hold an organisation of
        // locality 1 twice; the insert then links at most 1,000 of them, the lowest id_org first.
        q->Add(QStringLiteral("DELETE FROM orginrazd WHERE id_razd = 101 AND id_org IN (SELECT id_org FROM "
                              "organizations WHERE city_org = 1);"));
        q->Add(QStringLiteral("INSERT INTO orginrazd (id_razd, id_org) SELECT 101, id_org FROM organizations "
                              "WHERE city_org = 1 ORDER BY id_org LIMIT 1000;"));
        q->ExecSQL();
        // Clear empties the query text after the first batch has run, so the next ExecSQL runs
        // only the two updates below.
        q->Clear();
        // cd = 'y' on locality 1's organisations is what the query in BM_EntriesOfGoodsSearch
        // filters on.
        q->Add(QStringLiteral("UPDATE organizations SET cd = 'y' WHERE city_org = 1;"));
        // id_org % 1000 = 0 picks 100 of the ids 1 to 100,000 (1000, 2000, …, 100000); these are
        // the goods that the "шпунт" search of BM_SearchKind finds.
        q->Add(QStringLiteral(
            "UPDATE organizations SET comment_org = comment_org || ', шпунт' WHERE id_org % 1000 = 0;"));
        q->ExecSQL();
        const char* item =
            "<table><tr><td><org_banner></td></tr><tr><td><org_logo></td><td><a "
            "href=\"<idorg><id_org>\"><short_name_org></a> <org_stat><br><name_org><br><addr_org><br>"
            "<phone_org><br><site_org><br><comment_org></td></tr></table>";
        // info/item.htm is read back with LoadTextFile in BM_EntriesOfGoodsSearch, and
        // itemlogo.htm with it.
        WriteFile(folder + QStringLiteral("info/item.htm"), QString::fromUtf8(item));
        WriteFile(folder + QStringLiteral("info/itemlogo.htm"), QStringLiteral("<div><org_logo></div>"));
        WriteFile(folder + QStringLiteral("info/index.htm"), QStringLiteral("<title_text><oher_text>"));
        // The documents the tree names, about 3 KB each; one in ten mentions "арматура".
        const QString filler =
            QStringLiteral("Требования к бетонным и железобетонным конструкциям. ").repeated(50);
        // With d from 1 to 2,000, d % 10 == 0 holds for 10, 20, …, 2000, that is 200 documents
        // carrying the word.
        for (int d = 1; d <= 2000; ++d)
            WriteFile(folder + QStringLiteral("info/doc/p%1.htm").arg(d),
                      QStringLiteral("<html><title>СНиП %1</title><body>").arg(d) + filler +
                          (d % 10 == 0 ? QStringLiteral("арматура") : QString()) +
                          QStringLiteral("</body></html>"));
        // folder and db go into ctx before PageDisplay is built from pane and ctx, and only then
        // is the display stored in ctx.
        ctx.programFolder = folder;
        ctx.db = &db;
        display = std::make_unique<PageDisplay>(pane, ctx);
        ctx.display = display.get();
    }

    // dir is declared first, so the temporary folder exists before folder is taken from it and is
    // removed last, after db, pane, ctx and display are destroyed in reverse order.
    QTemporaryDir dir;
    QString folder;
    Connection db;
    LastPagePane pane;
    AppContext ctx;
    std::unique_ptr<PageDisplay> display;
};

World& TheWorld() {
    // A function-local static is built by the first benchmark that calls it and then kept for the
    // whole process, so later benchmarks see the same files and database.
    static World world;
    return world;
}

struct Trees {
    Trees() {
        for (auto& t : trees)
            t = std::make_unique<QTreeWidget>();
        // The array names trees[0] to trees[4]; the four QWidget pointers are value-initialised to
        // null.
        catalogue = std::make_unique<CatalogueTrees>(
            std::array<QTreeWidget*, kTreeCount>{trees[0].get(), trees[1].get(), trees[2].get(),
                                                 trees[3].get(), trees[4].get()},
            std::array<QWidget*, 4>{});
    }
    // trees is declared before catalogue, so catalogue is destroyed first, while the widgets it
    // points to still exist.
    std::unique_ptr<QTreeWidget> trees[kTreeCount];
    std::unique_ptr<CatalogueTrees> catalogue;
};

void BM_LoadCatalogueTree(benchmark::State& state) {
    World& w = TheWorld();
    Trees t;
    for (auto _ : state) {
        // Each iteration takes a fresh query and loads the whole tree again.
        auto q = DBCrate(w.db);
        t.catalogue->Lodi(*q, 0);
    }
    // The count comes from tree 0 after the last load.
    state.counters["nodes"] = static_cast<double>(NodesInDisplayOrder(t.trees[0].get()).size());
}
BENCHMARK(BM_LoadCatalogueTree)->Unit(benchmark::kMillisecond);

void BM_SectionListOf1000(benchmark::State& state) {
    World& w = TheWorld();
    Trees t;
    {
        auto q = DBCrate(w.db);
        // The tree is loaded once, outside the timed loop.
        t.catalogue->Lodi(*q, 0);
    }
    // The lambda captures t by reference, so t must outlive pages; it is declared first.
    OrgPages pages(w.ctx, [&] { return t.catalogue->CatalogueNodes(); });
    for (auto _ : state)
        pages.ShowSectionList(QStringLiteral("101"), QStringLiteral("1"));
    state.counters["chars"] = static_cast<double>(w.pane.last.size());
}
BENCHMARK(BM_SectionListOf1000)->Unit(benchmark::kMillisecond);

void BM_SearchKind(benchmark::State& state) {
    World& w = TheWorld();
    Trees t;
    {
        auto q = DBCrate(w.db);
        t.catalogue->Lodi(*q, -1);
    }
    CatalogueSearch search(
        w.ctx, [&] { return t.catalogue->CatalogueNodes(); }, [] {});
    // Only the last digit picks the kind: for argument 11, 11 % 10 = 1, and because the second
    // test in the choice below matches 11 first, kind 1 runs with "шпунт".
    const int kind = static_cast<int>(state.range(0)) % 10;
    // Kind 0: "фирма 12" names 1,111 organisations; kind 1: "профнастил" is in the goods of 16,667;
    // kind 2: "арматура" is in 200 of the 2,000 documents, all in one folder that 2,000 rows point into.
    // Kind 1 again (argument 11): "шпунт" in the goods of 100 organisations.
    const QString text = kind == 0              ? QStringLiteral("Фирма 12")
                         : state.range(0) == 11 ? QStringLiteral("шпунт")
                         : kind == 1            ? QStringLiteral("профнастил")
                                                : QStringLiteral("арматура");
    for (auto _ : state)
        search.sSpeedButton1Click(text, kind);
    // pane.last holds the page that the last search wrote.
    state.counters["chars"] = static_cast<double>(w.pane.last.size());
}
BENCHMARK(BM_SearchKind)->Arg(0)->Arg(1)->Arg(11)->Arg(2)->Unit(benchmark::kMillisecond);

// The entries of the goods search's 16,667 organisations (kind 1 above) from one result: the template
// parsed once and filled in one pass, with the column-by-column fill of the same rows timed beside it
// (naive_over_measured: how many times slower that is).
void BM_EntriesOfGoodsSearch(benchmark::State& state) {
    World& w = TheWorld();
    auto q = DBCrate(w.db);
    q->Add(QStringLiteral(
        "select rowid as velomar_rowid, * from organizations where cd = 'y' and comment_org "
        "like '%профнастил%' order by baner_org desc, page_name_org desc, short_name_org asc;"));
    // The result is opened once; each run walks it again from First.
    q->Open();
    const QString item = LoadTextFile(w.folder + QStringLiteral("info/item.htm"));
    const QString logo = LoadTextFile(w.folder + QStringLiteral("info/itemlogo.htm"));
    bench::Comparison naive;
    qsizetype chars = 0;
    for (auto _ : state) {
        naive.Measured([&] {
            // The template is built inside the measured lambda, so its parsing is timed on every
            // run.
            const org::EntryTemplate entry(item, *q, 1);
            QString page;
            for (q->First(); !q->Eof(); q->Next())
                page += org::Entry(*q, entry, logo, w.folder, org::EntryStat::None);
            // chars is taken from the measured path only.
            chars = page.size();
        });
        naive.Other(state, [&] {
            QString page;
            for (q->First(); !q->Eof(); q->Next())
                page += org::Entry(*q, item, logo, w.folder, org::EntryStat::None, 1);
            benchmark::DoNotOptimize(page.size());
        });
    }
    state.counters["entries"] = q->RecordCount();
    state.counters["chars"] = static_cast<double>(chars);
    naive.Report(state, "naive", true);
}
BENCHMARK(BM_EntriesOfGoodsSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The platform must be set before RunWithApp creates the QApplication, so that the tree
    // widgets can be made without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::RunWithApp<QApplication>(argc, argv);
}
