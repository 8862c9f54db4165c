// Administrator mode on a synthetic database: the save of a 10,000-node catalogue tree (50 localities of
// 199 sections) with the four other trees, the relinking of 100,000 organisations, the counters.
#include "catalogue/uAdminCounters.h"
#include "catalogue/uCatalogueTrees.h"
#include "catalogue/uEditPrompts.h"
#include "catalogue/uReLinkRazd.h"
#include "catalogue/uTreeEditor.h"
#include "database/uDatabase.h"

#include "Synthetic.h"

#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

class NoPrompts : public EditPrompts {
public:
    // Every yes or no question is answered no, and messages are dropped, so the editor never waits
    // on a window.
    bool InformationYesNo(const QString&) override { return false; }
    void ShowMessage(const QString&) override {}
};

class World {
public:
    World() {
        SyntheticSizes sizes;
        sizes.orgs = 100000;
        sizes.localities = 50;
        // 50 localities with 199 sections each give 50 × (1 + 199) = 10,000 nodes in the catalogue
        // tree.
        sizes.sections = 199;
        sizes.docs = 100;
        MakeSyntheticDb(dir.filePath(QStringLiteral("arch.db")), sizes);
        db.SetDatabase(dir.filePath(QStringLiteral("arch.db")));
        for (auto& t : trees)
            t = std::make_unique<QTreeWidget>();
        catalogue = std::make_unique<CatalogueTrees>(
            std::array<QTreeWidget*, kTreeCount>{trees[0].get(), trees[1].get(), trees[2].get(),
                                                 trees[3].get(), trees[4].get()},
            std::array<QWidget*, 4>{});
        auto q = DBCrate(db);
        catalogue->Lodi(*q, -1);
        // TreeEditor is given catalogue, db and prompts, which are all declared before editor and
        // so outlive it.
        editor = std::make_unique<TreeEditor>(*catalogue, db, prompts);
    }

    QTemporaryDir dir;
    Connection db;
    std::unique_ptr<QTreeWidget> trees[kTreeCount];
    std::unique_ptr<CatalogueTrees> catalogue;
    NoPrompts prompts;
    std::unique_ptr<TreeEditor> editor;
};

World& TheWorld() {
    // One world serves all three benchmarks, so the relinking and the counters run on the database
    // as SaveTrees left it.
    static World world;
    return world;
}

void BM_SaveTrees10000(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state)
        w.editor->SaveTrees();
    // The node count is taken after the last save.
    state.counters["nodes"] = static_cast<double>(SavedNodes(w.trees[0].get()).size());
}
BENCHMARK(BM_SaveTrees10000)->Unit(benchmark::kMillisecond);

void BM_ReLinkRazd100000(benchmark::State& state) {
    World& w = TheWorld();
    int links = 0;
    for (auto _ : state)
        links = RebuildSectionLinks(w.db);
    state.counters["links"] = links;
}
BENCHMARK(BM_ReLinkRazd100000)->Unit(benchmark::kMillisecond);

// A tick after a change (one organisation hidden or shown between ticks, not timed), and a tick with
// nothing changed.
void BM_CountersTick(benchmark::State& state) {
    World& w = TheWorld();
    AdminCounters counters;
    counters.bAdminINFOkeyt = true;
    const bool changed = state.range(0) != 0;
    auto q = DBCrate(w.db);
    int i = 0;
    for (auto _ : state) {
        // Argument 1 changes a row between ticks with timing paused; argument 0 ticks with nothing
        // changed.
        if (changed) {
            state.PauseTiming();
            q->Clear();
            q->Add(QStringLiteral("UPDATE organizations SET cd = ? WHERE id_org = 1;"));
            // ++i % 2 alternates: i = 1 writes 'n' and i = 2 writes 'y', so organisation 1 is
            // hidden and shown in turn.
            q->ExecSQL({++i % 2 ? QStringLiteral("n") : QStringLiteral("y")});
            state.ResumeTiming();
        }
        // DoNotOptimize keeps the tick's result from being dropped.
        benchmark::DoNotOptimize(counters.TimerINOadminTimer(w.db));
    }
}
BENCHMARK(BM_CountersTick)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
