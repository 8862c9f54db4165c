// The price of checking a signed edition. 100,000 organisations published twice for nginx on loopback,
// once unsigned and once signed with the sample keys; the update window fetches feed 1 whole (the
// administrator's "-1") and commits it, first from the unsigned edition without any key (argument 0),
// then from the signed one with the sample root trusted and required (argument 1): the key list and
// the manifest fetched and verified, the body hashed as it streams and checked before the import.
// Goal: signed under 1.05x unsigned.
//
// An update from a file against the same signed edition from nginx: the edition written as a bundle by
// velomar-site and taken with "Из файла..." (BM_BundleFeed1_100k): the bundle's texts verified, every
// member staged and checked, then the same import. Goal: no slower than the signed run from nginx.
#include "BenchMain.h"
#include "Synthetic.h"
#include "support/NginxProcess.h"

#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "updater/uEditionTrust.h"
#include "updater/uHttpGet.h"
#include "updater/uUpdate.h"
#include "util/uLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QString SampleKeys() {
    return QStringLiteral(VELOMAR_SOURCE_DIR "/data/publisher/keys/");
}

// Empty, or what went wrong.
std::string Publish(const QString& root, const QString& www, int port, const QStringList& more) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VELOMAR_SITE_EXE),
            QStringList{QStringLiteral("publish"), QStringLiteral("--root"), root, QStringLiteral("--out"),
                        www, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)} +
                more);
    const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return ok ? std::string() : "publish: " + p.readAll().toStdString();
}

struct Served {
    QTemporaryDir www;
    int port = NginxProcess::FreePort();
    std::unique_ptr<NginxProcess> nginx;
};

class World {
public:
    World() {
        SyntheticSizes sizes;
        sizes.orgs = 100000;
        sizes.localities = 50;
        sizes.sections = 300;
        MakeSyntheticDb(site.filePath(QStringLiteral("arch.db")), sizes);
        {
            // The publisher's table of articles, empty: feed 3 has nothing to offer.
            Connection db;
            db.SetDatabase(site.filePath(QStringLiteral("arch.db")));
            auto q = DBCrate(db);
            q->Add(QStringLiteral(
                "CREATE TABLE tUpdStat (id INTEGER PRIMARY KEY, sname TEXT, spath TEXT, sfile TEXT)"));
            q->ExecSQL();
        }
        for (const char* folder : {"baners", "prices", "update"})
            QDir().mkpath(site.filePath(QLatin1String(folder)));
        MakeSyntheticDb(local.filePath(QStringLiteral("arch.db")), SyntheticSizes{});
        if (Serve(plain, {}))
            Serve(signedEdition,
                  {QStringLiteral("--key"), SampleKeys() + QStringLiteral("sample-edition.key")});
        for (const char* name : {"keys.txt", "keys.txt.minisig"})
            QFile::copy(SampleKeys() + QLatin1String(name), signedEdition.www.filePath(QLatin1String(name)));
        if (error.empty()) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral(VELOMAR_SITE_EXE),
                    {QStringLiteral("bundle"), QStringLiteral("--out"), signedEdition.www.path(),
                     QStringLiteral("--bundle"), bundle});
            if (!p.waitForFinished(600000) || p.exitCode() != 0)
                error = "bundle: " + p.readAll().toStdString();
        }
    }
    bool Serve(Served& served, const QStringList& more) {
        error = Publish(site.path(), served.www.path(), served.port, more);
        if (!error.empty())
            return false;
        served.nginx = std::make_unique<NginxProcess>(
            served.port, "include " + served.www.path().toStdString() + "/velomar.conf;");
        error = served.nginx->Ok() ? std::string() : served.nginx->Error();
        return error.empty();
    }
    QTemporaryDir site;
    QTemporaryDir local;
    Served plain;
    Served signedEdition;
    QString bundle = site.filePath(QStringLiteral("edition.velomar"));
    std::string error;
};

World& TheWorld() {
    static World world;
    return world;
}

// Feed 1 whole into a fresh copy of the local catalogue, each iteration: from `base`, or from `bundle`
// when it is given; signed: the sample root trusted and required.
void Feed1(benchmark::State& state, const QString& base, bool signedRun, const QString& bundle = {}) {
    int rows = 0;
    bool verified = true;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        QFile::copy(TheWorld().local.filePath(QStringLiteral("arch.db")), folder + QStringLiteral("arch.db"));
        Connection db;
        db.SetDatabase(folder + QStringLiteral("arch.db"));
        Log log(folder, false);
        AppContext context;
        context.programFolder = folder;
        context.adminMode = true; // "-1": the whole feed
        context.db = &db;
        context.log = &log;
        UpdateGetters getters;
        getters.Create();
        UpdateRun::Options options;
        options.feedsBase = base;
        options.filesBase = base;
        if (signedRun) {
            options.trust.roots =
                EditionTrust::FromFiles({SampleKeys() + QStringLiteral("sample-root.pub")}, {});
            options.trust.requireSignature = true;
        }
        auto window = std::make_unique<TfUpdate>(context, getters, options, [] {});
        for (int n = 1; n <= 4; ++n)
            window->sCheckBox(n)->setChecked(n == 1);
        QEventLoop loop;
        QObject::connect(&window->Run(), &UpdateRun::RunEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        state.ResumeTiming();

        if (bundle.isEmpty())
            window->bStart()->click();
        else
            window->StartFromFile(bundle);
        loop.exec();

        state.PauseTiming();
        auto q = DBCrate(db);
        q->Add(QStringLiteral("select count(*) from organizations"));
        q->Open();
        rows = q->Field(0).toInt();
        if (signedRun && window->Run().Edition().Edition() != 1)
            verified = false;
        window.reset();
        state.ResumeTiming();
    }
    if (rows < 1000 || !verified)
        state.SkipWithError("feed 1 was not committed (or not from the verified edition)");
    state.counters["organisations"] = rows;
}

void BM_SignedFeed1_100k(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    const bool signedRun = state.range(0) != 0;
    Feed1(state, QString::fromStdString((signedRun ? w.signedEdition : w.plain).nginx->Address()), signedRun);
}
BENCHMARK(BM_SignedFeed1_100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_BundleFeed1_100k(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    Feed1(state, QString::fromStdString(w.signedEdition.nginx->Address()), true, w.bundle);
    state.counters["bundle_MB"] = static_cast<double>(QFileInfo(w.bundle).size()) / 1e6;
}
BENCHMARK(BM_BundleFeed1_100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithApp<QApplication>(argc, argv);
}
