// SPDX-License-Identifier: GPL-3.0-or-later
// The link's jobs on the wire: one at a time and one command of it at a time, ticks that come due
// meanwhile are skipped, blanking waits for its turn, quitting ends everything at once, and the
// event loop keeps running while an answer is awaited.

#include "LinkRig.h"
#include "PacedServer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

constexpr qint32 AllVars = 1048575;

// The lines of a tick with two downloads and the default mask once the width is known: the single
// set for the download at `single`, the two slots, then slots 3 and 4 empty.
QStringList tickOfTwo(const ListSource &src, int single)
{
    const DownloadValues &v = src.items.at(single - 1);
    QStringList out{
        QStringLiteral("setvar LCDfilename ") + Publisher::FileNameText(v.FileName, single, 20, false),
        QStringLiteral("setvar LCDformat ") + v.FileFormat,
        QStringLiteral("setvar LCDtype ") + v.FileType,
        QStringLiteral("setvar LCDspeed ") + FormatByte(v.Speed) + QStringLiteral("/s"),
        QStringLiteral("setvar LCDsize ") + FormatByte(v.Size),
        QStringLiteral("setvar LCDsizecopied ") + FormatByte(v.SizeCopied),
        QStringLiteral("setvar LCDpercent ") + QString::number(v.PercentComplete),
        QStringLiteral("setvar LCDstatus ") + v.Status,
        QStringLiteral("setvar LCDpriority ") + v.Priority,
    };
    for (int pos = 1; pos <= 2; ++pos)
        out << QStringLiteral("setvar LCDfilename%1 ").arg(pos) +
                   Publisher::FileNameText(src.items.at(pos - 1).FileName, pos, 20, false);
    out << QStringLiteral("setvar LCDfilename3") << QStringLiteral("setvar LCDfilename4");
    return out;
}

} // namespace

class tst_LcdJobs : public QObject {
    Q_OBJECT
private slots:
    void init() { resetLinkTest(m_log, m_settings); }

    void nothingInterleaves();
    void tickSkippedWhileTheWireIsHeld_data();
    void tickSkippedWhileTheWireIsHeld();
    void blankingDuringTheHandshakeRunsAfterTheGreeting();
    void quittingEndsEveryPendingExchange();
    void eventLoopKeepsRunningDuringAnExchange();

private:
    ActivityLog m_log;
    Settings m_settings{m_log};
};

