// The document search over a library of 10,000 documents of about 100 KB each (about 1 GB) in 200 folders,
// written under a temporary folder that is removed at the end: the search through a warm document index
// against reading every file, the first build of the index against reading the files alone, and a search
// after 10 files have changed.
#include "BenchMain.h"
#include "Laps.h"
#include "LastPagePane.h"
#include "Synthetic.h"

#include "catalogue/uSearch.h"
#include "database/uCodecs.h"
#include "database/uDatabase.h"
#include "documents/uDocumentIndex.h"
#include "documents/uDocumentText.h"
#include "documents/uFolderListing.h"
#include "pages/AppContext.h"
#include "pages/uPageDisplay.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int kFolders = 200;
constexpr int kPerFolder = 50;

// Words of Russian-looking text in Windows-1251: a vocabulary drawn with a Zipf-like skew, so that a few
// words are everywhere and most are rare, as in a real library.
class TextMaker {
public:
    TextMaker() : random_(26) {
        std::uniform_int_distribution<int> length(3, 12), letter(0, 31);
        for (int w = 0; w < 40000; ++w) {
            QByteArray word;
            for (int n = length(random_); n > 0; --n)
                word += char(0xE0 + letter(random_));
            vocabulary_.push_back(word);
        }
        // The skew: rank r drawn with weight 1/(r+1).
        std::vector<double> weights(vocabulary_.size());
        for (std::size_t r = 0; r < weights.size(); ++r)
            weights[r] = 1.0 / double(r + 1);
        std::discrete_distribution<int> zipf(weights.begin(), weights.end());
        for (int& slot : table_)
            slot = zipf(random_);
    }
    // A document of about bytes bytes, with extra words put in its text.
    QByteArray Document(int number, int bytes, const QList<QByteArray>& extra) {
        QByteArray doc = "<html><head><title>\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 " + QByteArray::number(number) +
                         "</title></head><body>\r\n";
        doc.reserve(bytes + 1024);
        int sentence = 0;
        while (doc.size() < bytes) {
            doc += "<p>";
            for (int w = 0; w < 80; ++w) {
                QByteArray word = vocabulary_[table_[random_() % table_.size()]];
                if (sentence++ % 12 == 0)
                    word[0] = char(uchar(word[0]) - 0x20); // a capital letter
                doc += word;
                doc += (w % 9 == 8) ? ", " : " ";
            }
            doc += "</p>\r\n";
        }
        for (const QByteArray& word : extra)
            doc += "<p>" + word + "</p>";
        doc += "</body></html>";
        return doc;
    }
    int Size() { return 20000 + int(random_() % 160000); }

private:
    std::mt19937 random_;
    std::vector<QByteArray> vocabulary_;
    std::array<int, 1 << 16> table_{};
};

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Runs the event loop until the index's build has ended.
void WaitForBuild(DocumentIndex& index) {
    QEventLoop loop;
    QObject::connect(&index, &DocumentIndex::BuildEnded, &loop, &QEventLoop::quit);
    if (index.Building())
        loop.exec();
}

void LoadAverage(benchmark::State& state) {
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_1min"] = load[0];
}

