// SPDX-License-Identifier: GPL-3.0-or-later
// vellamor-soak: runs the program's core (scan + LCD link, no windows) for a long time against the
// two stand-ins and samples its own resident memory and CPU time every minute.
//
//   vellamor-soak [--minutes 30] [--interval 500] [--scan-ms 1000] [--downloads 50]
//   vellamor-soak --idle [--minutes 5] [--interval 5000] [--downloads 20]
//
// Soak mode: the eDonkey stand-in keeps 50 downloads changing (rewrites in place and by rename,
// finishing, cancelling, new ones), the scan runs every second, the publisher every 500 ms with all
// 19 variables, and the command list logs every exchange (debug mode). Finished rows are cleared
// once a minute, as a user would. Passes when resident memory after the first minute grows by
// less than 5 MB.
// Idle mode: 20 downloads that do not change, the normal 30 s scan, publishing every 5000 ms;
// reports the CPU used over the run after a warm-up minute. Passes at <= 2 % of one core.
#include "ActivityLog.h"
#include "ProcessStats.h"
#include "DownloadList.h"
#include "DownloadScan.h"
#include "Core.h"
#include "LcdLink.h"
#include "basError.h"
#include "Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

void out(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

// Starts the jaLCDs stand-in and returns its port (0 on failure). Its line log goes to a file.
quint16 startServer(QProcess &p, const QString &logFile)
{
    p.setStandardOutputFile(logFile);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(binDir() + QStringLiteral("/jalcds-standin"), {QStringLiteral("--port"), QStringLiteral("0")});
    if (!p.waitForStarted(5000))
        return 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        QFile f(logFile);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray first = f.readLine().trimmed();
            bool ok = false;
            const uint port = first.toUInt(&ok);
            if (ok && port > 0)
                return quint16(port);
        }
        QThread::msleep(20);
    }
    return 0;
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate(); // by its own id
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption idleOpt(QStringLiteral("idle"), QStringLiteral("Measure CPU while idle."));
    const QCommandLineOption minutesOpt(QStringLiteral("minutes"), QStringLiteral("Run time."),
                                        QStringLiteral("n"));
    const QCommandLineOption intervalOpt(QStringLiteral("interval"),
                                         QStringLiteral("Publishing interval, ms."), QStringLiteral("ms"));
    const QCommandLineOption scanOpt(QStringLiteral("scan-ms"), QStringLiteral("Scan interval, ms."),
                                     QStringLiteral("ms"));
    const QCommandLineOption downloadsOpt(QStringLiteral("downloads"), QStringLiteral("Downloads."),
                                          QStringLiteral("n"));
    const QCommandLineOption keepOpt(QStringLiteral("keep"), QStringLiteral("Keep the work directory."));
    parser.addOptions({idleOpt, minutesOpt, intervalOpt, scanOpt, downloadsOpt, keepOpt});
    parser.process(app);

    const bool idle = parser.isSet(idleOpt);
    const double minutes =
        parser.value(minutesOpt).isEmpty() ? (idle ? 5 : 30) : parser.value(minutesOpt).toDouble();
    const int interval =
        parser.value(intervalOpt).isEmpty() ? (idle ? 5000 : 500) : parser.value(intervalOpt).toInt();
    const int scanMs = parser.value(scanOpt).isEmpty() ? (idle ? DownloadScan::ScanInterval : 1000)
                                                       : parser.value(scanOpt).toInt();
    const int downloads =
        parser.value(downloadsOpt).isEmpty() ? (idle ? 20 : 50) : parser.value(downloadsOpt).toInt();

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vellamor-soak-XXXXXX"));
    work.setAutoRemove(!parser.isSet(keepOpt));
    const QString temp = work.filePath(QStringLiteral("temp"));
    const QString incoming = work.filePath(QStringLiteral("incoming"));
    QDir().mkpath(temp);
    QDir().mkpath(incoming);
    // The core reads no settings store, but nothing here may touch the user's real one.
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toLocal8Bit());

    QProcess server;
    const quint16 port = startServer(server, work.filePath(QStringLiteral("jalcds.log")));
    if (!port) {
        out(QStringLiteral("FAIL: the jaLCDs stand-in did not start"));
        stop(server);
        return 2;
    }

    QProcess writer;
    writer.setStandardOutputFile(QProcess::nullDevice());
    writer.setStandardErrorFile(work.filePath(QStringLiteral("edonkey.err")));
    QStringList writerArgs{QStringLiteral("--temp"),     temp,
                           QStringLiteral("--incoming"), incoming,
                           QStringLiteral("--count"),    QString::number(downloads),
                           QStringLiteral("--seed"),     QStringLiteral("4711"),
                           QStringLiteral("--quiet")};
    if (idle)
        writerArgs << QStringLiteral("--steps") << QStringLiteral("1"); // lays the files out, then ends
    writer.start(binDir() + QStringLiteral("/edonkey-standin"), writerArgs);
    if (!writer.waitForStarted(5000) || (idle && !writer.waitForFinished(30000))) {
        out(QStringLiteral("FAIL: the eDonkey stand-in did not start"));
        stop(server);
        stop(writer);
        return 2;
    }

    ActivityLog log;
    log.setBoxHandler([](const QString &prompt, const QString &) {
        out(QStringLiteral("box: ") + prompt);
        return basError::BoxButton::Ok;
    });
    log.setDebugMode(!idle);
    Settings settings(log); // in the soak's own config folder
    settings.TempVerz.set(temp);
    settings.Incoming.set(incoming);
    settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    settings.jaLCDsPort.set(port);
    settings.Timerjalcds.set(interval);
    settings.jaLCDsShowVars.set(idle ? Settings::DefaultShowVars : 1048575);
    settings.jaLCDsCutNames.set(1);
    settings.jaLCDsAutostop.set(0);

    Core core(settings, log);
    core.link().MinPort = 1; // the stand-in listens where the system put it
    core.link().MaxPort = 65535;
    core.link().setWindowList(nullptr);
    core.link().tmrjaLCDs.setInterval(interval);
    if (!core.scan().IniteDonkey()) {
        out(QStringLiteral("FAIL: IniteDonkey"));
        stop(server);
        stop(writer);
        return 2;
    }
    core.scan().tmrGetInfo.setInterval(scanMs);
    core.scan().tmrGetInfo_Timer();

    out(QStringLiteral("# %1 mode: %2 downloads, publishing every %3 ms, scan every %4 ms, %5 min, port %6")
            .arg(idle ? QStringLiteral("idle") : QStringLiteral("soak"))
            .arg(downloads)
            .arg(interval)
            .arg(scanMs)
            .arg(minutes)
            .arg(port));
    out(QStringLiteral("# minute  rss_kb  cpu_s  rows  status_lines  command_lines  skipped_ticks  state"));

    QElapsedTimer clock;
    clock.start();
    QList<qint64> rss;
    QList<double> cpu;
    int minute = 0;
    auto sample = [&] {
        ++minute;
        const qint64 kb = residentKb();
        const double c = cpuSeconds();
        rss.append(kb);
        cpu.append(c);
        out(QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8")
                .arg(minute, 6)
                .arg(kb, 7)
                .arg(c, 6, 'f', 2)
                .arg(core.list().count(), 4)
                .arg(log.lines(ActivityLog::List::Status).size(), 5)
                .arg(log.lines(ActivityLog::List::Command).size(), 5)
                .arg(core.link().skippedTicks(), 5)
                .arg(core.link().State()));
        if (!idle)
            core.scan().ClearCompleted();
    };
    QTimer every;
    every.setInterval(60000);
    QObject::connect(&every, &QTimer::timeout, &app, [&] {
        sample();
        if (minute >= minutes)
            app.quit();
    });
    every.start();
    const double cpuAtStart = cpuSeconds();
    app.exec();
    const double wall = clock.elapsed() / 1000.0;

    core.Shutdown();
    stop(writer);
    stop(server);

    int rc = 0;
    if (idle) {
        // From the end of the first minute to the end: the start-up costs are not idle time.
        const double used = cpu.size() > 1 ? cpu.last() - cpu.first() : cpu.value(0) - cpuAtStart;
        const double span = cpu.size() > 1 ? (cpu.size() - 1) * 60.0 : wall;
        const double percent = 100.0 * used / span;
        out(QStringLiteral("# idle CPU: %1 s over %2 s = %3 % of one core (target <= 2 %)")
                .arg(used, 0, 'f', 2)
                .arg(span, 0, 'f', 0)
                .arg(percent, 0, 'f', 3));
        rc = percent <= 2.0 ? 0 : 1;
    } else if (rss.size() >= 2) {
        qint64 peak = 0;
        for (qint64 v : rss)
            peak = qMax(peak, v);
        const qint64 growth = rss.last() - rss.first();
        out(QStringLiteral(
                "# rss after minute 1: %1 kB, at the end: %2 kB, peak %3 kB, growth %4 kB (limit 5120 kB)")
                .arg(rss.first())
                .arg(rss.last())
                .arg(peak)
                .arg(growth));
        out(QStringLiteral("# cpu %1 s over %2 s").arg(cpu.last(), 0, 'f', 1).arg(wall, 0, 'f', 0));
        rc = growth < 5120 ? 0 : 1;
    }
    return rc;
}
