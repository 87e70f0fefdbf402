// SPDX-License-Identifier: GPL-3.0-or-later
// The output to LCDd with six downloads against a real LCDd (text driver, 20x4) on loopback: the
// commands and bytes of a tick and its time, when every widget changes, when one does and when none
// does; the first update after connecting; as many bare round trips as a full update has commands;
// and, beside it, the jaLCDs publishing tick against its stand-in (all 19 variables, 46 exchanges).

#include "ActivityLog.h"
#include "DisplayRotation.h"
#include "DownloadSource.h"
#include "JalcdsStandin.h"
#include "LcdDaemon.h"
#include "LcdLink.h"
#include "LcdProcClient.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Six downloads whose every shown value moves with `round`.
class SixDownloads : public DownloadSource {
public:
    int round = 0;
    qint32 count() const override { return 6; }
    bool values(qint32 position, DownloadValues &v) const override
    {
        v.FileName = QStringLiteral("Ein ziemlich langer Dateiname %1 (%2).avi").arg(position).arg(round % 2);
        v.FileFormat = QStringLiteral("avi");
        v.FileType = QStringLiteral("Video");
        v.Speed = 1234 * position + round;
        v.Size = 734003200;
        v.SizeCopied = 1048576 * position;
        v.PercentComplete = (10 * position + round) % 100;
        v.Status = round % 2 ? QStringLiteral("Transferring...") : QStringLiteral("Waiting...");
        v.Priority = QStringLiteral("Normal");
        return true;
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

LcdDaemon *lcdd()
{
    static LcdDaemon *daemon = [] {
        auto *d = new LcdDaemon(20, 4);
        QString error;
        if (!d->start(&error)) {
            qWarning("LCDd: %s", qPrintable(error));
            delete d;
            return static_cast<LcdDaemon *>(nullptr);
        }
        return d;
    }();
    return daemon;
}

bool waitReady(LcdProcClient &client)
{
    return QTest::qWaitFor(
        [&] { return client.state() == LcdProcClient::State::Ready && !client.updating(); }, 5000);
}

// One publishing tick to its answer: the commands, bytes and microseconds it took.
struct TickCost {
    quint64 commands = 0;
    quint64 bytes = 0;
    double us = 0;
};
TickCost tick(LcdProcClient &client, const std::optional<DisplayContent> &content)
{
    const quint64 commands = client.commandsSent();
    const quint64 bytes = client.bytesSent();
    QEventLoop loop;
    QObject::connect(&client, &LcdProcClient::updated, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    client.show(content);
    if (client.updating())
        loop.exec();
    return {client.commandsSent() - commands, client.bytesSent() - bytes, double(t.nsecsElapsed()) / 1000.0};
}

// Ticks with six downloads, starting after the first full update: Arg 0 changes every widget of
// both screens from one tick to the next, Arg 1 only the status of the download shown, Arg 2
// nothing.
void BM_LcdProcTick(benchmark::State &state)
{
    if (!lcdd()) {
        state.SkipWithError("LCDd is not there (Debian package lcdproc)");
        return;
    }
    SixDownloads downloads;
    LcdProcClient client;
    client.start(QStringLiteral("127.0.0.1"), lcdd()->port());
    if (!waitReady(client)) {
        state.SkipWithError("no connection to LCDd");
        return;
    }
    DisplayRotation rotation;
    std::optional<DisplayContent> content = rotation.next(downloads, 4);
    tick(client, content);
    std::vector<double> times;
    quint64 commands = 0, bytes = 0, ticks = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            ++downloads.round;
            content = rotation.next(downloads, 4);
            break;
        case 1:
            content->Status = content->Status == QLatin1String("Waiting...")
                                  ? QStringLiteral("Transferring...")
                                  : QStringLiteral("Waiting...");
            break;
        default:
            break;
        }
        const TickCost c = tick(client, content);
        times.push_back(c.us);
        commands += c.commands;
        bytes += c.bytes;
        ++ticks;
        state.SetIterationTime(c.us / 1e6);
    }
    state.counters["commands_per_tick"] = double(commands) / double(ticks);
    state.counters["bytes_per_tick"] = double(bytes) / double(ticks);
    state.counters["median_tick_ms"] = median(times) / 1000.0;
    client.stop();
}

// A fresh connection each time: greeting, then both screens with all their widgets.
void BM_LcdProcFirstUpdate(benchmark::State &state)
{
    if (!lcdd()) {
        state.SkipWithError("LCDd is not there (Debian package lcdproc)");
        return;
    }
    SixDownloads downloads;
    DisplayRotation rotation;
    const std::optional<DisplayContent> content = rotation.next(downloads, 4);
    std::vector<double> times;
    quint64 commands = 0, bytes = 0, runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LcdProcClient client;
        client.start(QStringLiteral("127.0.0.1"), lcdd()->port());
        if (!waitReady(client)) {
            state.SkipWithError("no connection to LCDd");
            return;
        }
        state.ResumeTiming();
        const TickCost c = tick(client, content);
        times.push_back(c.us);
        commands += c.commands;
        bytes += c.bytes;
        ++runs;
        state.SetIterationTime(c.us / 1e6);
        state.PauseTiming();
        client.stop();
        state.ResumeTiming();
    }
    state.counters["commands"] = double(commands) / double(runs);
    state.counters["bytes"] = double(bytes) / double(runs);
    state.counters["median_ms"] = median(times) / 1000.0;
}