// The library, made once for the whole run, with a warm index.
class Library {
public:
    Library() {
        folder = dir.path() + QLatin1Char('/');
        SyntheticSizes sizes;
        sizes.orgs = 100;
        sizes.localities = 2;
        sizes.sections = 5;
        sizes.docs = 1;
        MakeSyntheticDb(folder + QStringLiteral("arch.db"), sizes);
        db.SetDatabase(folder + QStringLiteral("arch.db"));
        // One document tree row per folder; no organisation has an article folder.
        auto q = DBCrate(db);
        q->Add(QStringLiteral("DELETE FROM tvNormativDOC;"));
        q->Add(QStringLiteral("UPDATE organizations SET page_name_org = '';"));
        q->ExecSQL();
        // The frame of the pages shown: the page itself.
        WriteBytes(folder + QStringLiteral("info/index.htm"), "<title_text><oher_text>");
        TextMaker maker;
        for (int f = 0; f < kFolders; ++f) {
            const QString sub = QStringLiteral("info/lib/f%1/").arg(f);
            QDir().mkpath(folder + sub);
            q->Clear();
            q->Add(QStringLiteral(
                "INSERT INTO tvNormativDOC (Name, Imag, Kode, stat, v, tag) VALUES (?, 0, 0, ?, 1, "
                "?);"));
            q->ExecSQL({strtohex(QStringLiteral("Папка %1").arg(f)), f + 1,
                        strtohex(sub + QStringLiteral("d0.htm"))});
            for (int d = 0; d < kPerFolder; ++d) {
                const int number = f * kPerFolder + d;
                QList<QByteArray> extra;
                if (number % 1000 == 7)
                    extra << "\xF0\xE5\xE4\xEA\xEE\xF1\xF2\xFC"; // "редкость": 10 documents
                if (number % 10 == 3)
                    extra << "\xE4\xE5\xF1\xFF\xF2\xEE\xE5"; // "десятое": 1,000 documents
                const QByteArray doc = maker.Document(number, maker.Size(), extra);
                bytes += doc.size();
                WriteBytes(folder + sub + QStringLiteral("d%1.htm").arg(d), doc);
            }
        }
        ctx.programFolder = folder;
        ctx.db = &db;
        display = std::make_unique<PageDisplay>(pane, ctx);
        ctx.display = display.get();
        scan = std::make_unique<CatalogueSearch>(ctx, nullptr, [] {});
        indexed = std::make_unique<CatalogueSearch>(ctx, nullptr, [] {});
        index = std::make_unique<DocumentIndex>(folder + QStringLiteral("cache"), nullptr);
        indexed->SetIndex(index.get());
        indexed->StartIndex();
        WaitForBuild(*index);
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/velomar-library-XXXXXX")};
    QString folder;
    qint64 bytes = 0;
    Connection db;
    LastPagePane pane;
    AppContext ctx;
    std::unique_ptr<PageDisplay> display;
    std::unique_ptr<CatalogueSearch> scan;
    std::unique_ptr<CatalogueSearch> indexed;
    std::unique_ptr<DocumentIndex> index;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

const QString kWords[] = {QStringLiteral("редкость"), QStringLiteral("десятое"), QStringLiteral("ю")};

// Lists the "*.htm" files of every searched folder with their sizes and times: what any search that is
// always current has to do.
void ListLibrary(Library& lib) {
    for (const QString& folder : lib.indexed->IndexFolders())
        benchmark::DoNotOptimize(ListHtmFiles(folder).files.size());
}

// A search through the warm index, with the search that reads every file timed beside it (its first run
// only: it reads the whole library), and the listing alone as the floor. Argument: 0 a word in 10
// documents, 1 a word in 1,000, 2 a one-letter word (looked for in the index's runs).
void BM_DocumentSearch(benchmark::State& state) {
    Library& lib = TheLibrary();
    const QString text = kWords[state.range(0)];
    bench::Comparison scan(1);
    bench::Comparison listing(3);
    qsizetype rows = 0;
    for (auto _ : state) {
        const bench::Lap lap =
            scan.Measured([&] { lib.indexed->sSpeedButton1Click(text, CatalogueSearch::Documents); });
        listing.Record(lap);
        rows = lib.pane.Rows();
        scan.Other(state, [&] { lib.scan->sSpeedButton1Click(text, CatalogueSearch::Documents); });
        listing.Other(state, [&] { ListLibrary(lib); });
        if (lib.pane.Rows() != rows)
            state.SkipWithError("the index and the scan list different files");
    }
    state.counters["rows"] = double(rows);
    state.counters["library_MB"] = double(lib.bytes) / 1e6;
    scan.Report(state, "scan", true);
    listing.Report(state, "listing", false);
    LoadAverage(state);
}
BENCHMARK(BM_DocumentSearch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A search after 10 documents of different folders have changed: the 10 read and stored again first. The
// same search once more, with nothing changed, is timed beside it: update_ms is the difference, the time
// the 10 files took.
void BM_SearchAfterTenChanges(benchmark::State& state) {
    Library& lib = TheLibrary();
    int round = 0;
    double changed = 0, unchanged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int n = 0; n < 10; ++n) {
            const QString path =
                lib.folder + QStringLiteral("info/lib/f%1/d%2.htm").arg(n * 20).arg(round % kPerFolder);
            QFile f(path);
            f.open(QIODevice::Append);
            f.write("<p>\xEF\xF0\xE0\xE2\xEA\xE0</p>"); // "правка"
            f.setFileTime(QDateTime::currentDateTime().addSecs(round), QFileDevice::FileModificationTime);
        }
        state.ResumeTiming();
        changed +=
            bench::Time([&] { lib.indexed->sSpeedButton1Click(kWords[0], CatalogueSearch::Documents); }).cpu;
        state.PauseTiming();
        unchanged +=
            bench::Time([&] { lib.indexed->sSpeedButton1Click(kWords[0], CatalogueSearch::Documents); }).cpu;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["unchanged_ms"] = unchanged / n * 1e3;
    state.counters["update_ms"] = (changed - unchanged) / n * 1e3;
    state.counters["rows"] = double(lib.pane.Rows());
    LoadAverage(state);
}
BENCHMARK(BM_SearchAfterTenChanges)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first build of the index over the whole library (on the index's own thread; wall time), with the
// reading of the same files alone timed beside it: MB/s of both. Meanwhile a 10 ms timer on the window's
// thread measures the longest pause of its event loop (max_pause_ms, beside idle_max_pause_ms of the idle
// loop afterwards) and counts the progress reports.
void BM_FirstBuild(benchmark::State& state) {
    Library& lib = TheLibrary();
    const QString cache = lib.folder + QStringLiteral("firstbuild");
    double buildSeconds = 0, readSeconds = 0;
    qint64 indexBytes = 0, maxPause = 0, idlePause = 0, reports = 0;
    for (auto _ : state) {
        QDir(cache).removeRecursively();
        DocumentIndex index(cache, nullptr);
        QObject::connect(&index, &DocumentIndex::Progress, [&reports] { ++reports; });
        QTimer tick;
        QElapsedTimer sinceTick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { maxPause = std::max(maxPause, sinceTick.restart()); });
        QElapsedTimer build;
        build.start();
        index.Start(lib.indexed->IndexFolders());
        sinceTick.start();
        tick.start(10);
        WaitForBuild(index);
        tick.stop();
        buildSeconds += build.nsecsElapsed() * 1e-9;
        state.PauseTiming();
        // The same watch on the idle event loop for 3 s: the pauses the machine's load alone causes.
        std::swap(maxPause, idlePause);
        QEventLoop idle;
        QTimer::singleShot(3000, &idle, &QEventLoop::quit);
        sinceTick.start();
        tick.start(10);
        idle.exec();
        tick.stop();
        std::swap(maxPause, idlePause);
        indexBytes = 0;
        for (const char* suffix : {"", "-wal"})
            indexBytes += QFileInfo(index.Path() + QLatin1String(suffix)).size();
        QElapsedTimer read;
        read.start();
        qint64 total = 0;
        for (int f = 0; f < kFolders; ++f)
            for (int d = 0; d < kPerFolder; ++d) {
                QFile file(lib.folder + QStringLiteral("info/lib/f%1/d%2.htm").arg(f).arg(d));
                file.open(QIODevice::ReadOnly);
                total += file.readAll().size();
            }
        readSeconds += read.nsecsElapsed() * 1e-9;
        benchmark::DoNotOptimize(total);
        state.ResumeTiming();
    }
    QDir(cache).removeRecursively();
    const double mb = double(lib.bytes) / 1e6 * double(state.iterations());
    state.counters["build_MBps"] = mb / buildSeconds;
    state.counters["read_alone_MBps"] = mb / readSeconds;
    state.counters["read_over_build"] = buildSeconds / readSeconds;
    state.counters["index_MB"] = double(indexBytes) / 1e6;
    state.counters["max_pause_ms"] = double(maxPause);
    state.counters["idle_max_pause_ms"] = double(idlePause);
    state.counters["progress_reports"] = double(reports);
    state.counters["library_MB"] = double(lib.bytes) / 1e6;
    LoadAverage(state);
}
BENCHMARK(BM_FirstBuild)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::RunWithApp<QApplication>(argc, argv);
}
