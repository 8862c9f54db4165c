// An update from a file against the same edition from the site. 100,000 organisations published signed
// with the sample keys for nginx on loopback, and written as a bundle by velomar-site; the update window
// takes feed 1 whole (the administrator's "-1") and commits it, from nginx (argument 0) and from the
// bundle (argument 1): the bundle's texts verified, every member staged and checked, then the import.
// Goal: the bundle no slower than nginx (ratio <= 1.0).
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
    // Stdout and stderr are merged, so a failure message carries whatever the tool printed on
    // either.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VELOMAR_SITE_EXE),
            QStringList{QStringLiteral("publish"), QStringLiteral("--root"), root, QStringLiteral("--out"),
                        www, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)} +
                more);
    // Success needs all three: finished within 600000 ms (ten minutes), a normal exit and exit
    // code 0. A timeout or crash counts as failure and returns the merged output after "publish:
    // ".
    const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return ok ? std::string() : "publish: " + p.readAll().toStdString();
}

// One published copy of the site: its output folder, the port it listens on, and the nginx serving
// that folder. nginx stays null when publishing fails.
struct Served {
    QTemporaryDir www;
    // The port is chosen when Served is built, before publishing, because Publish passes it as
    // --listen.
    int port = NginxProcess::FreePort();
    std::unique_ptr<NginxProcess> nginx;
};

// Builds the publisher's site and the local catalogue once, publishes the site signed, serves it,
// and writes the bundle from the served folder. Any failure leaves its text in error, which the
// benchmark checks before touching nginx or the bundle.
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
        // The local catalogue uses default sizes; each iteration imports into a fresh copy of it.
        MakeSyntheticDb(local.filePath(QStringLiteral("arch.db")), SyntheticSizes{});
        // On a failed publish or nginx start, error is already set and the key copy and bundle are
        // skipped.
        if (!Serve(signedEdition,
                   {QStringLiteral("--key"), SampleKeys() + QStringLiteral("sample-edition.key")}))
            return;
        // The key list and its signature sit in the served folder, so the bundle made from that
        // folder contains them too.
        for (const char* name : {"keys.txt", "keys.txt.minisig"})
            QFile::copy(SampleKeys() + QLatin1String(name), signedEdition.www.filePath(QLatin1String(name)));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VELOMAR_SITE_EXE),
                {QStringLiteral("bundle"), QStringLiteral("--out"), signedEdition.www.path(),
                 QStringLiteral("--bundle"), bundle});
        // A timeout or nonzero exit puts the merged output, after "bundle: ", into error.
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            error = "bundle: " + p.readAll().toStdString();
    }
    // Publishes into served.www, then starts nginx on the same port, including the velomar.conf
    // that publishing wrote there. Returns false with error set if either step fails.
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
    Served signedEdition;
    QString bundle = site.filePath(QStringLiteral("edition.velomar"));
    std::string error;
};

World& TheWorld() {
    // Built on the first call and shared by both arguments, so publishing and bundling happen once
    // per process.
    static World world;
    return world;
}

void BM_Feed1_100k(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    // Argument 1 takes the update from the bundle file; argument 0 takes it from nginx.
    const bool fromFile = state.range(0) != 0;
    // The nginx address is the feeds and files base in both runs.
    const QString base = QString::fromStdString(w.signedEdition.nginx->Address());
    int rows = 0;
    bool verified = true;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        // Copied afresh each iteration, so every run imports into the same starting catalogue.
        QFile::copy(w.local.filePath(QStringLiteral("arch.db")), folder + QStringLiteral("arch.db"));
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
        // Both runs trust the sample root and require a signature.
        options.trust.roots = EditionTrust::FromFiles({SampleKeys() + QStringLiteral("sample-root.pub")}, {});
        options.trust.requireSignature = true;
        auto window = std::make_unique<TfUpdate>(context, getters, options, [] {});
        // Only box 1 stays checked, so feed 1 alone is fetched.
        for (int n = 1; n <= 4; ++n)
            window->sCheckBox(n)->setChecked(n == 1);
        QEventLoop loop;
        QObject::connect(&window->Run(), &UpdateRun::RunEnded, &loop, &QEventLoop::quit);
        // A run that never ends is cut off after 300000 ms; the row check below then fails it.
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        state.ResumeTiming();

        // The timed span runs from the start call to RunEnded.
        if (fromFile)
            window->StartFromFile(w.bundle);
        else
            window->bStart()->click();
        loop.exec();

        state.PauseTiming();
        auto q = DBCrate(db);
        q->Add(QStringLiteral("select count(*) from organizations"));
        q->Open();
        rows = q->Field(0).toInt();
        // Any iteration that does not report edition 1 clears verified for the whole benchmark.
        if (window->Run().Edition().Edition() != 1)
            verified = false;
        // The window is destroyed while timing is paused, so its teardown is not counted.
        window.reset();
        state.ResumeTiming();
    }
    // rows holds the last iteration's count; fewer than 1000 rows fails the benchmark.
    if (rows < 1000 || !verified)
        state.SkipWithError("feed 1 was not committed (or not from the verified edition)");
    state.counters["organisations"] = rows;
    state.counters["bundle_MB"] = static_cast<double>(QFileInfo(w.bundle).size()) / 1e6;
}
// Five wall-clock iterations each, nginx (0) then bundle (1).
BENCHMARK(BM_Feed1_100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // QApplication rather than QCoreApplication, because the update window uses check boxes and
    // push buttons.
    return bench::RunWithApp<QApplication>(argc, argv);
}
