// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store under stress: a settings file that is corrupt, not text, read-only, a
// directory, a pipe or a device in its place. Read in-process, the program gets the defaults and
// says so in a status line, and every attempt to write is refused. As a process (under Xvfb), the
// program starts, shows the options window and keeps running. The entry is never changed.
#include "ActivityLog.h"
#include "TreeSnapshot.h"
#include "basError.h"
#include "Settings.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class tst_SettingsStress : public QObject {
    Q_OBJECT

    QStringList m_boxes;
    ActivityLog m_log;
    QTemporaryDir m_config;
    QProcess m_xvfb;
    QString m_display;

    // Puts the damaged store of kind under config/Halkeno/Vellamor.conf.
    static bool makeStore(const QString &config, const QString &kind)
    {
        const QString dir = config + QStringLiteral("/Halkeno");
        const QString file = dir + QStringLiteral("/Vellamor.conf");
        if (!QDir().mkpath(dir))
            return false;
        if (kind == QLatin1String("corrupt binary"))
            return writeFile(file, QByteArray("\x00\xff\xfe[General]\x00TempVerz=\x01\x02", 22));
        if (kind == QLatin1String("corrupt text"))
            return writeFile(file, "[General\nTempVerz /tmp\n=9825\n");
        if (kind == QLatin1String("not UTF-8"))
            return writeFile(file, "[General]\nTempVerz=/tmp/\xe4\xf6\xfc\njaLCDsPort=9825\n");
        if (kind == QLatin1String("read-only"))
            return writeFile(file, "[General]\nTimerjalcds=2000\n") &&
                   ::chmod(QFile::encodeName(file), 0444) == 0;
        if (kind == QLatin1String("read-only and corrupt"))
            return writeFile(file, "garbage without a section\n\x01") &&
                   ::chmod(QFile::encodeName(file), 0444) == 0;
        if (kind == QLatin1String("directory"))
            return QDir().mkpath(file) && writeFile(file + QStringLiteral("/inside"), "x");
        if (kind == QLatin1String("pipe"))
            return ::mkfifo(QFile::encodeName(file), 0644) == 0;
        if (kind == QLatin1String("device"))
            return QFile::link(QStringLiteral("/dev/zero"), file);
        return false;
    }

    static void kinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("damaged");
        for (const char *k : {"corrupt binary", "corrupt text", "not UTF-8", "read-only and corrupt",
                              "directory", "pipe", "device"})
            QTest::newRow(k) << QString::fromLatin1(k) << true;
        QTest::newRow("read-only") << QStringLiteral("read-only") << false;
    }

    QString xdotool(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QStringList visible(const QString &caption)
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        u'^' + QRegularExpression::escape(caption) + u'$'})
            .split(u'\n', Qt::SkipEmptyParts);
    }
    int visibleWindows(const QString &caption) { return int(visible(caption).size()); }

