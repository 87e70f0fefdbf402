// SPDX-License-Identifier: GPL-3.0-or-later
// The whole chain to a real LCDd without a window: eDonkey's files -> scan -> the output to LCDd,
// started from the settings and fed at the publishing interval; switched off and on through the
// setting; and never held up by a jaLCDs that does not answer.
#include "Core.h"

#include "ActivityLog.h"
#include "DownloadList.h"
#include "DownloadScan.h"
#include "JalcdsStandin.h"
#include "LcdDaemon.h"
#include "LcdLink.h"
#include "LcdProcOutput.h"
#include "MetWriter.h"
#include "Settings.h"
#include "TestState.h"
#include "basWindows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs a whole Core against a real LCDd and judges it by the frames that LCDd shows. Each test
// readies the daemon, the settings and the .met files, then builds its Core, calls the scan's
// timer slot by hand and waits for a frame naming the wanted download. The log and the settings
// outlive the single test, so init puts them back and supplies a new directory each time. Without
// LCDd on the machine nothing here runs.
class tst_LcdProcWiring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void startsFromTheSettingsAndFollowsTheScan();
    void settingSwitchesTheOutput();
    void silentJaLCDsHoldsNothingUp();

private:
    // The size is fixed at 1000000, so downloaded sets the percentage: 250000 gives 25%. The paths
    // are joined without a separator and count on TempVerz() ending in a slash. A failing QVERIFY
    // leaves only this helper; the calling test goes on, though marked as failed.
    void addDownload(const QString &base, const QString &fileName, quint32 downloaded)
    {
        MetWriter w;
        w.fileName(fileName)
            .size(1000000)
            .downloaded(downloaded)
            .fileType(QStringLiteral("Video"))
            .fileFormat(QStringLiteral("avi"))
            .tempFileName(base)
            .priority(2)
            .status(0);
        QVERIFY(w.writeTo(m_settings.TempVerz() + base + QStringLiteral(".met")));
        // Opening for writing is enough to create the data file. It stays empty, as the percentage
        // comes from the numbers in the .met.
        QFile f(m_settings.TempVerz() + base);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    static bool showsName(const LcdDaemon::Frame &f, const QString &name)
    {
        // The size is checked first because a wait that times out hands back an empty frame, where
        // f[0] would be out of range. The name must fit the 20 columns whole to match.
        return f.size() == 4 && f[0].startsWith(name) && f[1].endsWith(u'%');
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    ActivityLog m_log;
    // Has to stay below m_log, which it takes at construction: members are built in the order of
    // their declaration.
    Settings m_settings{m_log};
    QStringList m_boxes;
};

void tst_LcdProcWiring::initTestCase()
{
    QString reason;
    // A skip in initTestCase skips all the tests of the class.
    if (!LcdDaemon::installed(&reason))
        QSKIP(qPrintable(reason));
}

void tst_LcdProcWiring::init()
{
    TestState::resetLogAndBoxes(m_log, m_boxes);
    // Replacing the pointer deletes the previous test's directory with its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir(QStringLiteral("temp"));
    QDir(m_dir->path()).mkdir(QStringLiteral("incoming"));
    m_settings.TempVerz.set(m_dir->filePath(QStringLiteral("temp")));
    m_settings.Incoming.set(m_dir->filePath(QStringLiteral("incoming")));
    TestState::setLinkDefaults(m_settings);
    // Comes after setLinkDefaults so that these values have the last word. An empty server name
    // keeps an output off.
    m_settings.jaLCDsServer.set(QString()); // no jaLCDs unless a case wants one
    m_settings.LCDprocServer.set(QString());
    m_settings.Timerjalcds.set(500);
}

void tst_LcdProcWiring::startsFromTheSettingsAndFollowsTheScan()
{
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    // Written before the Core exists: the output must start from what it finds in the settings,
    // with no change to tell it.
    m_settings.LCDprocServer.set(QStringLiteral("127.0.0.1"));
    m_settings.LCDprocPort.set(lcdd.port());
    addDownload(QStringLiteral("001.part"), QStringLiteral("Erster Film.avi"), 250000);

    Core core(m_settings, m_log);
    // The output to LCDd takes its interval from Timerjalcds, set to 500 in init.
    QCOMPARE(core.lcdproc().timer().interval(), 500);
    // Called directly instead of waiting for the scan timer. The list is complete when the call
    // returns, so the count needs no wait.
    core.scan().tmrGetInfo_Timer();
    QCOMPARE(core.list().count(), 1);
    const LcdDaemon::Frame f = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &fr) { return showsName(fr, QStringLiteral("Erster Film.avi")); }, 10000);
    QVERIFY2(!f.isEmpty(),
             qPrintable(LcdDaemon::show(lcdd.latest()) + u'\n' + core.lcdproc().client().status()));
    QVERIFY2(f[1].endsWith(QStringLiteral("  25%")), qPrintable(f[1]));

    // A second download: the ticks take turns between the two.
    addDownload(QStringLiteral("002.part"), QStringLiteral("Zweiter Film.avi"), 750000);
    core.scan().tmrGetInfo_Timer();
    QCOMPARE(core.list().count(), 2);
    const LcdDaemon::Frame second = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &fr) { return showsName(fr, QStringLiteral("Zweiter Film.avi")); }, 10000);
    QVERIFY2(!second.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));
    QVERIFY2(second[1].endsWith(QStringLiteral("  75%")), qPrintable(second[1]));
    const LcdDaemon::Frame first = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &fr) { return showsName(fr, QStringLiteral("Erster Film.avi")); }, 10000);
    QVERIFY2(!first.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));
    core.Shutdown();
    // Read without a wait: the client has to be off by the time Shutdown returns.
    QCOMPARE(core.lcdproc().client().state(), LcdProcClient::State::Off);
}

