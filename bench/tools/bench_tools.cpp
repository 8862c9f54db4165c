// The CSV export of 100,000 organisations with every column, and the SQL console printing 100,000 rows
// of 5 columns (core and window) and a result of a million rows (window), on a synthetic database.
#include "BenchMain.h"
#include "database/uDatabase.h"
#include "tools/uCsvExport.h"
#include "tools/uSQL.h"
#include "tools/uSqlConsole.h"
#include "tools/uToolPrompts.h"

#include "Synthetic.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

class SilentPrompts : public ToolPrompts {
public:
    void ShowMessage(const QString&) override {}
    void ShowError(const QString& text) override { errors << text; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return fileName; }
    TransactionChoice AskOpenTransaction(const QString&) override { return TransactionChoice::Rollback; }
    QString fileName;
    QStringList errors;
};

// The program folder, made once for the whole run.
class World {
public:
    World() {
        folder = dir.path() + QLatin1Char('/');
        SyntheticSizes sizes;
        sizes.orgs = 100000;
        sizes.localities = 50;
        sizes.sections = 300;
        MakeSyntheticDb(Database(), sizes);
        db.SetDatabase(Database());
    }
    QString Database() const { return folder + QStringLiteral("arch.db"); }

    QTemporaryDir dir;
    QString folder;
    Connection db;
};

World& TheWorld() {
    static World world;
    return world;
}

const QString kFiveColumns =
    QStringLiteral("select id_org, name_org, short_name_org, addr_org, phone_org from organizations");

// "Создать" with every box checked in administrator mode: lines, Windows-1251 text, file.
void BM_CsvExport100kAllColumns(benchmark::State& state) {
    World& w = TheWorld();
    SilentPrompts prompts;
    prompts.fileName = w.folder + QStringLiteral("all.csv");
    const CsvExport csv(w.db, true);
    const CsvChoice all = CsvChoice().set();
    for (auto _ : state)
        csv.Export(all, prompts);
    if (!prompts.errors.isEmpty())
        state.SkipWithError(prompts.errors.first().toStdString().c_str());
    state.counters["lines"] = static_cast<double>(csv.BuildLines(all).size());
}
BENCHMARK(BM_CsvExport100kAllColumns)->Unit(benchmark::kMillisecond);

// The console's run and the printed text, without the window.
void BM_SqlRun100kRows5Columns(benchmark::State& state) {
    SqlConsole console;
    console.Open(TheWorld().Database());
    qint64 rows = 0;
    for (auto _ : state)
        rows = console.Run(kFiveColumns).rows;
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SqlRun100kRows5Columns)->Unit(benchmark::kMillisecond);

// "exec" in the window: the run on the worker and the text put into Memo2.
void RunInWindow(benchmark::State& state, const QString& text) {
    TfSQL window(TheWorld().Database());
    SilentPrompts prompts;
    window.SetPrompts(&prompts);
    window.show();
    window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(text);
    auto* exec = window.findChild<QPushButton*>(QStringLiteral("sBitBtn1"));
    bool ended = false;
    QObject::connect(&window, &TfSQL::RunFinished, [&] { ended = true; });
    // The longest the window stays away from its event loop: one turn of the loop while the run and the
    // printing are under way.
    qint64 longestTurnMs = 0;
    for (auto _ : state) {
        ended = false;
        exec->click();
        QDeadlineTimer deadline(60000);
        QElapsedTimer turn;
        while (!ended && !deadline.hasExpired()) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestTurnMs = qMax(longestTurnMs, turn.elapsed());
        }
    }
    state.counters["longest_turn_ms"] = static_cast<double>(longestTurnMs);
    if (!prompts.errors.isEmpty())
        state.SkipWithError(prompts.errors.first().toStdString().c_str());
    state.counters["rows"] = static_cast<double>(window.LastResult().rows);
    state.counters["printed"] = static_cast<double>(window.LastResult().shown);
}

void BM_SqlExecWindow100kRows5Columns(benchmark::State& state) {
    RunInWindow(state, kFiveColumns);
}
BENCHMARK(BM_SqlExecWindow100kRows5Columns)->Unit(benchmark::kMillisecond);

void BM_SqlExecWindow1MRows5Columns(benchmark::State& state) {
    RunInWindow(state,
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                               "1000000) SELECT i, i * 2, 'строка ' || i, i % 7, NULL FROM n"));
}
BENCHMARK(BM_SqlExecWindow1MRows5Columns)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::RunWithApp<QApplication>(argc, argv);
}