// Arg bare request/answer round trips ("noop", answered "noop complete"), one after the other: as
// many as a tick where every widget changes has commands (9 to 10), and as the first update (24).
void BM_LcdProcBareRoundTrips(benchmark::State &state)
{
    if (!lcdd()) {
        state.SkipWithError("LCDd is not there (Debian package lcdproc)");
        return;
    }
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), lcdd()->port());
    if (!s.waitForConnected(5000)) {
        state.SkipWithError("no connection to LCDd");
        return;
    }
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    s.write("hello\n");
    while (!s.canReadLine() && s.waitForReadyRead(2000)) {
    }
    s.readAll();
    const int n = int(state.range(0));
    std::vector<double> runs;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        for (int i = 0; i < n; ++i) {
            s.write("noop\n");
            while (!s.canReadLine() && s.waitForReadyRead(2000)) {
            }
            s.readLine();
        }
        const double us = double(t.nsecsElapsed()) / 1000.0;
        runs.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    const double m = median(runs);
    state.counters["median_total_ms"] = m / 1000.0;
    state.counters["median_roundtrip_us"] = m / n;
}

// The jaLCDs stand-in runs in a thread of its own, as jaLCDs would run in a process of its own.
class StandinThread {
public:
    StandinThread()
    {
        m_thread.reset(QThread::create([this] {
            JalcdsStandin server;
            server.listen(0);
            QEventLoop loop;
            m_loop = &loop;
            m_port = server.port();
            loop.exec();
        }));
        m_thread->start();
        while (m_port == 0)
            QThread::msleep(1);
    }
    ~StandinThread()
    {
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        m_thread->wait();
    }
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<QThread> m_thread;
    QEventLoop *m_loop = nullptr;
    std::atomic<quint16> m_port{0};
};

void BM_JaLCDsTick(benchmark::State &state)
{
    StandinThread server;
    ActivityLog log;
    Settings settings(log);
    settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    settings.jaLCDsPort.set(server.port());
    settings.jaLCDsShowVars.set(1048575);
    SixDownloads downloads;
    LcdLink link(settings, log);
    link.MinPort = 1;
    link.MaxPort = 65535;
    link.setWindowList(nullptr);
    link.setDownloadSource(&downloads);
    link.InitjaLCDs();
    if (!QTest::qWaitFor([&] { return link.State() == 7 && !link.wireBusy(); }, 5000)) {
        state.SkipWithError("no connection to the stand-in");
        return;
    }
    link.tmrjaLCDs.stop();
    QEventLoop loop;
    QObject::connect(&link, &LcdLink::wireFree, &loop, &QEventLoop::quit);
    auto one = [&] {
        link.tmrjaLCDs_Timer();
        if (link.wireBusy())
            loop.exec();
    };
    one(); // asks the width once
    std::vector<double> times;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        one();
        const double us = double(t.nsecsElapsed()) / 1000.0;
        times.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    state.counters["median_tick_ms"] = median(times) / 1000.0;
    link.setQuitting();
    link.CloseLink();
}

} // namespace

BENCHMARK(BM_LcdProcTick)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_LcdProcFirstUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LcdProcBareRoundTrips)
    ->Arg(1)
    ->Arg(9)
    ->Arg(24)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_JaLCDsTick)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    // The settings are written through; keep them away from the user's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete lcdd(); // ends LCDd by its own pid
    return 0;
}