// Ticks due far more often than they can run, blanking runs and single commands asked for all the
// while: on the wire every job stays whole, and no request goes out before the one before it has
// its answer.
void tst_LcdJobs::nothingInterleaves()
{
    PacedServer server;
    server.greeting = "jaLCDs version 3.02.000\r\n";
    server.delayMs = 2;
    server.reply = [](const QByteArray &line) {
        return line == "lcdsize" ? QByteArray("00 lcdsize=20x04\r\n") : QByteArray("00 OK\r\n");
    };
    QVERIFY(server.listen());
    LinkRig rig(m_settings, m_log);
    rig.source.fill(2);
    m_settings.jaLCDsPort.set(server.port());
    QVERIFY(rig.connectAccepted());

    int asked = 0;
    QTimer others;
    connect(&others, &QTimer::timeout, this, [&] {
        ++asked;
        if (asked % 2)
            rig.link.ResetArray(true, AllVars);
        else
            rig.link.Command(QStringLiteral("setvar Probe"), QString::number(asked), true, false, 5);
    });
    rig.link.tmrjaLCDs.start(10);
    others.start(100);
    QTRY_VERIFY_WITH_TIMEOUT(rig.link.skippedTicks() >= 10 && server.lines.size() >= 300, 30000);
    rig.link.tmrjaLCDs.stop();
    others.stop();
    QVERIFY(rig.settle());

    QCOMPARE(server.overlaps, 0);
    QStringList wire;
    for (const QByteArray &l : server.lines)
        wire << QString::fromLatin1(l);
    // A tick: its single set, then slots 1 to 4; a blanking run: bits 11 to 18 of each slot, then
    // the total; a single command: one line.
    QStringList blanking;
    for (int s = 1; s <= 4; ++s)
        for (int k = 1; k < 9; ++k)
            blanking << QStringLiteral("setvar ") + Publisher::VarName(k) + QString::number(s);
    blanking << QStringLiteral("setvar LCDspeedtotal");
    int ticks = 0, blankings = 0, singles = 0;
    for (int i = 0; i < wire.size();) {
        const QString &l = wire.at(i);
        if (l == QStringLiteral("lcdsize") || l.startsWith(QStringLiteral("setvar LCDfilename $fix:"))) {
            // The first tick asks the width; the single set shows position 1 or 2 by turns.
            const int first = l == QStringLiteral("lcdsize") ? i + 1 : i;
            const int single = wire.value(first).mid(24, 1).toInt();
            QVERIFY2(single == 1 || single == 2, qPrintable(wire.value(first)));
            const QStringList want = tickOfTwo(rig.source, single);
            QCOMPARE(wire.mid(first, want.size()), want);
            i = first + int(want.size());
            ++ticks;
        } else if (l == blanking.first()) {
            QCOMPARE(wire.mid(i, blanking.size()), blanking);
            i += int(blanking.size());
            ++blankings;
        } else {
            QVERIFY2(l.startsWith(QStringLiteral("setvar Probe ")), qPrintable(l));
            ++i;
            ++singles;
        }
    }
    QVERIFY(ticks > 0 && blankings > 0 && singles > 0);
}

void tst_LcdJobs::tickSkippedWhileTheWireIsHeld_data()
{
    QTest::addColumn<QString>("holder");
    QTest::newRow("a tick") << "tick";
    QTest::newRow("a blanking run") << "blanking";
    QTest::newRow("a single command") << "command";
    QTest::newRow("the handshake") << "handshake";
}

void tst_LcdJobs::tickSkippedWhileTheWireIsHeld()
{
    QFETCH(QString, holder);
    LinkRig rig(m_settings, m_log);
    rig.source.fill(2);
    if (holder == QStringLiteral("handshake")) {
        rig.server.options.SendGreeting = false; // its wait holds the wire for the greeting's time
        rig.link.InitjaLCDs();
        QTRY_VERIFY(rig.server.connectionCount() == 1 && rig.link.State() == 7);
    } else {
        QVERIFY(rig.connectAccepted());
        QVERIFY(rig.tick());
        rig.take();
        rig.server.options.AnswerDelayMs = 300; // each answer holds the wire a while
        if (holder == QStringLiteral("tick"))
            rig.link.tmrjaLCDs_Timer();
        else if (holder == QStringLiteral("blanking"))
            rig.link.ResetArray(true, AllVars);
        else
            rig.link.Command(QStringLiteral("setvar LCDstatus"), QStringLiteral("x"), true, false, 5);
        QTRY_COMPARE(rig.server.receivedLines().size(), 1);
    }
    QVERIFY(rig.link.wireBusy());
    const int skippedBefore = rig.link.skippedTicks();
    const qint32 filePos = rig.link.publisher().FilePos;
    rig.link.tmrjaLCDs_Timer();
    QCOMPARE(rig.link.skippedTicks(), skippedBefore + 1);
    QCOMPARE(rig.link.publisher().FilePos, filePos); // the skipped tick moved nothing on
    rig.server.options.AnswerDelayMs = 0;
    QVERIFY(rig.settle());
    if (holder == QStringLiteral("tick")) {
        QCOMPARE(rig.take().size(), 13); // one tick, not two
    } else if (holder == QStringLiteral("blanking")) {
        QCOMPARE(rig.take().size(), 33);
    } else if (holder == QStringLiteral("command")) {
        QCOMPARE(rig.take(), QStringList{QStringLiteral("setvar LCDstatus x")});
    } else {
        QCOMPARE(rig.take(), QStringList());
        QCOMPARE(logLines(m_log, ActivityLog::List::Status).last(), QStringLiteral("Keine Antwort"));
    }
    // Once the wire is free, the next tick runs.
    rig.link.tmrjaLCDs_Timer();
    QCOMPARE(rig.link.skippedTicks(), skippedBefore + 1);
}

