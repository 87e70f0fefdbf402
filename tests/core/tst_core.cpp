// SPDX-License-Identifier: GPL-3.0-or-later
// The whole chain without a window: eDonkey's files -> scan -> reconnect -> publishing -> stand-in.

#include "Core.h"

#include "ActivityLog.h"
#include "DownloadList.h"
#include "DownloadScan.h"
#include "JalcdsStandin.h"
#include "LcdLink.h"
#include "MetWriter.h"
#include "Settings.h"
#include "TestState.h"
#include "basError.h"
#include "basWindows.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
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
    // Assigning the new directory destroys the previous one, which removes that case's files from
    // disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir(QStringLiteral("temp"));
    QDir(m_dir->path()).mkdir(QStringLiteral("incoming"));
    m_settings.setTempVerz(m_dir->filePath(QStringLiteral("temp")));
    m_settings.setIncoming(m_dir->filePath(QStringLiteral("incoming")));
    TestState::setLinkDefaults(m_settings);
}

void tst_Core::scanConnectsAndPublishes()
{
    JalcdsStandin server;
    QVERIFY(server.listen(0));
    m_settings.setjaLCDsPort(server.port());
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
    // Checks the raw bytes: the ä has to travel as the single byte E4, not as the two bytes C3 A4
    // that UTF-8 would use.
    QVERIFY(server.receivedBytes().contains("M\xE4rchen.avi"));
    QVERIFY(lines.contains(QStringLiteral("setvar LCDfilename2 $fix:2:\u00A7  Zweiter Film.avi")));
    QVERIFY(lines.contains(QStringLiteral("setvar LCDpercent 25")));
    // With two downloads the tick ends by clearing an unused name: the line carries a variable but
    // no text.
    QCOMPARE(lines.last(), QStringLiteral("setvar LCDfilename4"));

    // A scan while linked does not reconnect.
    core.scan().tmrGetInfo_Timer();
    QVERIFY(!core.link().reconnectPending());

    // Shutdown() works at once, so the checks below need no waiting: the link is closed, both
    // timers stand still and the list is empty.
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
    m_settings.setjaLCDsPort(server.port());
    m_settings.setjaLCDsAutostop(1);
    Core core(m_settings, m_log);
    setUpCore(core);
    // Attached before the command is sent, so that the signal cannot come too early to be counted.
    QSignalSpy quit(&core, &Core::quitRequested);
    QVERIFY(core.scan().IniteDonkey());
    addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"));
    QVERIFY(scanAndConnect(core));
    server.sendTerminate();
    // The command arrives through the socket, which needs the event loop; QTRY_COMPARE keeps that
    // loop running while it waits.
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
    m_settings.setTempVerz(m_dir->filePath(QStringLiteral("temp")));
    QVERIFY(core.scan().tmrGetInfo.isActive());
    m_settings.setTempVerz(m_dir->filePath(QStringLiteral("missing")));
    QVERIFY(!core.scan().tmrGetInfo.isActive());
    m_settings.setTempVerz(m_dir->filePath(QStringLiteral("temp")));
    m_settings.setIncoming(m_dir->filePath(QStringLiteral("incoming")));
    QVERIFY(core.scan().tmrGetInfo.isActive());
    // The interval applies to the publishing timer at once, running or not.
    m_settings.setTimerjalcds(2500);
    // Here the timer is stopped and only its interval changes. The second change, to 700, is made
    // while it runs and must not stop it.
    QCOMPARE(core.link().tmrjaLCDs.interval(), 2500);
    core.link().tmrjaLCDs.start();
    m_settings.setTimerjalcds(700);
    QCOMPARE(core.link().tmrjaLCDs.interval(), 700);
    QVERIFY(core.link().tmrjaLCDs.isActive());
    // Other settings change nothing here.
    m_settings.setjaLCDsServer(QStringLiteral("anderswo"));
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
    m_settings.setjaLCDsPort(server.port());
    Core core(m_settings, m_log);
    setUpCore(core);
    QVERIFY(core.scan().IniteDonkey());
    addDownload(QStringLiteral("1.part"), QStringLiteral("Film.avi"));
    QVERIFY(scanAndConnect(core));
    QVERIFY(tick(core));
    QVERIFY(server.variables().value(QStringLiteral("LCDfilename")).endsWith(QStringLiteral("Film.avi")));
    QCOMPARE(server.variables().value(QStringLiteral("LCDpercent")), QStringLiteral("25"));

    // TempVerz() ends in a separator. Without chopping it, the suffix would name an entry inside
    // the folder instead of the renamed folder.
    const QString temp = m_settings.TempVerz().chopped(1);
    QVERIFY(QFile::rename(temp, temp + QStringLiteral(".weg")));
    core.scan().tmrGetInfo_Timer();
    QCOMPARE(core.list().count(), 0);
    const QStringList status = m_log.lines(ActivityLog::List::Status);
    // Compares only the end of each line, so that whatever stands before the message does not
    // matter.
    QVERIFY(std::any_of(status.cbegin(), status.cend(), [&](const QString &line) {
        return line.endsWith(QStringLiteral("Verzeichnis '") + m_settings.TempVerz() +
                             QStringLiteral("' nicht gefunden!"));
    }));
    QVERIFY(tick(core));
    // The default "unset" tells a variable that was sent empty from one that was never sent. Only
    // the first proves that the display was blanked.
    QCOMPARE(server.variables().value(QStringLiteral("LCDfilename"), QStringLiteral("unset")), QString());
    QCOMPARE(server.variables().value(QStringLiteral("LCDpercent"), QStringLiteral("unset")), QString());
    QCOMPARE(server.variables().value(QStringLiteral("LCDfilename1"), QStringLiteral("unset")), QString());
    QTRY_COMPARE(core.link().State(), 0);
    // Marks the link as closed for lack of downloads. The tick further down can therefore open it
    // again without a new call to scanAndConnect().
    QVERIFY(core.link().IdleClosed);

    QVERIFY(QFile::rename(temp + QStringLiteral(".weg"), temp));
    core.scan().tmrGetInfo_Timer();
    QCOMPARE(core.list().count(), 1);
    core.link().tmrjaLCDs_Timer(); // reopens the link
    // The reopened link needs its greeting accepted before it can publish, the same condition that
    // scanAndConnect() waits for.
    QVERIFY(QTest::qWaitFor([&] { return core.link().State() == 7 && !core.link().wireBusy(); }, 5000));
    core.link().tmrjaLCDs.stop();
    QVERIFY(tick(core));
    QVERIFY(server.variables().value(QStringLiteral("LCDfilename")).endsWith(QStringLiteral("Film.avi")));
    QCOMPARE(server.variables().value(QStringLiteral("LCDpercent")), QStringLiteral("25"));
}

QTEST_GUILESS_MAIN(tst_Core)
#include "tst_core.moc"
