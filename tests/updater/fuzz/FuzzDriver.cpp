// Runs the fuzz target without libFuzzer (compilers other than clang): every file of the folders
// given, then random changes of them, for a bounded number of rounds and seconds.
// Usage: fuzz_NAME [-rounds=N] [-seconds=S] folder...

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// The target is linked in from one of the fuzz target files, whose checks abort the process on a
// failed rule, so reaching the final message means no input failed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Run(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// One random change: a byte changed, inserted or deleted, a piece of another input spliced in, or a
// piece repeated.
std::string Mutate(std::string s, const std::vector<std::string>& pool, std::mt19937& rng) {
    const int kind = static_cast<int>(rng() % 5);
    // The position may equal s.size(), the end, which is valid for insertion; byte changes and
    // deletions wrap it with at % s.size(), so size 10 and at 10 touch byte 0.
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (kind) {
    case 0:
        if (!s.empty())
            s[at % s.size()] = static_cast<char>(rng());
        break;
    case 1:
        s.insert(at, 1, "<>/'\"= el\r\nitem"[rng() % 16]);
        break;
    case 2:
        if (!s.empty())
            s.erase(at % s.size(), 1 + rng() % 8);
        break;
    case 3: {
        const std::string& other = pool[rng() % pool.size()];
        if (!other.empty()) {
            const std::size_t from = rng() % other.size();
            s.insert(at, other.substr(from, 1 + rng() % 64));
        }
        break;
    }
    default:
        if (!s.empty()) {
            const std::size_t from = at % s.size();
            // The substr copy is made before insertion, so the repeated piece is the text as it
            // was.
            s.insert(at, s.substr(from, 1 + rng() % 32));
        }
    }
    // The 4096-byte cap keeps splicing and repeating from growing inputs without bound over
    // rounds.
    if (s.size() > 4096)
        s.resize(4096);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    long rounds = 20000;
    double seconds = 3;
    std::vector<std::string> pool;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-rounds=", 0) == 0) {
            rounds = std::stol(arg.substr(8));
        } else if (arg.rfind("-seconds=", 0) == 0) {
            seconds = std::stod(arg.substr(9));
        } else {
            const QDir dir(QString::fromLocal8Bit(argv[i]));
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
                QFile f(dir.filePath(name));
                if (f.open(QIODevice::ReadOnly))
                    pool.push_back(f.readAll().toStdString());
            }
        }
    }
    // One empty input stands in when no file was read, so the pool[rng() % pool.size()] below
    // never divides by zero.
    if (pool.empty())
        pool.emplace_back();
    for (const std::string& seed : pool)
        Run(seed);
    // A fixed seed makes the mutation sequence repeat for the same folders.
    std::mt19937 rng(20111);
    QElapsedTimer clock;
    clock.start();
    long done = 0;
    for (; done < rounds && clock.elapsed() < seconds * 1000; ++done) {
        std::string input = pool[rng() % pool.size()];
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c)
            input = Mutate(std::move(input), pool, rng);
        Run(input);
        // About one mutated input in eight joins the pool, so later rounds build on earlier
        // changes; the count printed below includes these.
        if (rng() % 8 == 0)
            pool.push_back(std::move(input));
    }
    std::printf("%s: %zu seeds, %ld random inputs, no failure\n", argv[0], pool.size(), done);
    return 0;
}
