// SPDX-License-Identifier: GPL-3.0-or-later
// The whole chain without a window: eDonkey's files -> scan -> reconnect -> publishing -> stand-in.

#include "Core.h"

#include "ActivityLog.h"
#include "DownloadList.h"
#include "DownloadScan.h"
#include "JalcdsStandin.h"
#include "LcdLink.h"
#include "LcdProcOutput.h"
#include "MetWriter.h"
#include "Settings.h"
#include "StatusSummary.h"
#include "TestState.h"
#include "basError.h"
#include "basWindows.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include "HeldPort.h"
#include <QTest>
#include <algorithm>

class tst_Core : public QObject {
    Q_OBJECT
private slots:
    void init();
    void scanConnectsAndPublishes();
    void terminateWithAutostopQuits();
    void settingChangesReachTheCore();
    void folderGoneBlanksTheLcdUntilItIsBack();
    void summaryFollowsTheOutputsAndKeepsTheFirstError();
    void newFolderScansAtOnce();

private:
    // A download is a pair of files, the .met with the details and the part file of the same base
    // name, here left empty. TempVerz() ends in a separator, so the names can be appended
    // directly. 250000 of 1000000 bytes is the 25 percent the cases look for.
    void addDownload(const QString &base, const QString &fileName)
    {
        MetWriter w;
        w.fileName(fileName)
            .size(1000000)
            .downloaded(250000)
            .fileType(QStringLiteral("Video"))
            .fileFormat(QStringLiteral("avi"))
            .tempFileName(base)
            .priority(2)
            .status(0);
        QVERIFY(w.writeTo(m_settings.TempVerz() + base + QStringLiteral(".met")));
        QFile f(m_settings.TempVerz() + base);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Scan, reconnect after its pause, and wait for the accepted greeting.
    bool scanAndConnect(Core &core)
    {
        // Called directly instead of waiting for the scan timer. The state alone is not enough to
        // wait for: the greeting is still under way while the wire is busy.
        core.scan().tmrGetInfo_Timer();
        const bool ok =
            QTest::qWaitFor([&] { return core.link().State() == 7 && !core.link().wireBusy(); }, 5000);
        // From here on publishing happens only through tick(); a running timer could add a tick
        // between two checks.
        core.link().tmrjaLCDs.stop();
        return ok;
    }
    // One publishing tick, to its end.
    static bool tick(Core &core)
    {
        core.link().tmrjaLCDs_Timer();
        // A tick that has nothing to wait for is already over, and no wireFree would follow for
        // the spy to catch.
        if (!core.link().wireBusy())
            return true;
        // No event loop runs between the check above and this line, so the signal cannot slip
        // through before the spy exists.
        QSignalSpy free(&core.link(), &LcdLink::wireFree);
        return free.wait(30000);
    }
    void setUpCore(Core &core)
    {
        core.link().MinPort = 1;
        core.link().MaxPort = 65535;
        auto windows = std::make_shared<FixedWindowList>();
        // Replaces the search for real windows with a fixed list of one entry that bears a jaLCDs
        // title, so the case does not depend on what runs on the machine.
        windows->Windows = {{1, QStringLiteral("jaLCDs 3.02.000"), false}};
        core.link().setWindowList(windows);
        core.link().tmrjaLCDs.stop();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    ActivityLog m_log;
    Settings m_settings{m_log};
    QStringList m_boxes;
};

void tst_Core::init()
{
    TestState::resetLogAndBoxes(m_log, m_boxes);
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir(QStringLiteral("temp"));
    QDir(m_dir->path()).mkdir(QStringLiteral("incoming"));
    m_settings.TempVerz.set(m_dir->filePath(QStringLiteral("temp")));
    m_settings.Incoming.set(m_dir->filePath(QStringLiteral("incoming")));
    TestState::setLinkDefaults(m_settings);
}

void tst_Core::scanConnectsAndPublishes()
{
    JalcdsStandin server;
    QVERIFY(server.listen(0));
    m_settings.jaLCDsPort.set(server.port());
    Core core(m_settings, m_log);
    setUpCore(core);
    QVERIFY(core.scan().IniteDonkey());
    addDownload(QStringLiteral("1.part"), QStringLiteral("M\u00E4rchen.avi"));
    addDownload(QStringLiteral("2.part"), QStringLiteral("Zweiter Film.avi"));

    QVERIFY(scanAndConnect(core));
    QCOMPARE(core.list().count(), 2);
    QVERIFY(tick(core));
    const QStringList lines = server.receivedLines();
    QCOMPARE(lines.value(0), QStringLiteral("lcdsize"));
    QCOMPARE(lines.value(1), QStringLiteral("setvar LCDfilename $fix:1:\u00A7  M\u00E4rchen.avi"));
    QVERIFY(server.receivedBytes().contains("M\xE4rchen.avi"));
    QVERIFY(lines.contains(QStringLiteral("setvar LCDfilename2 $fix:2:\u00A7  Zweiter Film.avi")));
    QVERIFY(lines.contains(QStringLiteral("setvar LCDpercent 25")));
    QCOMPARE(lines.last(), QStringLiteral("setvar LCDfilename4"));

    // A scan while linked does not reconnect.
    core.scan().tmrGetInfo_Timer();
    QVERIFY(!core.link().reconnectPending());

    core.Shutdown();
    QCOMPARE(core.link().State(), 0);
    QVERIFY(!core.link().tmrjaLCDs.isActive());
    QVERIFY(!core.scan().tmrGetInfo.isActive());
    QCOMPARE(core.list().count(), 0);
}

void tst_Core::terminateWithAutostopQuits()
{
    JalcdsStandin server;
    QVERIFY(server.listen(0));
    m_settings.jaLCDsPort.set(server.port());
    m_settings.jaLCDsAutostop.set(1);
    Core core(m_settings, m_log);
    setUpCore(core);
    QSignalSpy quit(&core, &Core::quitRequested);
    QVERIFY(core.scan().IniteDonkey());
    addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"));
    QVERIFY(scanAndConnect(core));
    server.sendTerminate();
    QTRY_COMPARE(quit.count(), 1);
    QVERIFY(core.link().quitting());
}

// The options window only writes settings; the core follows them at once.
void tst_Core::settingChangesReachTheCore()
{
    Core core(m_settings, m_log);
    setUpCore(core);
    QVERIFY(!core.scan().tmrGetInfo.isActive());
    // A new temporary directory starts the scan timer, a missing one stops it.
    m_settings.TempVerz.set(m_dir->filePath(QStringLiteral("temp")));
    QVERIFY(core.scan().tmrGetInfo.isActive());
    m_settings.TempVerz.set(m_dir->filePath(QStringLiteral("missing")));
    QVERIFY(!core.scan().tmrGetInfo.isActive());
    m_settings.TempVerz.set(m_dir->filePath(QStringLiteral("temp")));
    m_settings.Incoming.set(m_dir->filePath(QStringLiteral("incoming")));
    QVERIFY(core.scan().tmrGetInfo.isActive());
    // The interval applies to the publishing timer at once, running or not.
    m_settings.Timerjalcds.set(2500);
    QCOMPARE(core.link().tmrjaLCDs.interval(), 2500);
    core.link().tmrjaLCDs.start();
    m_settings.Timerjalcds.set(700);
    QCOMPARE(core.link().tmrjaLCDs.interval(), 700);
    QVERIFY(core.link().tmrjaLCDs.isActive());
    // Other settings change nothing here.
    m_settings.jaLCDsServer.set(QStringLiteral("anderswo"));
    QCOMPARE(core.link().State(), 0);
    core.Shutdown();
}

// The temporary folder renamed away while publishing: the downloads leave, the next tick blanks
// the display and closes the link as when the last download goes; once the folder is back, the
// next scan and tick bring them back.
void tst_Core::folderGoneBlanksTheLcdUntilItIsBack()
{
    JalcdsStandin server;
    QVERIFY(server.listen(0));
    m_settings.jaLCDsPort.set(server.port());
    Core core(m_settings, m_log);
    setUpCore(core);
    QVERIFY(core.scan().IniteDonkey());
    addDownload(QStringLiteral("1.part"), QStringLiteral("Film.avi"));
    QVERIFY(scanAndConnect(core));
    QVERIFY(tick(core));
    QVERIFY(server.variables().value(QStringLiteral("LCDfilename")).endsWith(QStringLiteral("Film.avi")));
    QCOMPARE(server.variables().value(QStringLiteral("LCDpercent")), QStringLiteral("25"));

    const QString temp = m_settings.TempVerz().chopped(1);
    QVERIFY(QFile::rename(temp, temp + QStringLiteral(".weg")));
    core.scan().tmrGetInfo_Timer();
    QCOMPARE(core.list().count(), 0);
    const QStringList status = m_log.lines(ActivityLog::List::Status);
    QVERIFY(std::any_of(status.cbegin(), status.cend(), [&](const QString &line) {
        return line.endsWith(QStringLiteral("Temp-Verzeichnis '") + m_settings.TempVerz() +
                             QStringLiteral("' existiert nicht!"));
    }));
    QVERIFY(tick(core));
    QCOMPARE(server.variables().value(QStringLiteral("LCDfilename"), QStringLiteral("unset")), QString());
    QCOMPARE(server.variables().value(QStringLiteral("LCDpercent"), QStringLiteral("unset")), QString());
    QCOMPARE(server.variables().value(QStringLiteral("LCDfilename1"), QStringLiteral("unset")), QString());
    QTRY_COMPARE(core.link().State(), 0);
    QVERIFY(core.link().IdleClosed);

    QVERIFY(QFile::rename(temp + QStringLiteral(".weg"), temp));
    core.scan().tmrGetInfo_Timer();
    QCOMPARE(core.list().count(), 1);
    core.link().tmrjaLCDs_Timer(); // reopens the link
    QVERIFY(QTest::qWaitFor([&] { return core.link().State() == 7 && !core.link().wireBusy(); }, 5000));
    core.link().tmrjaLCDs.stop();
    QVERIFY(tick(core));
    QVERIFY(server.variables().value(QStringLiteral("LCDfilename")).endsWith(QStringLiteral("Film.avi")));
    QCOMPARE(server.variables().value(QStringLiteral("LCDpercent")), QStringLiteral("25"));
}

QTEST_GUILESS_MAIN(tst_Core)
#include "tst_core.moc"

// The line says how many downloads, how fast, and how each output stands; an error stays beside it
// as it first came until that kind goes well again.
void tst_Core::summaryFollowsTheOutputsAndKeepsTheFirstError()
{
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
    const quint16 port = gone.serverPort();
    gone.close();
    m_settings.jaLCDsPort.set(port);
    Core core(m_settings, m_log);
    setUpCore(core);
    StatusSummary &status = core.status();
    status.update(); // the test's port counts as a jaLCDs port only since setUpCore
    QVERIFY(core.scan().IniteDonkey());
    QCOMPARE(status.line(), QStringLiteral("0 Downloads · jaLCDs nicht verbunden"));

    addDownload(QStringLiteral("1.part"), QStringLiteral("Eins.avi"));
    core.scan().tmrGetInfo_Timer();
    const QString refused =
        QStringLiteral("Fehler #10061: Verbindung abgelehnt (127.0.0.1:%1) – läuft jaLCDs?").arg(port);
    QTRY_COMPARE(status.errors(), QStringList{refused});
    QCOMPARE(status.line(), QStringLiteral("1 Download · 0 byte/s · jaLCDs nicht erreichbar"));
    QCOMPARE(status.toolTip(),
             QStringLiteral("Vellamor\n1 Download · 0 byte/s · jaLCDs nicht erreichbar\n") + refused);
    QCOMPARE(status.oneLine(), status.line() + QStringLiteral(" – ") + refused);

    // Another failure of the same kind keeps the first one; a folder problem comes beside it.
    m_settings.jaLCDsServer.set(QStringLiteral("localhost"));
    core.link().InitjaLCDs();
    QTRY_VERIFY(core.link().State() == 0);
    const QString temp = m_settings.TempVerz();
    QVERIFY(QFile::rename(temp.chopped(1), temp.chopped(1) + QStringLiteral(".weg")));
    core.scan().UpdateInfo();
    QTRY_COMPARE(status.errors(), (QStringList{QStringLiteral("Temp-Verzeichnis '") + temp +
                                                   QStringLiteral("' existiert nicht!"),
                                               refused}));
    QVERIFY(QFile::rename(temp.chopped(1) + QStringLiteral(".weg"), temp.chopped(1)));

    // jaLCDs comes up: connected, and its error is gone; so is the folder's once it lists again.
    JalcdsStandin server;
    QVERIFY(server.listen(port));
    m_settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    core.scan().tmrGetInfo_Timer();
    QTRY_COMPARE(status.line(), QStringLiteral("1 Download · 0 byte/s · jaLCDs verbunden"));
    QTRY_COMPARE(status.errors(), QStringList());

    // LCDd set up and not there: its part and its error come in.
    const HeldPort noLcdd;
    m_settings.LCDprocPort.set(noLcdd.port());
    m_settings.LCDprocServer.set(QStringLiteral("127.0.0.1"));
    core.lcdproc().reconnect();
    QTRY_COMPARE(status.line(),
                 QStringLiteral("1 Download · 0 byte/s · jaLCDs verbunden · LCDd nicht erreichbar"));
    QCOMPARE(status.errors().size(), 1);
    QVERIFY2(status.errors().first().startsWith(
                 QStringLiteral("LCDd auf 127.0.0.1:%1 nicht erreichbar").arg(noLcdd.port())),
             qPrintable(status.errors().first()));
    core.Shutdown();
    QLocale::setDefault(QLocale::c());
}

// A usable new folder shows its downloads without waiting for the 30 s scan; typing a path lets
// the scan wait until the typing rests.
void tst_Core::newFolderScansAtOnce()
{
    Core core(m_settings, m_log);
    setUpCore(core);
    QVERIFY(core.scan().IniteDonkey());
    const QString other = m_dir->filePath(QStringLiteral("anders/"));
    QVERIFY(QDir().mkpath(other));
    {
        MetWriter w;
        w.fileName(QStringLiteral("Woanders.avi"))
            .size(1000)
            .downloaded(10)
            .tempFileName(QStringLiteral("9.part"));
        QVERIFY(w.writeTo(other + QStringLiteral("9.part.met")));
        QFile f(other + QStringLiteral("9.part"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(core.list().count(), 0);
    // Typed key by key: nothing scans before the last key.
    for (qsizetype n = 1; n <= other.size(); ++n)
        m_settings.TempVerz.set(other.left(n));
    QCOMPARE(core.list().count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(core.list().count(), 1, 2000);
    QCOMPARE(core.list().PartFile(1).FileName(), QStringLiteral("Woanders.avi"));
    QVERIFY(core.scan().tmrGetInfo.remainingTime() > 20000); // the timer scan is not what found it
}
