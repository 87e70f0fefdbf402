// SPDX-License-Identifier: GPL-3.0-or-later
// The scan over folders of 1,000, 10,000 and 100,000 metadata files, each beside raw reading of
// the same files in the same run (open, read whole, close, file by file), in rounds that take
// turns so that both share the machine's load:
//   first scan   a new list built from the folder (what the start and a changed folder cost);
//   later scan   the same folder again, nothing changed (what every 30 s scan costs);
// and, in a process of its own for each size, the memory the list holds per download after the
// first scan and the peak during it. Printed as min/median/max and as ratios against the limits.
// Run: build/bin/bench_monitor [--sizes 1000,10000,100000] [--rounds N]
#include "ActivityLog.h"
#include "DownloadScan.h"
#include "MetWriter.h"
#include "ProcessStats.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The files as aMule keeps them: N.part.met beside its data file N.part.
void makeFolder(const QString &root, int n)
{
    const QString temp = root + QStringLiteral("/temp/");
    QDir().mkpath(temp);
    QDir().mkpath(root + QStringLiteral("/incoming"));
    for (int i = 0; i < n; ++i) {
        const QString base = QString::number(i).rightJustified(6, QLatin1Char('0')) + QStringLiteral(".part");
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
        for (int g = 0; g < 6; ++g)
            w.gap(g, quint32(g) * 1000000u, quint32(g) * 1000000u + 5000u);
        w.fillerTags(30 - w.tagCount());
        w.writeTo(temp + base + QStringLiteral(".met"));
        QFile data(temp + base);
        data.open(QIODevice::WriteOnly);
    }
}

// Every metadata file opened, read whole and closed, relative to its folder as the scan does.
double rawRead(const QString &temp, const QStringList &names)
{
    QElapsedTimer t;
    t.start();
    const int dir = ::open(QFile::encodeName(temp).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    static char buffer[65536];
    qint64 total = 0;
    for (const QString &name : names) {
        const int fd = ::openat(dir, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            total += got;
        ::close(fd);
    }
    ::close(dir);
    if (total == 0)
        std::fprintf(stderr, "nothing read\n");
    return double(t.nsecsElapsed()) / 1e6;
}

struct Scans {
    double first = 0;
    double later = 0;
};

Scans scans(const QString &root, int expected)
{
    ActivityLog log;
    Settings settings(log);
    settings.TempVerz.set(root + QStringLiteral("/temp/"));
    settings.Incoming.set(root + QStringLiteral("/incoming/"));
    DownloadList list;
    DownloadScan scan(settings, list, log);
    scan.IniteDonkey();
    scan.tmrGetInfo.stop();
    QElapsedTimer t;
    t.start();
    scan.UpdateInfo();
    Scans s;
    s.first = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    scan.UpdateInfo();
    s.later = double(t.nsecsElapsed()) / 1e6;
    if (list.count() != expected)
        std::fprintf(stderr, "the list holds %d downloads, not %d\n", int(list.count()), expected);
    return s;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void print(const char *what, const Spread &s)
{
    std::printf("  %-34s %10.2f %10.2f %10.2f ms\n", what, s.min, s.median, s.max);
}

// In a process of its own: the memory of one first scan, in kB: settled (resident after it,
// less before it), and peak (the high-water mark, less before it).
int memoryChild(const QString &root)
{
    const qint64 before = residentKb();
    ActivityLog log;
    Settings settings(log);
    settings.TempVerz.set(root + QStringLiteral("/temp/"));
    settings.Incoming.set(root + QStringLiteral("/incoming/"));
    auto list = std::make_unique<DownloadList>();
    auto scan = std::make_unique<DownloadScan>(settings, *list, log);
    scan->IniteDonkey();
    scan->tmrGetInfo.stop();
    scan->UpdateInfo();
    const qint64 after = residentKb();
    qint64 peak = -1;
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    std::printf("%lld %lld %d\n", after - before, peak - before, int(list->count()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The settings are written through; keep them away from the user's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--memory-of"))
        return memoryChild(args.at(2));

    QList<int> sizes{1000, 10000, 100000};
    int rounds = 5;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &s : args.at(i + 1).split(QLatin1Char(',')))
                sizes << s.toInt();
        } else if (args.at(i) == QLatin1String("--rounds")) {
            rounds = std::max(1, args.at(i + 1).toInt());
        }
    }

    for (const int n : std::as_const(sizes)) {
        QTemporaryDir root;
        makeFolder(root.path(), n);
        // Files the client has not touched for a while, as most of them are at any scan.
        QThread::sleep(3);
        const QString temp = root.path() + QStringLiteral("/temp/");
        QStringList names = QDir(temp).entryList({QStringLiteral("*.met")}, QDir::Files, QDir::Name);
        std::vector<double> raw, first, later, firstRatio, laterRatio, laterOfFirst;
        for (int r = 0; r < rounds; ++r) {
            // Taking turns: which goes first changes every round.
            double rawMs = 0;
            Scans s;
            if (r % 2) {
                s = scans(root.path(), n);
                rawMs = rawRead(temp, names);
            } else {
                rawMs = rawRead(temp, names);
                s = scans(root.path(), n);
            }
            raw.push_back(rawMs);
            first.push_back(s.first);
            later.push_back(s.later);
            firstRatio.push_back(s.first / rawMs);
            laterRatio.push_back(s.later / rawMs);
            laterOfFirst.push_back(s.later / s.first);
        }
        QProcess child;
        child.start(app.applicationFilePath(), {QStringLiteral("--memory-of"), root.path()});
        child.waitForFinished(-1);
        const QList<QByteArray> mem = child.readAllStandardOutput().trimmed().split(' ');
        const double settledKb = mem.value(0).toDouble();
        const double peakKb = mem.value(1).toDouble();

        std::printf("%d metadata files (%d rounds)                  min     median        max\n", n, rounds);
        print("raw open+read+close", spread(raw));
        print("first scan", spread(first));
        print("later scan, nothing changed", spread(later));
        const Spread fr = spread(firstRatio), lr = spread(laterRatio), lf = spread(laterOfFirst);
        std::printf("  first scan / raw                   %10.3f %10.3f %10.3f\n", fr.min, fr.median, fr.max);
        std::printf("  later scan / raw                   %10.3f %10.3f %10.3f\n", lr.min, lr.median, lr.max);
        std::printf("  later scan / first scan            %10.3f %10.3f %10.3f   (limit 0.10: %.2f of it)\n",
                    lf.min, lf.median, lf.max, lf.median / 0.10);
        std::printf("  event loop stopped by the first scan %8.2f ms median (limit 50 ms: %.1f times it)\n",
                    spread(first).median, spread(first).median / 50.0);
        std::printf("  memory per download after the first scan %8.0f bytes (limit 1024: %.2f of it)\n",
                    settledKb * 1024 / n, settledKb * 1024 / n / 1024);
        std::printf("  peak during the first scan / settled %8.3f (limit 1.10)\n\n",
                    settledKb > 0 ? peakKb / settledKb : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
