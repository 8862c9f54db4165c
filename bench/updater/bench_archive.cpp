// Unpacking an article archive of many small members (20,000 and 100,000, in 100 folders) with the
// system's 7-Zip into info/: from Unpack to the end told, with the longest pause of the event loop of the
// thread that owns the unpacker (the window's) meanwhile. Goals for 100,000 members: the event loop never
// kept away 100 ms or more, the whole unpacking under 10 s; the time grows in line with the members
// (per_member_us alike for both sizes). Beside it, in the same run, the archiver alone extracting the same
// archive (archiver_s, the mean of a run before and one after, and measured_over_archiver): the floor that
// the disk and 7-Zip set.
//
// And the check of the members' paths against the links of the archive on 20,000 members, beside the
// naive check that looks at every other member for each one (naive_over_measured).
#include "BenchMain.h"
#include "Laps.h"
#include "PauseWatch.h"
#include "support/TarWriter.h"

#include "updater/uArchive.h"
#include "updater/uArchiver.h"
#include "updater/uRawTree.h"
#include "util/uPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

QByteArray ManyMembers(int count) {
    TarWriter tar;
    for (int i = 0; i < count; ++i)
        tar.File(QStringLiteral("stati/d%1/a%2.htm").arg(i % 100, 3, 10, QLatin1Char('0')).arg(i).toUtf8(),
                 "<p>" + QByteArray::number(i) + "</p>");
    return tar.Bytes();
}

// Seconds the archiver alone takes to extract archive into a fresh folder beside it.
double ArchiverAlone(const QString& archive) {
    const QString out = QFileInfo(archive).absolutePath() + QStringLiteral("/alone");
    QElapsedTimer clock;
    clock.start();
    QProcess archiver;
    archiver.start(FindArchiver({}).path,
                   {QStringLiteral("x"), QStringLiteral("-y"), archive, QStringLiteral("-o") + out});
    archiver.waitForFinished(600000);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000;
    RemoveTree(out);
    ::sync(); // the removal written out before anything else is timed
    return archiver.exitCode() == 0 ? seconds : -1;
}

void BM_Unpack_ManyMembers(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const QByteArray archive = ManyMembers(members);
    double longestPauseMs = 0, seconds = 0, alone = 0;
    bool ok = false;
    int landed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        QDir().mkpath(folder + QStringLiteral("info"));
        const QString path = folder + QStringLiteral("info/many.tar");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size()) {
            state.SkipWithError("the archive could not be written");
            return;
        }
        file.close();
        ::sync();
        alone = ArchiverAlone(path);
        ArchiveUnpacker::Options options;
        options.programFolder = folder;
        ArchiveUnpacker unpacker(
            options, [](const QString&) {}, [](const QString&) {});
        QEventLoop loop;
        QObject::connect(&unpacker, &ArchiveUnpacker::Unpacked, &loop, [&](const QString&, bool result) {
            ok = result;
            loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        PauseWatch watch;
        QElapsedTimer clock;
        state.ResumeTiming();

        watch.Start();
        clock.start();
        unpacker.Unpack(path);
        loop.exec();

        state.PauseTiming();
        seconds = static_cast<double>(clock.elapsed()) / 1000;
        watch.Stop();
        longestPauseMs = std::max(longestPauseMs, watch.LongestMs());
        landed = 0;
        for (QDirIterator it(folder + QStringLiteral("info/stati"), QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++landed;
        RemoveTree(folder + QStringLiteral("info/stati"));
        ::sync();
        alone = (alone + ArchiverAlone(path)) / 2;
        state.ResumeTiming();
    }
    if (!ok || landed != members)
        state.SkipWithError("the archive did not land whole");
    state.counters["members"] = members;
    state.counters["unpack_s"] = seconds;
    state.counters["per_member_us"] = seconds * 1e6 / members;
    state.counters["longest_event_loop_pause_ms"] = longestPauseMs;
    state.counters["archiver_s"] = alone;
    state.counters["measured_over_archiver"] = alone > 0 ? seconds / alone : 0;
}
BENCHMARK(BM_Unpack_ManyMembers)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// What the check looked like before: each member against every other one.
std::vector<bool> NaiveRefused(const std::vector<ArchiveMember>& all) {
    std::vector<bool> refused;
    refused.reserve(all.size());
    for (const ArchiveMember& member : all) {
        bool out = member.link || !SafeRelativeName(member.path);
        const QString path = Slashes(member.path);
        for (const ArchiveMember& other : all)
            if (!out && other.link && path.startsWith(Slashes(other.path) + QLatin1Char('/')))
                out = true;
        refused.push_back(out);
    }
    return refused;
}

void BM_MemberCheck(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<ArchiveMember> members;
    for (int i = 0; i < count; ++i)
        members.push_back({QStringLiteral("stati/d%1/a%2.htm").arg(i % 100).arg(i), false, false, 10});
    members.push_back({QStringLiteral("stati/link"), false, true, 0});
    bench::Comparison naive(1);
    size_t refused = 0;
    for (auto _ : state) {
        naive.Measured([&] {
            const std::vector<bool> flags = RefusedMembers(members);
            refused = static_cast<size_t>(std::count(flags.begin(), flags.end(), true));
        });
        naive.Other(state, [&] { benchmark::DoNotOptimize(NaiveRefused(members)); });
    }
    if (refused != 1)
        state.SkipWithError("the link was not the one member refused");
    naive.Report(state, "naive", true);
}
BENCHMARK(BM_MemberCheck)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_EventLoopIdle_3s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithApp<QCoreApplication>(argc, argv);
}
