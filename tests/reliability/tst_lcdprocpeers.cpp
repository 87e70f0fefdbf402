// SPDX-License-Identifier: GPL-3.0-or-later
// The LCDproc output against an LCDd stand-in that misbehaves: refusals, unasked lines around the
// answers, floods, silence, a close in the middle of an update. Through each the event loop stays
// free, memory stays bounded, and once the server behaves the display is brought up to date again.
#include "LcdProcClient.h"
#include "LcdProcPeer.h"
#include "Probes.h"

#include <QtTest>

namespace {

DisplayContent contentAt(int tick)
{
    DisplayContent c;
    c.Name = QStringLiteral("Film.avi");
    c.Percent = QString::number(tick % 100);
    c.Status = QStringLiteral("Transferring...");
    c.Speed = QStringLiteral("%1 KB/s").arg(tick);
    c.Slots = QStringList{QStringLiteral("Film.avi"), QString(), QString(), QString()};
    c.SpeedTotal = c.Speed;
    return c;
}

} // namespace

class tst_LcdProcPeers : public QObject {
    Q_OBJECT
private slots:
    void staysUsable_data();
    void staysUsable();
};

void tst_LcdProcPeers::staysUsable_data()
{
    QTest::addColumn<int>("mode");
    // 0: the connection stays through the trouble; 1: the trouble ends it and a new one follows;
    // 2: either (answers lost in a flood cut from the buffer count as no answer).
    QTest::addColumn<int>("reconnects");
    QTest::newRow("refuses every widget") << int(LcdProcPeer::Refusing) << 0;
    QTest::newRow("unasked lines around the answers") << int(LcdProcPeer::Chatty) << 0;
    QTest::newRow("100 MB of key lines") << int(LcdProcPeer::FloodLines) << 0;
    QTest::newRow("100 MB without a line end") << int(LcdProcPeer::FloodNoLineEnd) << 2;
    QTest::newRow("never answers") << int(LcdProcPeer::Silent) << 1;
    QTest::newRow("greets, then never answers") << int(LcdProcPeer::SilentAfterHello) << 1;
    QTest::newRow("closes in the middle of an update") << int(LcdProcPeer::CloseMidUpdate) << 1;
}

void tst_LcdProcPeers::staysUsable()
{
    QFETCH(int, mode);
    QFETCH(int, reconnects);

    LcdProcPeer peer;
    QVERIFY(peer.listen());
    peer.mode = LcdProcPeer::Mode(mode);

    LcdProcClient client;
    QStringList status, debug;
    connect(&client, &LcdProcClient::logLine, this,
            [&](const QString &text, bool force) { (force ? status : debug) << text; });
    QList<int> updates;
    connect(&client, &LcdProcClient::updated, this, [&updates](int n) { updates << n; });

    // The publishing tick, five times a second, with a speed that changes every time.
    int tick = 0;
    QTimer ticks;
    ticks.setInterval(200);
    connect(&ticks, &QTimer::timeout, this, [&] { client.show(contentAt(++tick)); });

    ResponsivenessProbe probe;
    int floodTicks = 0;
    peer.floodHeld = true;
    probe.sample = [&] {
        if (peer.floodHeld && peer.floodSent() > 0 && ++floodTicks >= 5)
            peer.floodHeld = false;
    };
    const qint64 heapBefore = heapInUseKb();
    const qint64 rssBefore = residentKb();
    probe.start();
    ticks.start();
    client.start(QStringLiteral("127.0.0.1"), peer.port());

    auto troubleShown = [&]() -> bool {
        switch (peer.mode) {
        case LcdProcPeer::Refusing:
            return debug.size() >= 3;
        case LcdProcPeer::Chatty:
            return updates.size() >= 10;
        case LcdProcPeer::FloodLines:
        case LcdProcPeer::FloodNoLineEnd:
            return peer.floodDone();
        case LcdProcPeer::Silent:
        case LcdProcPeer::SilentAfterHello:
            return client.status().contains(QStringLiteral("antwortet nicht"));
        case LcdProcPeer::CloseMidUpdate:
            return client.status().contains(QStringLiteral("unterbrochen"));
        default:
            return true;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(troubleShown(), 120000);
    // The trouble lasts until the probe has ticked through some of it: on a quiet machine every
    // sign above can show before its first tick. A flood goes on past its 100 MB until five ticks
    // came while it ran (a slow machine has had them long before); the other troubles last while
    // their mode stays.
    const int handledWhenShown = probe.handled;
    QTRY_VERIFY_WITH_TIMEOUT(probe.handled >= handledWhenShown + 5, 30000);
    const qint64 heapDuring = heapInUseKb();
    const qint64 rssDuring = residentKb();
    const qint64 latency = probe.maxLatencyMs;
    const qint64 gap = probe.maxGapMs;
    qInfo("posted event waited at most %lld ms, loop gap at most %lld ms, heap +%lld kB, resident +%lld kB",
          latency, gap, heapDuring - heapBefore, rssDuring - rssBefore);
    QVERIFY2(probe.handled > 0, "no posted event was handled during the trouble");
    QVERIFY2(latency < 250, qPrintable(QStringLiteral("a posted event waited %1 ms").arg(latency)));
    QVERIFY2(gap < LoopGapLimitMs,
             qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(gap)));
    QVERIFY2(heapDuring - heapBefore < 16 * 1024,
             qPrintable(QStringLiteral("the heap grew by %1 kB").arg(heapDuring - heapBefore)));
    if (ResidentSizeMeaningful)
        QVERIFY2(rssDuring - rssBefore < 48 * 1024,
                 qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(rssDuring - rssBefore)));
    if (peer.mode == LcdProcPeer::Refusing) {
        // Each refusal is noted for the command list with the command it answered; the output goes on.
        QVERIFY2(debug.first().contains(QStringLiteral("widget_set")) &&
                     debug.first().contains(QStringLiteral("huh?")),
                 qPrintable(debug.first()));
        QCOMPARE(client.state(), LcdProcClient::State::Ready);
    }
    if (reconnects == 0) {
        QCOMPARE(peer.connections(), 1);
        // A flood fills the receive buffer; that is noted once, nothing else is.
        for (const QString &line : debug)
            QVERIFY2(peer.mode == LcdProcPeer::Refusing || line.contains(QStringLiteral("verworfen")),
                     qPrintable(line));
    }

    // The server behaves again: the display is brought up to date and kept so.
    peer.mode = LcdProcPeer::Normal;
    const int updatesBefore = int(updates.size());
    QTRY_VERIFY_WITH_TIMEOUT(
        client.state() == LcdProcClient::State::Ready && updates.size() >= updatesBefore + 5, 30000);
    if (reconnects == 1)
        QVERIFY(peer.connections() >= 2);
    // A tick with nothing new sends nothing.
    ticks.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!client.updating(), 5000);
    const quint64 sent = client.commandsSent();
    const int before = int(updates.size());
    client.show(contentAt(tick));
    QTRY_COMPARE_WITH_TIMEOUT(updates.size(), before + 1, 5000);
    QCOMPARE(updates.last(), 0);
    QCOMPARE(client.commandsSent(), sent);
    probe.stop();
    // Each new state of the link made one line; the troubles repeated over retries add none. The
    // greeting was always understood: nothing of an earlier connection was taken for it.
    QVERIFY2(status.size() <= 6, qPrintable(status.join(u'\n')));
    for (const QString &line : status)
        QVERIFY2(!line.contains(QStringLiteral("Unerwartete")), qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_LcdProcPeers)
#include "tst_lcdprocpeers.moc"