private slots:
    void initTestCase()
    {
        m_log.setBoxHandler([this](const QString &prompt, const QString &) {
            m_boxes << prompt;
            return basError::BoxButton::Ok;
        });
    }

    void cleanupTestCase()
    {
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(5000);
        }
    }

    void readsDefaultsAndWritesNothing_data() { kinds(); }
    void readsDefaultsAndWritesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, damaged);
        // QSettings takes the user's directory once per process: one directory for every row.
        const QString config = m_config.filePath(QStringLiteral("config"));
        QDir(config).removeRecursively();
        QVERIFY(makeStore(config, kind));
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        const auto before = snapshotTree(config);
        m_log.clear();
        m_boxes.clear();

        Settings settings{m_log};
        QCOMPARE(settings.read(), !damaged);
        QCOMPARE(settings.usable(), false);
        QCOMPARE(settings.TempVerz(), QString());
        QCOMPARE(settings.jaLCDsPort(), 0);
        QCOMPARE(settings.jaLCDsServer(), QStringLiteral("localhost"));
        QCOMPARE(settings.jaLCDsShowVars(), Settings::DefaultShowVars);
        QCOMPARE(settings.Timerjalcds(), kind == QLatin1String("read-only") ? 2000 : Settings::DefaultTimer);
        const QStringList status = m_log.lines(ActivityLog::List::Status);
        QCOMPARE(status.filter(QStringLiteral("nicht lesbar; es gelten die Voreinstellungen")).size(),
                 damaged ? 1 : 0);

        // What the options window does when the user changes something: refused, and said so.
        settings.TempVerz.set(m_config.path());
        settings.jaLCDsPort.set(9825);
        QCOMPARE(settings.jaLCDsPort(), 9825); // held for the run all the same
        // Each refusal is a status line; the box comes once per message and run (the rows share
        // one store path, so only the first row of each message sees it).
        QVERIFY(m_boxes.size() <= 1);
        const QString said =
            damaged ? QStringLiteral("nicht überschrieben") : QStringLiteral("schreibgeschützt");
        for (const QString &box : std::as_const(m_boxes))
            QVERIFY2(box.contains(said), qPrintable(box));
        QVERIFY(m_log.lines(ActivityLog::List::Status).filter(said).size() >= 2);

        const auto after = snapshotTree(config);
        QVERIFY2(after == before, qPrintable(treeDifferences(before, after).join(u'\n')));
    }

    void programStartsWithOptionsWindow_data() { kinds(); }
    void programStartsWithOptionsWindow()
    {
        QFETCH(QString, kind);
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("Xvfb or xdotool is not installed");
        if (m_xvfb.state() == QProcess::NotRunning) {
            // The server picks a free display itself and says which (tests run side by side).
            m_xvfb.start(QStringLiteral("Xvfb"),
                         {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
            QVERIFY(m_xvfb.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine() || m_xvfb.state() != QProcess::Running, 10000);
            const QByteArray number = m_xvfb.readLine().trimmed();
            QVERIFY2(!number.isEmpty(), m_xvfb.readAllStandardError().constData());
            m_display = u':' + QString::fromLatin1(number);
        }

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.filePath(QStringLiteral("config"));
        QVERIFY(makeStore(config, kind));
        const auto before = snapshotTree(config);

        QProcess app;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        e.insert(QStringLiteral("VELLAMOR_INSTANCE_NAME"), QStringLiteral("vellamor-stress-%1-%2")
                                                               .arg(QCoreApplication::applicationPid())
                                                               .arg(QTest::currentDataTag()));
        app.setProcessEnvironment(e);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(VELLAMOR_BIN_DIR "/vellamor"), {QStringLiteral("wait:0")});
        QVERIFY(app.waitForStarted());
        // Loading the options window writes its settings; each refused write says so in a box,
        // which the user confirms.
        int boxes = 0;
        QElapsedTimer waited;
        waited.start();
        while (visibleWindows(QStringLiteral("Optionen...")) == 0 && waited.elapsed() < 20000) {
            const QStringList box = visible(QStringLiteral("Fehler..."));
            if (!box.isEmpty()) {
                ++boxes;
                xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box.first(),
                         QStringLiteral("key"), QStringLiteral("Return")});
            }
            QTest::qWait(200);
            // A program that ended on its own says why on its output.
            QVERIFY2(app.state() == QProcess::Running,
                     qPrintable(QStringLiteral("ended with %1: %2")
                                    .arg(app.exitCode())
                                    .arg(QString::fromLocal8Bit(app.readAll()))));
        }
        QCOMPARE(visibleWindows(QStringLiteral("Optionen...")), 1);
        qInfo("%d boxes confirmed before the options window", boxes);
        QCOMPARE(visibleWindows(QStringLiteral("Vellamor - Info...")), 1);
        QTest::qWait(500);
        QCOMPARE(app.state(), QProcess::Running);
        app.kill(); // by its own id
        QVERIFY(app.waitForFinished(5000));
        QCOMPARE(app.exitStatus(), QProcess::CrashExit); // killed by us, not ended by itself

        const auto after = snapshotTree(config);
        QVERIFY2(after == before, qPrintable(treeDifferences(before, after).join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(tst_SettingsStress)
#include "tst_settingsstress.moc"
