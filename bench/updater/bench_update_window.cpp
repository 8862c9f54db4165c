// The update window fetching feed 1 of a site of 100,000 organisations (the published ones) on loopback:
// from "Старт" to the rows committed (the file downloads that follow are left out), with the window
// shown, with gzip (argument 1) and without (0). Goal: under 5 s, and with gzip no slower than 2 s
// beyond the network's own time. The counters say how the window kept up meanwhile: the longest pause of
// its event loop, how often the gauge was repainted, how long the site took to answer and how many
// bytes came over the wire.
//
// And a site whose answer never ends: the getter fails it at the size cap (512 MiB). Goals: the peak
// memory of the process stays under 300 MB and the event loop never pauses for 150 ms or more.
#include "BenchMain.h"
#include "PauseWatch.h"
#include "SiteServer.h"
#include "Synthetic.h"

#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "updater/uHttpGet.h"
#include "updater/uUpdate.h"
#include "util/uLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>

namespace {

class World {
public:
    World() {
        QDir().mkpath(site.path());
        SyntheticSizes sizes;
        sizes.orgs = 100000;
        sizes.localities = 50;
        sizes.sections = 300;
        MakeSyntheticDb(site.filePath(QStringLiteral("arch.db")), sizes);
        MakeSyntheticDb(local.filePath(QStringLiteral("arch.db")), SyntheticSizes{});
        publisher::SiteOptions options;
        options.root = site.path();
        server = std::make_unique<publisher::SiteServer>(options);
        address = QString::fromStdString(server->Start());
        // Feed 1 carries the published organisations only.
        Connection db;
        db.SetDatabase(site.filePath(QStringLiteral("arch.db")));
        auto q = DBCrate(db);
        q->Add(QStringLiteral("select count(*) from organizations where lower(cd) = 'y'"));
        q->Open();
        published = q->Field(0).toInt();
    }
    QTemporaryDir site;
    QTemporaryDir local;
    std::unique_ptr<publisher::SiteServer> server;
    QString address;
    int published = 0; // organisations feed 1 sends
};

World& TheWorld() {
    static World world;
    return world;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The peak resident memory of the process, in bytes, since the last ResetPeakMemory.
double PeakMemory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024;
    return 0;
}

void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// An answer that never ends, from a site on loopback (in this process), into a getter with the default
// limits. Run first, so that the peak memory is not that of the large databases of the others.
void BM_HttpGet_EndlessBody(benchmark::State& state) {
    QTemporaryDir root;
    QFile::copy(TheWorld().local.filePath(QStringLiteral("arch.db")),
                root.filePath(QStringLiteral("arch.db")));
    publisher::SiteOptions siteOptions;
    siteOptions.root = root.path();
    siteOptions.faults.mode = publisher::FaultMode::Endless;
    publisher::SiteServer server(siteOptions);
    const QString address = QString::fromStdString(server.Start());
    double longestPauseMs = 0, peak = 0, received = 0, before = 0;
    QString cause;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir temp;
        QNetworkAccessManager network;
        HttpGet get(network);
        get.SetTempFolder(temp.path());
        get.SetURL(address + QStringLiteral("/getupdate.php?tablenedv=ok"));
        QEventLoop loop;
        QObject::connect(&get, &HttpGet::Error, &loop, &QEventLoop::quit);
        QObject::connect(&get, &HttpGet::DoneString, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        PauseWatch watch;
        ResetPeakMemory();
        before = PeakMemory();
        state.ResumeTiming();

        watch.Start();
        get.GetString();
        loop.exec();

        state.PauseTiming();
        watch.Stop();
        longestPauseMs = std::max(longestPauseMs, watch.LongestMs());
        peak = std::max(peak, PeakMemory());
        received = static_cast<double>(get.WireBytes());
        cause = get.Failure().Cause();
        state.ResumeTiming();
    }
    if (!cause.contains(QStringLiteral("больше 512 МиБ")))
        state.SkipWithError("the endless answer did not end at the size cap");
    state.counters["received_MiB"] = received / (1024 * 1024);
    state.counters["peak_memory_MB"] = peak / 1e6;
    state.counters["memory_before_MB"] = before / 1e6;
    state.counters["longest_event_loop_pause_ms"] = longestPauseMs;
}
BENCHMARK(BM_HttpGet_EndlessBody)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_UpdateWindow_Feed1_100k(benchmark::State& state) {
    World& w = TheWorld();
    const bool gzip = state.range(0) != 0;
    double longestPauseMs = 0;
    int paints = 0;
    int rows = 0;
    double answerMs = 0;
    double wireBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        QFile::copy(w.local.filePath(QStringLiteral("arch.db")), folder + QStringLiteral("arch.db"));
        Connection db;
        db.SetDatabase(folder + QStringLiteral("arch.db"));
        Log log(folder, false);
        AppContext context;
        context.programFolder = folder;
        context.adminMode = true; // "-1": the site sends every organisation
        context.db = &db;
        context.log = &log;
        UpdateGetters getters;
        getters.Create();
        UpdateRun::Options options;
        options.feedsBase = w.address;
        options.filesBase = w.address;
        options.compression = gzip;
        auto window = std::make_unique<TfUpdate>(context, getters, options, [] {});
        for (int n = 1; n <= 4; ++n)
            window->sCheckBox(n)->setChecked(n == 1);
        PaintCounter counter;
        window->sGauge1()->installEventFilter(&counter);
        window->show();
        QCoreApplication::processEvents();

        PauseWatch watch;
        QElapsedTimer sinceStart;
        QObject::connect(getters.UpdGet(), &HttpGet::DoneString, [&] {
            answerMs += static_cast<double>(sinceStart.elapsed());
            wireBytes = static_cast<double>(getters.UpdGet()->WireBytes());
        });
        QEventLoop loop;
        QObject::connect(&window->Run(), &UpdateRun::RunEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        state.ResumeTiming();

        watch.Start();
        sinceStart.start();
        window->bStart()->click();
        loop.exec();

        state.PauseTiming();
        watch.Stop();
        longestPauseMs = std::max(longestPauseMs, watch.LongestMs());
        paints = counter.paints;
        auto q = DBCrate(db);
        q->Add(QStringLiteral("select count(*) from organizations"));
        q->Open();
        rows = q->Field(0).toInt();
        window.reset(); // the downloads the import asked for end here
        state.ResumeTiming();
    }
    if (w.published == 0 || rows != w.published)
        state.SkipWithError("the published organisations were not all committed");
    state.counters["organisations"] = rows;
    state.counters["published"] = w.published;
    state.counters["longest_event_loop_pause_ms"] = longestPauseMs;
    state.counters["gauge_repaints"] = paints;
    // Of the time above, from "Старт" to the whole body received (the rest is the import).
    state.counters["answer_ms"] = answerMs / static_cast<double>(state.iterations());
    state.counters["wire_bytes"] = wireBytes;
}
BENCHMARK(BM_UpdateWindow_Feed1_100k)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK(BM_EventLoopIdle_3s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithApp<QApplication>(argc, argv);
}
