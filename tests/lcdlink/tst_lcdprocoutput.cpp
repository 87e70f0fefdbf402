// SPDX-License-Identifier: GPL-3.0-or-later
// The output to LCDd as the program runs it (settings, rotation and client together) against an
// LCDd stand-in: the first frame after the greeting is laid out for the display the greeting
// described, a total speed that overflows shows the largest value with one status line, and a
// host name whose first address is dead connects by the next one.
#include "ActivityLog.h"
#include "DownloadSource.h"
#include "FormatByte.h"
#include "LcdProcOutput.h"
#include "LcdProcPeer.h"
#include "Settings.h"
#include "TestState.h"
#include "UnansweredPort.h"

#include <QSignalSpy>
#include <QtTest>
#include <limits>

namespace {

class ListSource : public DownloadSource {
public:
    QList<DownloadValues> rows;
    qint32 count() const override { return qint32(rows.size()); }
    bool values(qint32 position, DownloadValues &out) const override
    {
        if (position < 1 || position > rows.size())
            return false;
        out = rows.at(position - 1);
        return true;
    }
    void fill(int n)
    {
        rows.clear();
        for (int k = 1; k <= n; ++k) {
            DownloadValues v;
            v.FileName = QStringLiteral("Datei %1").arg(k);
            v.PercentComplete = 10 * k;
            v.Speed = 1000 * k;
            v.Status = QStringLiteral("Transferring...");
            rows << v;
        }
    }
};

// The lines sent for one widget of a screen ("widget_set overview slot3 ...").
QList<QByteArray> widgetSets(const QList<QByteArray> &lines, const QByteArray &screenAndWidget)
{
    QList<QByteArray> out;
    for (const QByteArray &l : lines)
        if (l.startsWith("widget_set " + screenAndWidget + ' '))
            out << l;
    return out;
}

} // namespace

class tst_LcdProcOutput : public QObject {
    Q_OBJECT

    ActivityLog m_log;
    QStringList m_boxes;
    Settings m_settings{m_log};

    // An output started on peer; waits until its first update has been answered.
    bool startOn(LcdProcOutput &output, LcdProcPeer &peer)
    {
        m_settings.LCDprocServer.set(QStringLiteral("127.0.0.1"));
        m_settings.LCDprocPort.set(peer.port());
        QSignalSpy updated(&output.client(), &LcdProcClient::updated);
        output.reconnect();
        return updated.wait(10000) && output.client().state() == LcdProcClient::State::Ready;
    }

private slots:
    void init()
    {
        TestState::resetLogAndBoxes(m_log, m_boxes);
        m_settings.LCDprocServer.set(QString());
        m_settings.Timerjalcds.set(10000); // only the frames the test asks for
    }

    void firstFrameFitsTheDisplay_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("downloads");
        QTest::newRow("20x2, three downloads") << 2 << 3;
        QTest::newRow("20x4, six downloads") << 4 << 6;
        QTest::newRow("20x6, six downloads") << 6 << 6;
        QTest::newRow("20x8, ten downloads") << 8 << 10;
    }
    // The first update after the greeting has a slot for every line of the display, and the
    // download of the moment is the first one.
    void firstFrameFitsTheDisplay()
    {
        QFETCH(int, rows);
        QFETCH(int, downloads);
        LcdProcPeer peer;
        peer.Rows = rows;
        QVERIFY(peer.listen());
        ListSource source;
        source.fill(downloads);
        LcdProcOutput output(m_settings, source);
        QVERIFY(startOn(output, peer));
        const QList<QByteArray> lines = peer.lines();
        for (int slot = 1; slot <= rows; ++slot) {
            const QByteArray id = "overview slot" + QByteArray::number(slot);
            const QList<QByteArray> sets = widgetSets(lines, id);
            QVERIFY2(sets.size() == 1 && sets.first().contains("\"Datei " + QByteArray::number(slot) + '"'),
                     qPrintable(QString::fromLatin1(lines.join('\n'))));
        }
        QVERIFY(widgetSets(lines, "overview slot" + QByteArray::number(rows + 1)).isEmpty());
        QVERIFY(widgetSets(lines, "download name").value(0).endsWith("\"Datei 1\""));
    }

    // Speeds of damaged or hostile files whose sum passes 64 bits: the display shows the largest
    // total, and the overflow is one status line for as long as it lasts (a new one when it comes back).
    void overflowingTotal()
    {
        constexpr qint64 Largest = std::numeric_limits<qint64>::max();
        LcdProcPeer peer;
        QVERIFY(peer.listen());
        ListSource source;
        source.fill(2);
        source.rows[0].Speed = Largest / 2 + 1;
        source.rows[1].Speed = Largest / 2 + 1;
        LcdProcOutput output(m_settings, source);
        QStringList lines;
        connect(&output, &LcdProcOutput::logLine, this, [&](const QString &text, bool force) {
            if (force)
                lines << text;
        });
        QVERIFY(startOn(output, peer));
        const QByteArray largest = (FormatByte(Largest) + QStringLiteral("/s")).toLatin1();
        QVERIFY(widgetSets(peer.lines(), "overview total").value(0).endsWith(' ' + largest + '"'));
        QSignalSpy updated(&output.client(), &LcdProcClient::updated);
        // One tick, to its answer (a tick with nothing new is answered at once).
        auto tick = [&] {
            const auto before = updated.size();
            output.tick();
            return QTest::qWaitFor([&] { return updated.size() > before; }, 5000);
        };
        for (int t = 0; t < 3; ++t)
            QVERIFY(tick());
        QCOMPARE(lines, QStringList{QStringLiteral(
                            "LCDproc: Überlauf der Gesamtgeschwindigkeit, angezeigt wird der größte Wert")});
        source.rows[1].Speed = 1000;
        QVERIFY(tick());
        QCOMPARE(lines.size(), 1);
        source.rows[1].Speed = Largest;
        QVERIFY(tick());
        QCOMPARE(lines.size(), 2);
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(peer.connections(), 1);
    }

    // A name whose first address drops packets: LCDd behind the second one is reached at once,
    // not after the first's five seconds (then again at every retry).
    void firstAddressDead()
    {
        UnansweredPort dead;
        QVERIFY(dead.port() != 0);
        LcdProcPeer peer;
        QVERIFY(peer.listen());
        LcdProcClient client;
        QStringList status;
        connect(&client, &LcdProcClient::logLine, this, [&](const QString &text, bool force) {
            if (force)
                status << text;
        });
        client.setResolver(
            [&](const QString &, quint16 port, QObject *context,
                std::function<void(const QList<HostConnector::Endpoint> &, const QString &)> done) {
                const QList<HostConnector::Endpoint> endpoints{
                    {QHostAddress(QHostAddress::LocalHost), dead.port()},
                    {QHostAddress(QHostAddress::LocalHost), port}};
                QMetaObject::invokeMethod(
                    context, [=] { done(endpoints, QString()); }, Qt::QueuedConnection);
            });
        client.start(QStringLiteral("zwei.test"), peer.port());
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), LcdProcClient::State::Ready, 20000);
        QCOMPARE(peer.connections(), 1);
        QCOMPARE(status, QStringList{QStringLiteral(
                                         "LCDproc: Verbunden mit LCDd 0.5.9 auf zwei.test:%1, Anzeige 20x4")
                                         .arg(peer.port())});
    }
};

QTEST_GUILESS_MAIN(tst_LcdProcOutput)
#include "tst_lcdprocoutput.moc"
