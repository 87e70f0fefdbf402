// The whole chain without a window: eDonkey's files -> scan -> reconnect -> publishing -> stand-in.

#include "InfoCore.h"

#include "ActivityLog.h"
#include "DownloadScan.h"
#include "JalcdsStandin.h"
#include "LcdLink.h"
#include "MetWriter.h"
#include "basError.h"
#include "basMain.h"
#include "basWindows.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_InfoCore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void scanConnectsAndPublishes();
    void terminateWithAutostopQuits();

private:
    // TempVerz and the name are joined without a separator, and init() sets the path without one
    // at its end; both tests call IniteDonkey() before they come here. 250000 of 1000000 bytes
    // make the 25 percent expected in the published lines.
    void addDownload(const QString &base, const QString &fileName)
    {
        MetWriter w;
        w.fileName(fileName).size(1000000).downloaded(250000).fileType(QStringLiteral("Video"))
            .fileFormat(QStringLiteral("avi")).tempFileName(base).priority(2).status(0);
        QVERIFY(w.writeTo(basMain::TempVerz + base + QStringLiteral(".met")));
        QFile f(basMain::TempVerz + base);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Scan, reconnect after its pause, and wait for the accepted greeting.
    bool scanAndConnect(InfoCore &core)
    {
        core.scan().tmrGetInfo_Timer();
        // The wire has to be idle as well, so that nothing is under way when the timer is stopped
        // and the test goes on by hand.
        const bool ok = QTest::qWaitFor(
            [&] { return core.socketState() == 7 && !core.link().wireBusy(); }, 5000);
        core.link().tmrjaLCDs.stop();
        return ok;
    }
    void setUpCore(InfoCore &core)
    {
        core.link().MinPort = 1;
        core.link().MaxPort = 65535;
        auto windows = std::make_shared<FixedWindowList>();
        windows->Windows = {{1, QStringLiteral("jaLCDs 3.02.000"), false}};
        core.link().setWindowList(windows);
        core.link().tmrjaLCDs.stop();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_InfoCore::init()
{
    // The settings below are globals shared by the tests; without the reset, an autostop of 1
    // would carry over into the next test. The box handler answers Ok at once, as nobody is there
    // to press a button.
    ActivityLog::instance().clear();
    basError::SetBoxHandler([](const QString &, const QString &) { return basError::BoxButton::Ok; });
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir(QStringLiteral("temp"));
    QDir(m_dir->path()).mkdir(QStringLiteral("incoming"));
    basMain::TempVerz = m_dir->filePath(QStringLiteral("temp"));
    basMain::Incoming = m_dir->filePath(QStringLiteral("incoming"));
    basMain::jaLCDsServer = QStringLiteral("127.0.0.1");
    basMain::jaLCDsShowVars = 2047;
    basMain::jaLCDsCutNames = 0;
    basMain::jaLCDsAutostop = 0;
    basMain::Timerjalcds = 5000;
    LcdLink::ServerVersion = 0;
}

void tst_InfoCore::scanConnectsAndPublishes()
{
    JalcdsStandin server;
    QVERIFY(server.listen(0));
    basMain::jaLCDsPort = server.port();
    InfoCore core;
    setUpCore(core);
    QVERIFY(core.IniteDonkey());
    addDownload(QStringLiteral("1.part"), QStringLiteral("M\u00E4rchen.avi"));
    addDownload(QStringLiteral("2.part"), QStringLiteral("Zweiter Film.avi"));

    QVERIFY(scanAndConnect(core));
    QCOMPARE(core.scan().count(), 2);
    core.link().tmrjaLCDs_Timer();
    const QStringList lines = server.receivedLines();
    QCOMPARE(lines.value(0), QStringLiteral("lcdsize"));
    QCOMPARE(lines.value(1), QStringLiteral("setvar LCDfilename $fix:1:\u00A7  M\u00E4rchen.avi"));
    // The umlaut has to go out as the single byte E4; in UTF-8 it would be C3 A4.
    QVERIFY(server.receivedBytes().contains("M\xE4rchen.avi"));
    QVERIFY(lines.contains(QStringLiteral("setvar LCDfilename2 $fix:2:\u00A7  Zweiter Film.avi")));
    QVERIFY(lines.contains(QStringLiteral("setvar LCDpercent 25")));
    // Two downloads leave the fourth slot unused, and its variable is sent with no value after the
    // name.
    QCOMPARE(lines.last(), QStringLiteral("setvar LCDfilename4"));

    // A scan while linked does not reconnect.
    core.scan().tmrGetInfo_Timer();
    QVERIFY(!core.link().reconnectPending());

    core.Shutdown();
    QCOMPARE(core.socketState(), 0);
    QVERIFY(!core.link().tmrjaLCDs.isActive());
    QVERIFY(!core.scan().tmrGetInfo.isActive());
    QCOMPARE(core.scan().count(), 0);
}

void tst_InfoCore::terminateWithAutostopQuits()
{
    JalcdsStandin server;
    QVERIFY(server.listen(0));
    basMain::jaLCDsPort = server.port();
    // Has to follow init(), which sets this to 0 before each test.
    basMain::jaLCDsAutostop = 1;
    InfoCore core;
    setUpCore(core);
    QSignalSpy quit(&core, &InfoCore::quitRequested);
    QVERIFY(core.IniteDonkey());
    addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"));
    QVERIFY(scanAndConnect(core));
    server.sendTerminate();
    QTRY_COMPARE(quit.count(), 1);
    QVERIFY(core.link().quitting());
}

QTEST_GUILESS_MAIN(tst_InfoCore)
#include "tst_infocore.moc"
