// Runs the fuzz entry without libFuzzer: every seed file as it is, a megabyte line,
// and a fixed series of mutations of the seeds, so the suite repeats the same cases.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Run(const QByteArray& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

struct Random {
    uint32_t state;
    uint32_t Next(uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return bound ? (state >> 8) % bound : 0;
    }
};

QByteArray Mutate(QByteArray b, Random& r) {
    static const char kPieces[] = "\n\r[]= ;\"\0\xEF";
    const int steps = 1 + static_cast<int>(r.Next(8));
    for (int i = 0; i < steps; ++i) {
        const int at = static_cast<int>(r.Next(static_cast<uint32_t>(b.size() + 1)));
        switch (r.Next(5)) {
            case 0: b.insert(at, kPieces[r.Next(sizeof kPieces - 1)]); break;
            case 1: if (at < b.size()) b[at] = static_cast<char>(r.Next(256)); break;
            case 2: b.truncate(at); break;
            case 3: b.insert(at, b.mid(static_cast<int>(r.Next(static_cast<uint32_t>(b.size() + 1))), 40)); break;
            default: b.remove(at, static_cast<int>(r.Next(8))); break;
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED_DIR [MUTATIONS]\n", argv[0]);
        return 2;
    }
    const int mutations = argc > 2 ? std::atoi(argv[2]) : 300;
    std::vector<QByteArray> seeds;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) return 2;
        seeds.push_back(f.readAll());
    }
    if (seeds.empty()) return 2;
    for (const QByteArray& s : seeds) Run(s);
    Run("[student]\nJunk=" + QByteArray(1 << 20, 'x') + "\nSet1=0\n" + QByteArray(1 << 20, '['));
    Random r{12345};
    for (int i = 0; i < mutations; ++i) Run(Mutate(seeds[r.Next(static_cast<uint32_t>(seeds.size()))], r));
    std::printf("%zu seeds and %d mutations: no fault\n", seeds.size(), mutations);
    return 0;
}