void tst_LcdJobs::blankingDuringTheHandshakeRunsAfterTheGreeting()
{
    LinkRig rig(m_settings, m_log);
    rig.source.fill(1);
    rig.server.options.SplitGreeting = true; // the handshake lasts a little
    rig.link.InitjaLCDs();
    QVERIFY(rig.link.wireBusy());
    m_settings.jaLCDsShowVars.set(2047 - 1024); // the numbered file names switched off
    rig.link.ResetArray(true, 2047);
    rig.link.tmrjaLCDs_Timer(); // skipped: the greeting is not judged yet
    QVERIFY(rig.settle());
    QCOMPARE(rig.link.State(), 7);
    QCOMPARE(rig.take(), (QStringList{"setvar LCDfilename1", "setvar LCDfilename2", "setvar LCDfilename3",
                                      "setvar LCDfilename4"}));
    QCOMPARE(rig.link.skippedTicks(), 1);
}

void tst_LcdJobs::quittingEndsEveryPendingExchange()
{
    LinkRig rig(m_settings, m_log);
    rig.source.fill(2);
    QVERIFY(rig.connectAccepted());
    QVERIFY(rig.tick());
    rig.take();
    rig.server.options.Answer = false;
    m_log.clear();
    rig.link.tmrjaLCDs_Timer();
    rig.link.ResetArray(true, AllVars);
    QString result;
    int results = 0;
    rig.link.Command(QStringLiteral("setvar Probe"), QStringLiteral("1"), true, false, 5,
                     [&](const QString &r) {
                         result = r;
                         ++results;
                     });
    QTRY_COMPARE(rig.server.receivedLines().size(), 1);
    QVERIFY(rig.link.wireBusy());

    rig.link.setQuitting();
    QVERIFY(!rig.link.wireBusy());
    QCOMPARE(results, 1); // the waiting command hears of it at once
    QCOMPARE(result, QStringLiteral("00 Fehler"));
    // Past the first try's limit: no second try, nothing of the other jobs, no status line.
    QTest::qWait(LcdLink::AnswerWaitMs + 300);
    QCOMPARE(rig.server.receivedLines().size(), 1);
    QCOMPARE(results, 1);
    QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
    // Nothing new starts either.
    rig.link.tmrjaLCDs_Timer();
    rig.link.ResetArray(true, AllVars);
    QVERIFY(!rig.link.wireBusy());
}

void tst_LcdJobs::eventLoopKeepsRunningDuringAnExchange()
{
    LinkRig rig(m_settings, m_log);
    rig.source.fill(1);
    QVERIFY(rig.connectAccepted());
    rig.server.options.Answer = false;
    rig.link.Command(QStringLiteral("setvar LCDstatus"), QStringLiteral("x"), true, false, 5);
    QTRY_COMPARE(rig.server.receivedLines().size(), 1);

    // Events posted while the answer is awaited are handled at once.
    qint64 longest = 0;
    int handled = 0;
    QTimer poster;
    connect(&poster, &QTimer::timeout, this, [&] {
        auto posted = std::make_shared<QElapsedTimer>();
        posted->start();
        QTimer::singleShot(0, this, [&, posted] {
            longest = std::max(longest, posted->elapsed());
            ++handled;
        });
    });
    poster.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(handled >= 50, 10000);
    poster.stop();
    QVERIFY(rig.link.wireBusy()); // all of it inside the one exchange's tries
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("a posted event waited %1 ms").arg(longest)));
    rig.link.setQuitting();
}

QTEST_GUILESS_MAIN(tst_LcdJobs)
#include "tst_lcdjobs.moc"
