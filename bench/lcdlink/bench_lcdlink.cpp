// SPDX-License-Identifier: GPL-3.0-or-later
// A full publishing tick (all 19 variables, six downloads: 46 exchanges) against the stand-in
// server on loopback, beside 46 bare request/answer round trips on the same machine.

#include "ActivityLog.h"
#include "DownloadSource.h"
#include "JalcdsStandin.h"
#include "LcdLink.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Times the link's publishing against a plain-socket baseline. Each benchmark starts its own
// ServerThread, waits until the connection stands, measures its iterations with a QElapsedTimer
// and hands the result to the library as manual time. The tick benchmark feeds LcdLink from fixed
// download data and waits in a local event loop; the baseline blocks on its socket. Both divide
// their median by 46, so their per-exchange counters can be compared directly.
class SixDownloads : public DownloadSource {
public:
    qint32 count() const override { return 6; }
    bool values(qint32 position, DownloadValues &v) const override
    {
        v.FileName = QStringLiteral("Ein ziemlich langer Dateiname %1.avi").arg(position);
        v.FileFormat = QStringLiteral("avi");
        v.FileType = QStringLiteral("Video");
        v.Speed = 1234 * position;
        v.Size = 734003200;
        v.SizeCopied = 1048576 * position;
        v.PercentComplete = 10 * position;
        v.Status = QStringLiteral("Transferring...");
        v.Priority = QStringLiteral("Normal");
        return true;
    }
};

// The stand-in runs in a thread of its own, as jaLCDs would run in a process of its own.
class ServerThread {
public:
    ServerThread()
    {
        m_thread.reset(QThread::create([this] {
            JalcdsStandin server;
            server.listen(0);
            QEventLoop loop;
            m_loop = &loop;
            // Stored after m_loop: the constructor returns once it sees a port other than 0, and
            // by then the atomic store has made m_loop visible to the destructor too.
            m_port = server.port();
            loop.exec();
        }));
        m_thread->start();
        while (m_port == 0)
            QThread::msleep(1);
    }
    ~ServerThread()
    {
        // Queued because the loop belongs to the other thread; a quit posted before exec() has
        // begun is still delivered once it runs, where a direct call would be lost.
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        m_thread->wait();
    }
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<QThread> m_thread;
    QEventLoop *m_loop = nullptr;
    std::atomic<quint16> m_port{0};
};

// Sorts its own copy. An even count yields the upper middle value, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_PublishTick(benchmark::State &state)
{
    ServerThread server;
    ActivityLog log; // the command list stays empty: no view, debug off
    Settings settings(log);
    settings.setjaLCDsServer(QStringLiteral("127.0.0.1"));
    settings.setjaLCDsPort(server.port());
    settings.setjaLCDsShowVars(1048575);
    settings.setTimerjalcds(5000);
    SixDownloads downloads;
    LcdLink link(settings, log);
    link.MinPort = 1;
    link.MaxPort = 65535;
    link.setWindowList(nullptr);
    link.setDownloadSource(&downloads);
    link.InitjaLCDs();
    // Also waits for a free wire, so that no exchange from connecting runs into the first tick.
    if (!QTest::qWaitFor([&] { return link.State() == 7 && !link.wireBusy(); }, 5000)) {
        state.SkipWithError("no connection to the stand-in");
        return;
    }
    // Ticks are called by hand from here on; the link's own timer must not add one between them.
    link.tmrjaLCDs.stop();
    // A tick runs from the event loop; it is over when the link reports the wire free.
    QEventLoop loop;
    QObject::connect(&link, &LcdLink::wireFree, &loop, &QEventLoop::quit);
    auto tick = [&] {
        link.tmrjaLCDs_Timer();
        // Without this check a tick already finished would have sent wireFree before exec(), and
        // the loop would wait for a signal that is past.
        if (link.wireBusy())
            loop.exec();
    };
    tick(); // asks the width once
    std::vector<double> ticks;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        tick();
        const double us = double(t.nsecsElapsed()) / 1000.0;
        ticks.push_back(us);
        // The library expects seconds: 2300 µs becomes 0.0023.
        state.SetIterationTime(us / 1e6);
    }
    const double m = median(ticks);
    state.counters["median_tick_ms"] = m / 1000.0;
    state.counters["median_exchange_us"] = m / 46.0;
    link.setQuitting();
    link.CloseLink();
}

void BM_BareRoundTrips46(benchmark::State &state)
{
    ServerThread server;
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    // The greeting must be in before timing starts, or it would pass for the first answer.
    if (!s.waitForConnected(5000) || !s.waitForReadyRead(5000)) {
        state.SkipWithError("no connection to the stand-in");
        return;
    }
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    s.readAll(); // greeting
    std::vector<double> runs;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        // A request leaves only after the previous answer's line end, so the round trips add up
        // and never overlap.
        for (int i = 0; i < 46; ++i) {
            s.write("setvar LCDpercent 57\r\n");
            do {
                s.waitForReadyRead(2000);
            } while (!s.readAll().endsWith("\r\n"));
        }
        const double us = double(t.nsecsElapsed()) / 1000.0;
        runs.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    const double m = median(runs);
    state.counters["median_46_ms"] = m / 1000.0;
    state.counters["median_roundtrip_us"] = m / 46.0;
}

} // namespace

BENCHMARK(BM_PublishTick)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareRoundTrips46)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    // The settings are written through; keep them away from the user's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Must exist before the benchmarks run, since their event loops and timers depend on it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
