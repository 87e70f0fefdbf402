// SPDX-License-Identifier: GPL-3.0-or-later
// bench_live: how fresh the download list is, and what following the client costs.
//
//   bench_live [--seconds 60] [--changing 50] [--downloads 50,1000] [--piece 4]
//
// For each number of downloads a folder of that many metadata files is made, the scan watches it
// as the program does (its 30 s scan running too), and a writer thread saves the first `changing`
// downloads once a second each the way aMule saves (delete, then many small writes of `piece`
// bytes, close), with a growing count. Measured over the run:
//   - freshness: for every save, the time from the end of its write (the close) until the list
//     holds that count or a later one (median, 99th percentile, largest);
//   - cost: the CPU time of the thread that runs the scan and the list (the writer's own time is
//     not counted), as a share of one core.
// Then the same folder of downloads with no writer at all: what watching quiet downloads costs.
// Goals: 99th percentile <= 500 ms; <= 2 % of one core at 50 changing downloads; quiet downloads
// cost nothing measurable.
#include "ActivityLog.h"
#include "DownloadList.h"
#include "DownloadScan.h"
#include "MetWriter.h"
#include "ProcessStats.h"
#include "Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

QString baseName(int i)
{
    return QString::number(i).rightJustified(4, QLatin1Char('0')) + QStringLiteral(".part");
}

MetWriter download(int i, quint32 done)
{
    MetWriter w;
    // About the size aMule writes for a 700 MB download: 70 part hashes, a few gaps, its tags.
    w.partialHashes(70)
        .fileName(QStringLiteral("Download Nummer %1 mit langem Namen.avi").arg(i))
        .size(700000000)
        .downloaded(done)
        .fileType(QStringLiteral("Video"))
        .fileFormat(QStringLiteral("avi"))
        .priority(1)
        .status(0);
    for (int g = 0; g < 6; ++g)
        w.gap(g, quint32(g) * 100000000u + done / 8, quint32(g) * 100000000u + 50000000u);
    w.fillerTags(12);
    return w;
}

// One save: when its write ended, and the count it wrote.
struct Save {
    Clock::time_point at;
    quint32 done;
};

struct Result {
    std::vector<double> latencies; // ms
    int saves = 0;
    int missed = 0; // saves the list never caught up with
    double cpuShare = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[k];
}

Result run(int total, int changing, int seconds, int piece)
{
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp")) + QLatin1Char('/');
    const QString incoming = root.filePath(QStringLiteral("incoming")) + QLatin1Char('/');
    QDir().mkpath(temp);
    QDir().mkpath(incoming);
    for (int i = 0; i < total; ++i) {
        QFile data(temp + baseName(i));
        data.open(QIODevice::WriteOnly);
        download(i, 1000).writeTo(temp + baseName(i) + QStringLiteral(".met"));
    }

    ActivityLog log;
    Settings settings(log);
    settings.TempVerz.set(temp);
    settings.Incoming.set(incoming);
    DownloadList list;
    DownloadScan scan(settings, list, log);
    scan.IniteDonkey();
    scan.UpdateInfo();
    if (list.count() != total)
        std::fprintf(stderr, "only %d of %d downloads in the list\n", list.count(), total);

    // Saves not yet caught up with, per download, oldest first.
    QMutex lock;
    QHash<QString, std::vector<Save>> waiting;
    Result result;
    QObject::connect(&list, &DownloadList::changed, &list, [&](const QString &key) {
        const Clock::time_point now = Clock::now();
        const Download *d = list.find(key);
        if (!d)
            return;
        const quint32 shown = quint32(d->PartFile.SizeCopied());
        QMutexLocker locker(&lock);
        std::vector<Save> &w = waiting[key];
        auto caught = std::find_if(w.begin(), w.end(), [&](const Save &s) { return s.done > shown; });
        for (auto it = w.begin(); it != caught; ++it)
            result.latencies.push_back(ms(now - it->at));
        w.erase(w.begin(), caught);
    });

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    QThread *writer = QThread::create([&] {
        // Each download once a second, spread evenly over the second.
        const Clock::time_point start = Clock::now();
        for (long tick = 0; !stop; ++tick) {
            const int i = int(tick % changing);
            const long round = tick / changing;
            const Clock::time_point due =
                start + std::chrono::microseconds(1000000L * round + 1000000L * i / changing);
            std::this_thread::sleep_until(due);
            if (stop)
                break;
            const quint32 done = 1000 + quint32(round + 1) * 50000u;
            const QString path = temp + baseName(i) + QStringLiteral(".met");
            download(i, done).saveInPieces(path, piece);
            QMutexLocker locker(&lock);
            waiting[path].push_back({Clock::now(), done});
            ++saves;
        }
    });

    const double cpuBefore = threadCpuSeconds();
    const Clock::time_point begin = Clock::now();
    if (changing > 0)
        writer->start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, [&] {
        stop = true;
        loop.quit();
    });
    loop.exec();
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double wall = ms(Clock::now() - begin) / 1000.0;
    writer->wait();
    delete writer;
    // The last saves of the run get their time to arrive; not counted in the cost.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();

    result.saves = saves;
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
        result.missed += int(it.value().size());
    result.cpuShare = cpu / wall;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Length of each run."),
                                        QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption changingOpt(QStringLiteral("changing"),
                                         QStringLiteral("Downloads saved every second."), QStringLiteral("n"),
                                         QStringLiteral("50"));
    const QCommandLineOption downloadsOpt(QStringLiteral("downloads"),
                                          QStringLiteral("Downloads in the folder, one run each."),
                                          QStringLiteral("n,m"), QStringLiteral("50,1000"));
    const QCommandLineOption pieceOpt(QStringLiteral("piece"), QStringLiteral("Bytes per write of a save."),
                                      QStringLiteral("bytes"), QStringLiteral("4"));
    parser.addOptions({secondsOpt, changingOpt, downloadsOpt, pieceOpt});
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOpt).toInt());
    const int changing = std::max(0, parser.value(changingOpt).toInt());
    const int piece = std::max(1, parser.value(pieceOpt).toInt());

    std::printf("%-34s %7s %9s %9s %9s %7s %10s\n", "run", "saves", "median", "p99", "max", "missed",
                "CPU (core)");
    for (const QString &n : parser.value(downloadsOpt).split(QLatin1Char(','))) {
        const int total = std::max(1, n.toInt());
        const int writing = std::min(changing, total);
        const Result r = run(total, writing, seconds, piece);
        std::printf("%-34s %7d %7.0f ms %6.0f ms %6.0f ms %7d %9.2f %%\n",
                    qPrintable(QStringLiteral("%1 downloads, %2 saved each second").arg(total).arg(writing)),
                    r.saves, percentile(r.latencies, 0.5), percentile(r.latencies, 0.99),
                    percentile(r.latencies, 1.0), r.missed, r.cpuShare * 100);
        std::fflush(stdout);
        const Result quiet = run(total, 0, seconds, piece);
        std::printf("%-34s %7s %9s %9s %9s %7s %9.2f %%\n",
                    qPrintable(QStringLiteral("%1 downloads, none saved").arg(total)), "-", "-", "-", "-",
                    "-", quiet.cpuShare * 100);
        std::fflush(stdout);
    }
    return 0;
}
