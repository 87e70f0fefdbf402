// SPDX-License-Identifier: GPL-3.0-or-later
// A full publishing tick (all 19 variables, six downloads: 46 exchanges) against the stand-in
// server on loopback, paired in one loop with the same lines sent bare on a second connection.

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
            m_server = &server;
            m_port = server.port();
            loop.exec();
        }));
        m_thread->start();
        while (m_port == 0)
            QThread::msleep(1);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        m_thread->wait();
    }
    quint16 port() const { return m_port; }
    // Lives in the server's thread: reach it through invokeMethod.
    JalcdsStandin *standin() const { return m_server; }

private:
    std::unique_ptr<QThread> m_thread;
    QEventLoop *m_loop = nullptr;
    JalcdsStandin *m_server = nullptr;
    std::atomic<quint16> m_port{0};
};

// Sorts its own copy. An even count yields the upper middle value, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A link to the stand-in over loopback, connected and past its first tick (which asks the width).
struct LinkRig {
    ServerThread server;
    ActivityLog log; // the command list stays empty: no view, debug off
    Settings settings{log};
    LcdLink link{settings, log};
    QEventLoop loop;

    explicit LinkRig(DownloadSource &downloads)
    {
        settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
        settings.jaLCDsPort.set(server.port());
        settings.jaLCDsShowVars.set(1048575);
        settings.Timerjalcds.set(5000);
        link.MinPort = 1;
        link.MaxPort = 65535;
        link.setWindowList(nullptr);
        link.setDownloadSource(&downloads);
        link.InitjaLCDs();
        QObject::connect(&link, &LcdLink::wireFree, &loop, &QEventLoop::quit);
    }
    ~LinkRig()
    {
        link.setQuitting();
        link.CloseLink();
    }
    bool connected()
    {
        if (!QTest::qWaitFor([&] { return link.State() == 7 && !link.wireBusy(); }, 5000))
            return false;
        link.tmrjaLCDs.stop();
        tick();
        return true;
    }
    // A tick runs from the event loop; it is over when the link reports the wire free.
    void tick()
    {
        link.tmrjaLCDs_Timer();
        if (link.wireBusy())
            loop.exec();
    }
};

// One tick, then the very lines it sent, sent bare (each waiting for its answer) on a second
// connection to the same server, in one loop: the two share the machine's load at every round,
// so their ratio is what the tick costs beyond the wire.
void BM_TickAgainstBareLines(benchmark::State &state)
{
    SixDownloads downloads;
    LinkRig rig(downloads);
    if (!rig.connected()) {
        state.SkipWithError("no connection to the stand-in");
        return;
    }
    JalcdsStandin *server = rig.server.standin();
    QMetaObject::invokeMethod(
        server, [server] { server->clear(); }, Qt::BlockingQueuedConnection);
    rig.tick();
    QStringList lines;
    QMetaObject::invokeMethod(
        server, [&lines, server] { lines = server->receivedLines(); }, Qt::BlockingQueuedConnection);
    QList<QByteArray> wire;
    for (const QString &line : std::as_const(lines))
        wire << line.toLatin1() + "\r\n";

    QTcpSocket bare;
    bare.connectToHost(QStringLiteral("127.0.0.1"), rig.server.port());
    if (wire.isEmpty() || !bare.waitForConnected(5000) || !bare.waitForReadyRead(5000)) {
        state.SkipWithError("no second connection to the stand-in");
        return;
    }
    bare.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    bare.readAll(); // greeting
    std::vector<double> ticks, bares, ratios;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        rig.tick();
        const double tickUs = double(t.nsecsElapsed()) / 1000.0;
        t.start();
        for (const QByteArray &line : std::as_const(wire)) {
            bare.write(line);
            do {
                bare.waitForReadyRead(2000);
            } while (!bare.readAll().endsWith("\r\n"));
        }
        const double bareUs = double(t.nsecsElapsed()) / 1000.0;
        ticks.push_back(tickUs);
        bares.push_back(bareUs);
        ratios.push_back(tickUs / bareUs);
        state.SetIterationTime((tickUs + bareUs) / 1e6);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["lines"] = double(wire.size());
    state.counters["median_tick_ms"] = median(ticks) / 1000.0;
    state.counters["median_bare_ms"] = median(bares) / 1000.0;
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_max"] = ratios.back();
    state.counters["ratio_of_limit_1.10"] = median(ratios) / 1.10;
}

} // namespace

BENCHMARK(BM_TickAgainstBareLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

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
