// The suggestions while typing on a synthetic catalogue of 100,000 organisations, 50 localities with 300
// sections each (their names made of words a catalogue holds) and 10,000 document titles: the index's build
// time and size, and the time of one keystroke's question for inputs of 2 to 8 letters (median and p99),
// typed correctly and with one letter off. Goals: p99 under 15 ms per keystroke, the build under 2 s.
#include "BenchMain.h"
#include "catalogue/uSuggestIndex.h"
#include "catalogue/uWordForms.h"
#include "database/uCodecs.h"
#include "database/uDatabase.h"

#include "Synthetic.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>

namespace {

class World {
public:
    World() {
        SyntheticSizes sizes;
        sizes.orgs = 100000;
        sizes.localities = 50;
        sizes.sections = 300;
        sizes.docs = 10000;
        MakeSyntheticDb(db(), sizes);
        Connection c;
        c.SetDatabase(db());
        // Names of the kind a catalogue holds: two or three of these words and the number (the synthetic
        // names are all "Фирма N", which no one types).
        const QStringList pool =
            QStringLiteral(
                "Строительный Кирпичный Бетонный Кровельный Оконный Металлический Деревянный Сибирский "
                "Новосибирский "
                "Инженерный Отделочный Фасадный Монтажный Торговый Производственный Промышленный Технический "
                "Электрический Сантехнический Керамический Гидроизоляционный Теплоизоляционный Лакокрасочный "
                "завод комбинат центр дом склад двор мастер сервис холдинг альянс стройка база мир система "
                "профиль кровля окна двери плитка бетон кирпич металл лес брус фасад газобетон утеплитель "
                "гипсокартон ламинат паркет сайдинг черепица арматура щебень песок цемент")
                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        {
            std::mt19937 rng(7);
            Transaction t(c);
            Statement rename(c, "UPDATE organizations SET name_org = ?, short_name_org = ? WHERE id_org = ?");
            for (int id = 1; id <= sizes.orgs; ++id) {
                QStringList parts;
                for (int k = 0; k < 2 + static_cast<int>(rng() % 2); ++k)
                    parts << pool[static_cast<qsizetype>(rng() % static_cast<unsigned>(pool.size()))];
                const QString name = QStringLiteral("ООО «") + parts.join(QLatin1Char(' ')) +
                                     QLatin1Char(' ') + QString::number(id) + QStringLiteral("»");
                rename.Bind(name).Bind(parts.join(QLatin1Char(' '))).Bind(static_cast<qint64>(id));
                rename.Run();
            }
            t.Commit();
        }
        // The trees' captions as the suggestions take them (their shape does not matter here).
        for (const auto& [table, group] : {std::pair{"tvCatalogORG", suggest::Group::Section},
                                           std::pair{"tvNormativDOC", suggest::Group::Document},
                                           std::pair{"tvINFO", suggest::Group::Article}}) {
            Statement s(
                c,
                QStringLiteral("SELECT Name, stat, tag FROM %1 WHERE Kode >= 0").arg(QLatin1String(table)));
            while (s.Step())
                trees.push_back({group, hextostr(s.Text(0)), QString(), s.Text(1) + s.Text(2)});
        }
        Statement names(c, "SELECT name_org FROM organizations ORDER BY random() LIMIT 200");
        while (names.Step())
            for (const QString& word : WordForms::Words(names.Text(0)))
                if (word.size() >= 8 && !word.front().isDigit())
                    words << word;
    }
    QString db() const { return dir.filePath(QStringLiteral("arch.db")); }
    QString index() const { return dir.filePath(QStringLiteral("suggest.db")); }
    QTemporaryDir dir;
    std::vector<suggest::Entry> trees;
    QStringList words; // of organisations' names, 8 letters or more
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_SuggestBuild(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state)
        suggest::SuggestIndex::Build(w.index(), w.db(), w.trees, std::atomic<bool>(false));
    state.counters["index_MB"] = static_cast<double>(QFileInfo(w.index()).size()) / 1e6;
    state.counters["tree_entries"] = static_cast<double>(w.trees.size());
}
BENCHMARK(BM_SuggestBuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One keystroke: the question for each input of 2 to 8 letters of the sample words (argument 1: with the
// second letter changed, so that nothing matches and the typo path runs).
void BM_SuggestKeystroke(benchmark::State& state) {
    World& w = TheWorld();
    if (!QFileInfo::exists(w.index()))
        suggest::SuggestIndex::Build(w.index(), w.db(), w.trees, std::atomic<bool>(false));
    suggest::SuggestIndex index(w.index());
    const bool typos = state.range(0) != 0;
    std::vector<double> ms;
    std::size_t found = 0;
    for (auto _ : state) {
        for (const QString& word : w.words) {
            for (int letters = 2; letters <= 8; ++letters) {
                QString typed = word.left(letters);
                if (typos && letters >= 4)
                    typed[1] = typed[1] == QChar(0x0449) ? QChar(0x044A) : QChar(0x0449); // "щ" or "ъ"
                const auto start = std::chrono::steady_clock::now();
                const suggest::Answer answer = index.Ask(typed, false);
                ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count());
                found += answer.items.empty() ? 0 : 1;
            }
        }
    }
    if (ms.empty()) {
        state.SkipWithError("no sample words");
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["keystrokes"] = static_cast<double>(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
    state.counters["answered"] = static_cast<double>(found) / static_cast<double>(ms.size());
}
BENCHMARK(BM_SuggestKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithApp<QCoreApplication>(argc, argv);
}
