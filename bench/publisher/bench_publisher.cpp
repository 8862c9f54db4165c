// The publisher's site on a synthetic database of 100,000 organisations: feed 1 (every organisation)
// answered over loopback HTTP, from the request to the last byte of the body. Goal: under 2 s.
#include "BenchMain.h"
#include "Feeds.h"
#include "SiteServer.h"
#include "Synthetic.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <memory>

namespace {

class World {
public:
    World() {
        SyntheticSizes sizes;
        sizes.orgs = 100000;
        sizes.localities = 50;
        sizes.sections = 300;
        MakeSyntheticDb(dir.filePath(QStringLiteral("arch.db")), sizes);
        publisher::SiteOptions options;
        options.root = dir.path();
        site = std::make_unique<publisher::SiteServer>(options);
        const std::string address = site->Start();
        port = std::stoi(address.substr(address.rfind(':') + 1));
    }
    QTemporaryDir dir;
    std::unique_ptr<publisher::SiteServer> site;
    int port = 0;
};

World& TheWorld() {
    static World world;
    return world;
}

// GET /getupdate.php?dateupd=-1 over HTTP/1.0, as the catalogue asks for it.
void BM_Feed1_100k_Http(benchmark::State& state) {
    World& w = TheWorld();
    httplib::Client client("127.0.0.1", w.port);
    client.set_keep_alive(false);
    client.set_read_timeout(60, 0);
    size_t bytes = 0;
    for (auto _ : state) {
        const auto res = client.Get("/getupdate.php?dateupd=-1", {{"User-Agent", "Agent"}});
        if (!res || res->status != 200) {
            state.SkipWithError("feed 1 failed");
            break;
        }
        bytes = res->body.size();
        benchmark::DoNotOptimize(res->body.data());
    }
    state.counters["body_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
// Real time is the goal's measure; the CPU column counts every thread of the process (the site's and the
// client's), which shows what the answer costs when other work shares the processors.
BENCHMARK(BM_Feed1_100k_Http)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The body alone, without HTTP: reading the database and writing Windows-1251 text.
void BM_Feed1_100k_Body(benchmark::State& state) {
    World& w = TheWorld();
    const publisher::FeedSource source(w.dir.filePath(QStringLiteral("arch.db")));
    for (auto _ : state)
        benchmark::DoNotOptimize(source.Body({publisher::Feed::Organizations, QStringLiteral("-1")}).size());
}
BENCHMARK(BM_Feed1_100k_Body)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithApp<QCoreApplication>(argc, argv);
}
