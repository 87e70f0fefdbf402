// SPDX-License-Identifier: GPL-3.0-or-later
// Many downloads leaving the list at once: the scan dropping rows whose files are gone, the
// second look after a scan that missed them, and "Clear Completed", for 1250 .. 50000 rows, to
// show how the cost grows with the count.
// Run: build/bin/bench_monitor_leave
#include "ActivityLog.h"
#include "DownloadScan.h"
#include "MetWriter.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

QString keyOf(const QString &dir, int i)
{
    return dir + QString::number(i).rightJustified(5, QLatin1Char('0')) + QStringLiteral(".part.met");
}

// n downloads in the list that no file backs; every stride-th one is completed.
void fill(DownloadList &list, const QString &dir, int n, int stride)
{
    QList<Download> downloads;
    for (int i = 0; i < n; ++i) {
        Download d{keyOf(dir, i), clsPartFile()};
        d.PartFile.ReadFrom(
            MetWriter().fileName(QStringLiteral("Download %1.avi").arg(i)).size(1000).bytes());
        if (stride > 0 && i % stride == 0)
            d.State = DownloadState::Completed;
        downloads << std::move(d);
    }
    list.append(std::move(downloads));
}

struct EmptyFolders {
    QTemporaryDir root;
    QString temp = root.filePath(QStringLiteral("temp")) + QLatin1Char('/');
    QString incoming = root.filePath(QStringLiteral("incoming")) + QLatin1Char('/');
    ActivityLog log;
    Settings settings{log};
    EmptyFolders()
    {
        QDir().mkpath(temp);
        QDir().mkpath(incoming);
        settings.TempVerz.set(temp);
        settings.Incoming.set(incoming);
    }
};

// A scan that finds none of the n downloads any more: all of them leave in that scan.
void BM_ScanAllLeave(benchmark::State &state)
{
    EmptyFolders folders;
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        DownloadList list;
        DownloadScan scan(folders.settings, list, folders.log);
        fill(list, folders.temp, n, 0);
        state.ResumeTiming();
        scan.UpdateInfo();
        benchmark::DoNotOptimize(list.count());
        state.PauseTiming();
        if (list.count() != 0)
            state.SkipWithError("rows left behind");
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

// "Clear Completed" over n rows: all completed (range 1 = 1), or every second one (2), which
// leaves the list in n/2 separate pieces.
void BM_ClearCompleted(benchmark::State &state)
{
    EmptyFolders folders;
    const int n = int(state.range(0));
    const int stride = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        DownloadList list;
        DownloadScan scan(folders.settings, list, folders.log);
        fill(list, folders.temp, n, stride);
        state.ResumeTiming();
        scan.ClearCompleted();
        benchmark::DoNotOptimize(list.count());
    }
    state.SetComplexityN(n);
}

// The real thing: n downloads read from their metadata files, then their data files go (the
// client finished or dropped them, nothing in Incoming) and the next scan lets them all leave.
// Timed is that one scan, reading the n metadata files included.
void BM_ScanDataFilesGone(benchmark::State &state)
{
    EmptyFolders folders;
    const int n = int(state.range(0));
    QStringList dataFiles;
    for (int i = 0; i < n; ++i) {
        const QString met = keyOf(folders.temp, i);
        const QString data = met.chopped(4);
        MetWriter w;
        w.fileName(QStringLiteral("Download %1.avi").arg(i))
            .size(700000000)
            .downloaded(quint32(i) * 1000u)
            .fileType(QStringLiteral("Video"))
            .fileFormat(QStringLiteral("avi"))
            .tempFileName(QFileInfo(data).fileName())
            .priority(1)
            .status(0);
        w.writeTo(met);
        dataFiles << data;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &d : std::as_const(dataFiles)) {
            QFile f(d);
            f.open(QIODevice::WriteOnly);
        }
        DownloadList list;
        DownloadScan scan(folders.settings, list, folders.log);
        scan.UpdateInfo();
        const bool built = list.count() == n;
        for (const QString &d : std::as_const(dataFiles))
            QFile::remove(d);
        state.ResumeTiming();
        scan.UpdateInfo();
        benchmark::DoNotOptimize(list.count());
        state.PauseTiming();
        if (!built || list.count() != 0)
            state.SkipWithError("the list was not built or rows were left behind");
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

// The client's metadata files all go at once (nothing in Incoming). The scan that misses them
// keeps the rows; the second look a second later lets them leave. Reported is the longest time
// the event loop was blocked, by the scan or by the second look (manual time), with both apart.
void BM_EventLoopBlockedWhenAllGo(benchmark::State &state)
{
    EmptyFolders folders;
    const QString aside = folders.root.filePath(QStringLiteral("aside")) + QLatin1Char('/');
    QDir().mkpath(aside);
    const int n = int(state.range(0));
    QStringList names;
    for (int i = 0; i < n; ++i) {
        const QString met = keyOf(folders.temp, i);
        MetWriter w;
        w.fileName(QStringLiteral("Download %1.avi").arg(i))
            .size(700000000)
            .downloaded(quint32(i) * 1000u)
            .tempFileName(QFileInfo(met.chopped(4)).fileName());
        w.writeTo(met);
        QFile data(met.chopped(4));
        data.open(QIODevice::WriteOnly);
        names << QFileInfo(met).fileName();
    }
    double scanMs = 0, lookMs = 0;
    for (auto _ : state) {
        DownloadList list;
        DownloadScan scan(folders.settings, list, folders.log);
        scan.UpdateInfo();
        const bool built = list.count() == n;
        for (const QString &name : std::as_const(names))
            QFile::rename(folders.temp + name, aside + name);

        QElapsedTimer clock;
        clock.start();
        scan.UpdateInfo();
        const double scanned = double(clock.nsecsElapsed()) / 1e6;
        const bool kept = list.count() == n;

        // A heartbeat in the event loop: the longest gap between two beats is the second look.
        double longest = 0;
        QElapsedTimer beat;
        beat.start();
        QTimer heart;
        heart.setInterval(0);
        QObject::connect(&heart, &QTimer::timeout, [&] {
            longest = qMax(longest, double(beat.nsecsElapsed()) / 1e6);
            beat.restart();
        });
        heart.start();
        // The list is emptied at the end of the second look, before the next beat.
        QObject::connect(&list, &DownloadList::rowsRemoved,
                         [&] { longest = qMax(longest, double(beat.nsecsElapsed()) / 1e6); });
        QElapsedTimer limit;
        limit.start();
        while (list.count() > 0 && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        heart.stop();
        state.SetIterationTime(qMax(scanned, longest) / 1e3);
        scanMs += scanned;
        lookMs += longest;
        if (!built || !kept || list.count() != 0)
            state.SkipWithError("the list was not built, not kept, or not emptied");
        for (const QString &name : std::as_const(names))
            QFile::rename(aside + name, folders.temp + name);
    }
    state.counters["scan_ms"] = benchmark::Counter(scanMs, benchmark::Counter::kAvgIterations);
    state.counters["second_look_ms"] = benchmark::Counter(lookMs, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_ScanAllLeave)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity();
BENCHMARK(BM_ClearCompleted)
    ->ArgsProduct({{1250, 5000, 20000, 50000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ScanDataFilesGone)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EventLoopBlockedWhenAllGo)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();

int main(int argc, char **argv)
{
    // The settings are written through; keep them away from the user's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
