// The built program as a process: hidden start, start with the options window, and the hand-over
// of a second start to the first one. Runs under its own Xvfb so that window visibility is real.
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
    QProcess m_xvfb;
    QString m_display;
    QTemporaryDir m_home;
    QString m_instance;

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        e.insert(QStringLiteral("VELLAMOR_INSTANCE_NAME"), m_instance);
        return e;
    }
    void writeSettings(bool usable)
    {
        QDir().mkpath(m_home.path() + QStringLiteral("/temp"));
        QSettings s(m_home.path() + QStringLiteral("/config/Halkeno/Vellamor.conf"), QSettings::IniFormat);
        s.clear();
        if (usable) {
            s.setValue(QStringLiteral("TempVerz"), m_home.path() + QStringLiteral("/temp/"));
            s.setValue(QStringLiteral("jaLCDsPort"), 9825);
            s.setValue(QStringLiteral("jaLCDsServer"), QStringLiteral("127.0.0.1"));
        }
        s.setValue(QStringLiteral("NoTrayIcon"), 1);
    }
    // Visible top-level windows with exactly this caption.
    int visibleWindows(const QString &caption)
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                 QLatin1Char('^') + QRegularExpression::escape(caption) + QLatin1Char('$')});
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size();
    }
    bool waitForServer()
    {
        for (int i = 0; i < 100; ++i) {
            QLocalSocket s;
            s.connectToServer(m_instance);
            if (s.waitForConnected(100))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    void stop(QProcess &p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("Xvfb or xdotool is not installed");
        int n = 150 + QCoreApplication::applicationPid() % 300;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            ++n;
        m_display = QStringLiteral(":%1").arg(n);
        m_xvfb.start(QStringLiteral("Xvfb"), {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        QVERIFY(m_xvfb.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)), 10000);
    }
    void cleanupTestCase()
    {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }
    void init() { m_instance = QStringLiteral("vellamor-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch()); }

    void usableSettingsStartHiddenAndSecondStartShows()
    {
        writeSettings(true);
        QProcess first;
        first.setProcessEnvironment(env());
        first.start(QStringLiteral(VELLAMOR_BIN_DIR "/vellamor"), {QStringLiteral("wait:0")});
        QVERIFY(first.waitForStarted());
        QVERIFY(waitForServer());
        QTest::qWait(1000);
        QCOMPARE(visibleWindows(QStringLiteral("Vellamor - Info...")), 0);

        QProcess second;
        second.setProcessEnvironment(env());
        second.start(QStringLiteral(VELLAMOR_BIN_DIR "/vellamor"));
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Vellamor - Info...")), 1, 10000);
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    void unusableSettingsShowBothWindows()
    {
        writeSettings(false);
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral(VELLAMOR_BIN_DIR "/vellamor"), {QStringLiteral("wait:0")});
        QVERIFY(p.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Vellamor - Info...")), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Optionen...")), 1, 10000);
        stop(p);
    }

    void staleServerNameDoesNotBlockStart()
    {
        // A socket file left by a crash: the next start must reclaim it and run.
        writeSettings(true);
        QProcess first;
        first.setProcessEnvironment(env());
        first.start(QStringLiteral(VELLAMOR_BIN_DIR "/vellamor"), {QStringLiteral("wait:0")});
        QVERIFY(waitForServer());
        first.kill(); // no clean-up: the socket file stays behind
        first.waitForFinished(5000);
        QProcess next;
        next.setProcessEnvironment(env());
        next.start(QStringLiteral(VELLAMOR_BIN_DIR "/vellamor"), {QStringLiteral("wait:0")});
        QVERIFY(next.waitForStarted());
        QVERIFY(waitForServer());
        QTest::qWait(500);
        QCOMPARE(next.state(), QProcess::Running);
        stop(next);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
