// SPDX-License-Identifier: GPL-3.0-or-later
// UpdateInfo over directories of 10 .. 10000 metadata files, beside opening, reading and closing
// the same files raw. Run: build/bin/bench_monitor
#include "ActivityLog.h"
#include "DownloadScan.h"
#include "MetWriter.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// Owns one directory of sample files. QTemporaryDir deletes the tree when it is destroyed, so temp
// and paths are good only while the Fixture lives.
struct Fixture {
    QTemporaryDir root;
    QString temp;
    QStringList paths;
};

// One directory per size, built once for the whole run.
Fixture &fixture(int n)
{
    // Static because the benchmark library may call a benchmark function several times while it
    // settles the iteration count; both benchmarks also share the directory of a given size.
    static std::map<int, std::unique_ptr<Fixture>> all;
    auto &f = all[n];
    // operator[] has just put in a null pointer if n is new, so the files are written on the first
    // request only.
    if (!f) {
        f = std::make_unique<Fixture>();
        f->temp = f->root.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        QDir().mkpath(f->temp);
        QDir().mkpath(f->root.filePath(QStringLiteral("incoming")));
        for (int i = 0; i < n; ++i) {
            // Padded to five digits: i = 42 gives 00042.part.
            const QString base =
                QString::number(i).rightJustified(5, QLatin1Char('0')) + QStringLiteral(".part");
            MetWriter w;
            w.partialHashes(70)
                .fileName(QStringLiteral("Download Nummer %1 mit langem Namen.avi").arg(i))
                .size(700000000)
                .downloaded(quint32(i) * 1000u)
                .fileType(QStringLiteral("Video"))
                .fileFormat(QStringLiteral("avi"))
                .tempFileName(base)
                .priority(1)
                .status(0);
            // Six gaps of 5000 bytes, 1000000 apart: g = 2 runs from 2000000 to 2005000.
            for (int g = 0; g < 6; ++g)
                w.gap(g, quint32(g) * 1000000u, quint32(g) * 1000000u + 5000u);
            // Has to follow the other tags, since it fills up what they leave of 30.
            w.fillerTags(30 - w.tagCount());
            w.writeTo(f->temp + base + QStringLiteral(".met"));
            // Opening for writing creates the empty data file; a scan drops downloads whose data
            // file is gone.
            QFile data(f->temp + base);
            data.open(QIODevice::WriteOnly);
            f->paths << f->temp + base + QStringLiteral(".met");
        }
    }
    return *f;
}

void BM_UpdateInfo(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    ActivityLog log;
    Settings settings(log);
    settings.setTempVerz(f.temp);
    settings.setIncoming(f.root.filePath(QStringLiteral("incoming")));
    DownloadList list;
    DownloadScan scan(settings, list, log);
    scan.IniteDonkey();
    scan.tmrGetInfo.stop();
    scan.UpdateInfo(); // the list is built; what repeats every 30 s is the re-read
    for (auto _ : state) {
        scan.UpdateInfo();
        benchmark::DoNotOptimize(list.count());
    }
    // Counts files, not scans: 50 iterations over 1000 files are 50000 items, which makes the
    // rates of different sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline for BM_UpdateInfo: the same files, read whole but not parsed. A file that fails to
// open adds nothing to the total.
void BM_RawRead(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        qint64 total = 0;
        for (const QString &p : std::as_const(f.paths)) {
            QFile file(p);
            if (file.open(QIODevice::ReadOnly))
                total += file.readAll().size();
            file.close();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_UpdateInfo)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawRead)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // The settings are written through; keep them away from the user's own.
    QTemporaryDir config;
    // Set before a benchmark creates its Settings; config lives until main returns, so the
    // directory outlasts them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