void tst_LcdProcWiring::settingSwitchesTheOutput()
{
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    // Only the port is set. The server name is still empty from init, so the output must stay off
    // although a daemon is listening.
    m_settings.LCDprocPort.set(lcdd.port());
    addDownload(QStringLiteral("001.part"), QStringLiteral("Film.avi"), 500000);

    Core core(m_settings, m_log);
    core.scan().tmrGetInfo_Timer();
    QCOMPARE(core.lcdproc().client().state(), LcdProcClient::State::Off);
    QVERIFY(!core.lcdproc().timer().isActive());

    m_settings.LCDprocServer.set(QStringLiteral("127.0.0.1")); // the check box, on
    QVERIFY(
        !lcdd.waitForFrame(
                 [](const LcdDaemon::Frame &fr) { return showsName(fr, QStringLiteral("Film.avi")); }, 10000)
             .isEmpty());
    // Typing another host does not reconnect by itself; "Übernehmen" does.
    m_settings.LCDprocServer.set(QStringLiteral("localhost"));
    QCOMPARE(core.lcdproc().client().state(), LcdProcClient::State::Ready);
    core.lcdproc().reconnect();
    // Connecting can be seen only because no event loop runs between these two lines; the wait
    // below lets the connection complete.
    QCOMPARE(core.lcdproc().client().state(), LcdProcClient::State::Connecting);
    QTRY_COMPARE_WITH_TIMEOUT(core.lcdproc().client().state(), LcdProcClient::State::Ready, 5000);

    m_settings.LCDprocServer.set(QString()); // off: LCDd takes our screens away
    QCOMPARE(core.lcdproc().client().state(), LcdProcClient::State::Off);
    // With no client screen left LCDd shows its own. Waiting for that proves that the daemon has
    // let go of ours, which the client's state alone would not.
    QVERIFY(!lcdd.waitForFrame(
                     [](const LcdDaemon::Frame &fr) {
                         // The rows are joined so that the text counts in whichever of them it
                         // stands.
                         return fr.join(QString()).contains(QStringLiteral("LCDproc Server"));
                     },
                     5000)
                 .isEmpty());
    core.Shutdown();
}

void tst_LcdProcWiring::silentJaLCDsHoldsNothingUp()
{
    // jaLCDs greets and then never answers: each of its commands waits out its tries.
    JalcdsStandin jalcds;
    jalcds.options.Answer = false;
    QVERIFY(jalcds.listen(0));
    m_settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    // The system picked the port in listen(0), so it can be read only after that.
    m_settings.jaLCDsPort.set(jalcds.port());
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    m_settings.LCDprocServer.set(QStringLiteral("127.0.0.1"));
    m_settings.LCDprocPort.set(lcdd.port());
    // Gives 001.part to 003.part at 10, 20 and 30 percent.
    for (int i = 1; i <= 3; ++i)
        addDownload(QStringLiteral("00%1.part").arg(i), QStringLiteral("Film %1.avi").arg(i),
                    100000 * quint32(i));

    Core core(m_settings, m_log);
    core.link().MinPort = 1;
    core.link().MaxPort = 65535;
    auto windows = std::make_shared<FixedWindowList>();
    windows->Windows = {{1, QStringLiteral("jaLCDs 3.02.000"), false}};
    core.link().setWindowList(windows);
    core.scan().tmrGetInfo_Timer(); // and the reconnect to jaLCDs after it
    // The link must be open before the frames are counted, or the loop below would not show that a
    // silent jaLCDs holds nothing up.
    QTRY_VERIFY_WITH_TIMEOUT(jalcds.connectionCount() == 1, 10000);

    // While jaLCDs keeps its link waiting, LCDd gets every download in turn.
    for (int i : {1, 2, 3, 1}) {
        // Asking for 1 again after 3 checks that the turns start over.
        const QString name = QStringLiteral("Film %1.avi").arg(i);
        const LcdDaemon::Frame f =
            lcdd.waitForFrame([&name](const LcdDaemon::Frame &fr) { return showsName(fr, name); }, 10000);
        QVERIFY2(!f.isEmpty(), qPrintable(name + u'\n' + LcdDaemon::show(lcdd.latest())));
    }
    // ... and the jaLCDs link is waiting for its answers still.
    QVERIFY(!jalcds.receivedLines().isEmpty());
    // Still busy after four frames: LCDd was served during the wait for jaLCDs, not after it had
    // ended.
    QVERIFY(core.link().wireBusy());
    core.Shutdown();
}

QTEST_GUILESS_MAIN(tst_LcdProcWiring)
#include "tst_lcdprocwiring.moc"
