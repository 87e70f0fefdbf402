// SPDX-License-Identifier: GPL-3.0-or-later
// The program's core (scan + LCD link) against an LCD server that misbehaves, over real loopback:
// it stays alive, its memory stays bounded, posted events keep being handled within 250 ms, and it
// talks again once the server behaves, by the way the link is allowed to reconnect.
#include "ActivityLog.h"
#include "DownloadList.h"
#include "DownloadScan.h"
#include "HostilePeer.h"
#include "Core.h"
#include "LcdLink.h"
#include "MetWriter.h"
#include "Probes.h"
#include "basError.h"
#include "Settings.h"
#include "TestState.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QStringList commandLog(const ActivityLog &log)
{
    return log.lines(ActivityLog::List::Command);
}
QStringList statusLog(const ActivityLog &log)
{
    return log.lines(ActivityLog::List::Status);
}

int countContaining(const QStringList &lines, const QString &text, int from = 0)
{
    int n = 0;
    for (int i = from; i < lines.size(); ++i)
        n += lines.at(i).contains(text);
    return n;
}

} // namespace

class tst_HostilePeers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_boxes;
    ActivityLog m_log;
    Settings m_settings{m_log};

    void prepareDownloads()
    {
        const QString temp = m_dir.filePath(QStringLiteral("temp"));
        QDir().mkpath(temp);
        QDir().mkpath(m_dir.filePath(QStringLiteral("incoming")));
        for (int i = 1; i <= 3; ++i) {
            const QString base = QStringLiteral("%1.part").arg(i);
            MetWriter w;
            w.fileName(QStringLiteral("Datei %1.avi").arg(i))
                .size(1000000)
                .downloaded(1000 * i)
                .tempFileName(base);
            QVERIFY(w.writeTo(temp + u'/' + base + QStringLiteral(".met")));
            QFile data(temp + u'/' + base);
            QVERIFY(data.open(QIODevice::WriteOnly));
        }
        m_settings.TempVerz.set(temp);
        m_settings.Incoming.set(m_dir.filePath(QStringLiteral("incoming")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        TestState::resetLogAndBoxes(m_log, m_boxes);
        prepareDownloads();
    }

    void init()
    {
        TestState::resetLogAndBoxes(m_log, m_boxes);
        m_log.setDebugMode(true);
        TestState::setLinkDefaults(m_settings);
        m_settings.Timerjalcds.set(500);
    }

    void staysUsable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("rejected"); // the greeting is refused: only the apply button reconnects
        QTest::addColumn<bool>("dropped");  // the server ends the connection: the scan reconnects
        QTest::newRow("junk greeting") << int(HostilePeer::JunkGreeting) << true << false;
        QTest::newRow("greeting without CRLF") << int(HostilePeer::GreetingNoCrLf) << true << false;
        QTest::newRow("100 MB without a line end") << int(HostilePeer::Flood) << false << false;
        QTest::newRow("never answers") << int(HostilePeer::Silent) << false << false;
        QTest::newRow("one byte per second") << int(HostilePeer::OneBytePerSec) << false << false;
        QTest::newRow("closes mid-tick") << int(HostilePeer::CloseMidTick) << false << true;
        QTest::newRow("resets mid-tick") << int(HostilePeer::ResetMidTick) << false << true;
        QTest::newRow("terminate and configchange in answers")
            << int(HostilePeer::Unsolicited) << false << false;
    }

    void staysUsable()
    {
        QFETCH(int, mode);
        QFETCH(bool, rejected);
        QFETCH(bool, dropped);

        HostilePeer peer;
        QVERIFY(peer.listen());
        peer.mode = HostilePeer::Mode(mode);
        m_settings.jaLCDsPort.set(peer.port());

        auto core = std::make_unique<Core>(m_settings, m_log);
        QSignalSpy quit(core.get(), &Core::quitRequested);
        LcdLink &link = core->link();
        link.setWindowList(nullptr); // no desktop list here: "running" means the port answers
        link.MinPort = 1;
        link.MaxPort = 65535;
        QVERIFY(core->scan().IniteDonkey());
        core->scan().tmrGetInfo.setInterval(1000); // scans (and reconnects) every second
        core->scan().UpdateInfo();
        QCOMPARE(core->list().count(), 3);

        qint64 largestBuffer = 0;
        qint64 largestPending = 0;
        ResponsivenessProbe probe;
        probe.sample = [&] {
            largestBuffer = qMax<qint64>(largestBuffer, link.ReceiveBuffer().size());
            largestPending = qMax<qint64>(largestPending, link.wskjaLCDs.bytesAvailable());
        };
        const qint64 rssBefore = residentKb();
        const qint64 heapBefore = heapInUseKb();
        probe.start();
        core->link().InitjaLCDs();

        // The trouble, until its mode's sign has shown and a second more has passed. The check runs
        // inside the event loop: a tick waiting for answers holds the test's own waits meanwhile.
        QElapsedTimer troubleClock;
        troubleClock.start();
        auto troubleShown = [&]() -> bool {
            switch (peer.mode) {
            case HostilePeer::JunkGreeting:
            case HostilePeer::GreetingNoCrLf:
                return link.NoReconnect;
            case HostilePeer::Flood:
                return peer.floodDone() &&
                       countContaining(statusLog(m_log), QStringLiteral("Empfangspuffer voll")) == 1;
            case HostilePeer::Silent:
                return countContaining(statusLog(m_log), QStringLiteral("(2. Versuch)")) >= 1;
            case HostilePeer::OneBytePerSec:
                return troubleClock.elapsed() >= 7000;
            case HostilePeer::CloseMidTick:
            case HostilePeer::ResetMidTick:
                return countContaining(statusLog(m_log), QStringLiteral("Disconnnected.")) +
                           countContaining(statusLog(m_log), QStringLiteral("Fehler #")) >=
                       1;
            case HostilePeer::Unsolicited:
                return peer.lines().size() >= 40;
            default:
                return true;
            }
        };
        bool troubleOver = false;
        qint64 rssDuring = 0, heapDuring = 0, latency = 0, gap = 0;
        int handled = 0;
        QElapsedTimer shown;
        QTimer watch;
        watch.setInterval(50);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (troubleOver)
                return;
            if (!shown.isValid() && troubleShown())
                shown.start();
            if (shown.isValid() && shown.elapsed() >= 1000) {
                troubleOver = true;
                rssDuring = residentKb();
                heapDuring = heapInUseKb();
                latency = probe.maxLatencyMs;
                gap = probe.maxGapMs;
                handled = probe.handled;
                peer.mode = HostilePeer::Normal; // the server behaves again
            }
        });
        watch.start();
        QTRY_VERIFY_WITH_TIMEOUT(troubleOver, 120000);
        watch.stop();

        qInfo("posted event waited at most %lld ms, loop gap at most %lld ms, heap +%lld kB, resident +%lld "
              "kB, "
              "ReceiveBuffer at most %lld characters",
              latency, gap, heapDuring - heapBefore, rssDuring - rssBefore, largestBuffer);
        // Alive and bounded during the trouble.
        QVERIFY2(handled > 0, "no posted event was handled during the trouble");
        QVERIFY2(latency < 250, qPrintable(QStringLiteral("a posted event waited %1 ms").arg(latency)));
        QVERIFY2(gap < LoopGapLimitMs,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(gap)));
        QVERIFY(largestBuffer <= LcdLink::MaxReceiveBuffer);
        QVERIFY(largestPending <= LcdLink::MaxReceiveBuffer);
        // The flood is 100 MB (200 MB as text); anything kept of it would show far beyond this.
        QVERIFY2(heapDuring - heapBefore < 16 * 1024,
                 qPrintable(QStringLiteral("the heap grew by %1 kB").arg(heapDuring - heapBefore)));
        if (ResidentSizeMeaningful)
            QVERIFY2(rssDuring - rssBefore < 48 * 1024,
                     qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(rssDuring - rssBefore)));
        QCOMPARE(quit.count(), 0); // autostop is off: "terminate" ends nothing

        // The server behaves again.
        const int logMark = int(commandLog(m_log).size());
        if (rejected) {
            QCOMPARE(m_boxes.size(), 1);
            QVERIFY(m_boxes.first().startsWith(QStringLiteral("Falsche Version von jaLCDs!")));
            // Given up for the run: several scans later still no new connection.
            const int before = peer.connections();
            QTest::qWait(3500);
            QCOMPARE(peer.connections(), before);
            core->link().InitjaLCDs(); // the options window's apply button may
        } else if (dropped) {
            QCOMPARE(link.NoReconnect, false);
        }
        // Publishing goes on with clean answers: a whole tick of exchanges answered "00 OK".
        QTRY_VERIFY_WITH_TIMEOUT(
            countContaining(commandLog(m_log), QStringLiteral("setvar LCDfilename "), logMark) >= 2, 40000);
        QTRY_VERIFY_WITH_TIMEOUT(commandLog(m_log).size() > logMark + 30, 20000);
        const QStringList after = commandLog(m_log).mid(commandLog(m_log).size() - 20);
        for (const QString &line : after)
            QVERIFY2(line.endsWith(QStringLiteral("-> 00 OK")) ||
                         line.contains(QStringLiteral("-> 00 lcdsize")),
                     qPrintable(line));
        if (dropped) // the dropped connection and the one the scan made afterwards
            QVERIFY(peer.talkingConnections() >= 2);
        QCOMPARE(link.State(), 7);
        QCOMPARE(quit.count(), 0);
        for (const QString &line : commandLog(m_log))
            QVERIFY2(!line.contains(QStringLiteral("erminate")) && !line.contains(QStringLiteral("onfig")),
                     qPrintable(line));
        probe.stop();
        core->Shutdown();
    }

    void terminateInAnswersEndsWithAutostop()
    {
        HostilePeer peer;
        QVERIFY(peer.listen());
        peer.mode = HostilePeer::Unsolicited;
        m_settings.jaLCDsPort.set(peer.port());
        m_settings.jaLCDsAutostop.set(1);
        auto core = std::make_unique<Core>(m_settings, m_log);
        QSignalSpy quit(core.get(), &Core::quitRequested);
        core->link().setWindowList(nullptr);
        core->link().MinPort = 1;
        core->link().MaxPort = 65535;
        QVERIFY(core->scan().IniteDonkey());
        core->scan().UpdateInfo();
        core->link().InitjaLCDs();
        QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, 10000);
        QVERIFY(core->link().quitting());
        // Whatever still arrives or comes due sends nothing more and asks for no second end.
        const qsizetype sent = peer.lines().size();
        QTest::qWait(1500);
        QCOMPARE(peer.lines().size(), sent);
        QCOMPARE(quit.count(), 1);
        core->Shutdown();
    }
};

QTEST_GUILESS_MAIN(tst_HostilePeers)
#include "tst_hostilepeers.moc"
