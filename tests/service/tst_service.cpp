// SPDX-License-Identifier: GPL-3.0-or-later
// The service vellamord as a process, as a server runs it: no display at all, the settings file of
// the window program, a jaLCDs stand-in and a real LCDd on 127.0.0.1; SIGHUP with changed settings,
// SIGTERM, the single-instance rule shared with the window program, its libraries.
#include "JalcdsStandin.h"
#include "LcdDaemon.h"
#include "MetWriter.h"
#include "ProgramRig.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

namespace {

// The path is fixed at compile time through VELLAMOR_BIN_DIR, so the tests run the service just
// built and never one found through PATH.
QString serviceProgram()
{
    return QStringLiteral(VELLAMOR_BIN_DIR "/vellamord");
}

// The rig's environment without anything of a display.
QProcessEnvironment headless(const ProgramRig &rig)
{
    QProcessEnvironment e = rig.env();
    // Each name is removed whether or not it is set; removing a missing one changes nothing. The
    // copy e is altered, so the rig's own environment still suits the window program.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        e.remove(QLatin1String(name));
    return e;
}

// Returns without waiting for the process to be up; callers wait for an effect of it or for its
// end. The environment has to be set before start(), since a running process no longer picks it
// up.
void startService(const ProgramRig &rig, QProcess &p, const QStringList &args = {})
{
    p.setProcessEnvironment(headless(rig));
    p.start(serviceProgram(), args);
}

// A jaLCDs stand-in on a port the settings accept (9825-9834); 0 when every one is taken.
quint16 listenInRange(JalcdsStandin &lcd)
{
    // Ports are tried in ascending order and the first that can be opened stays held by lcd. The
    // number returned goes into the settings, so this has to come before the service starts.
    for (quint16 candidate = 9825; candidate <= 9834; ++candidate)
        if (lcd.listen(candidate))
            return candidate;
    return 0;
}

// Writes NNN.part.met and, only when that worked, creates an empty data file NNN.part beside it.
// The folder must end with a slash, as names are simply appended: "/other-temp/" and "002.part"
// give "/other-temp/002.part.met".
bool writeDownload(const QString &folder, const QString &name, const QString &part)
{
    QDir().mkpath(folder);
    MetWriter w;
    w.fileName(name).size(1000000).downloaded(250000).tempFileName(part);
    QFile data(folder + part);
    return w.writeTo(folder + part + QStringLiteral(".met")) && data.open(QIODevice::WriteOnly);
}

QString settingsFile(const ProgramRig &rig)
{
    return rig.home() + QStringLiteral("/config/Halkeno/Vellamor.conf");
}

// Changes only the given keys and leaves the others in the file. The QSettings object writes its
// changes out when it is destroyed at the end of this function, so the file is complete before a
// caller sends SIGHUP.
void setValues(const ProgramRig &rig, const QVariantMap &values)
{
    QSettings s(settingsFile(rig), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        s.setValue(it.key(), it.value());
}

// Lines of a program's standard error gathered as they come.
class ErrorLines : public QObject {
public:
    // Holds the process by reference, so it must be declared after the process and go before it.
    // It may be made after the start: QProcess keeps early output until it is read.
    explicit ErrorLines(QProcess &p) : m_process(p)
    {
        connect(&p, &QProcess::readyReadStandardError, this,
                [this] { m_text += QString::fromLocal8Bit(m_process.readAllStandardError()); });
    }
    // Fetches what is still buffered before answering, so a check does not depend on the event
    // loop having delivered the last readyRead signal. Reading takes the bytes out of the process,
    // so none is added twice.
    QString text()
    {
        m_text += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_text;
    }
    // Counts over everything since the start, not since the last call; a result of 1 therefore
    // means once in the whole run so far.
    int count(const QString &part) { return int(text().count(part)); }

private:
    QProcess &m_process;
    QString m_text;
};

} // namespace

// The class holds no state: each test that starts the service makes its own ProgramRig, so
// settings, folders and the instance socket do not carry over from one test to the next.
class TestService : public QObject {
    Q_OBJECT

private slots:
    void linksNoDisplayLibrary();
    void publishesWithoutDisplay();
    void hangUpAppliesChangedSettings();
    void unusableFolderIsOneLineUntilMended();
    void windowProgramAndServiceRefuseEachOther_data();
    void windowProgramAndServiceRefuseEachOther();
    void commandLine_data();
    void commandLine();
    void userUnitVerifies();
};

// ldd also lists libraries that come in through other libraries, so a display library pulled in
// indirectly fails the test too.
void TestService::linksNoDisplayLibrary()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {serviceProgram()});
    QVERIFY(ldd.waitForFinished(20000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // Checked first because the loop below only looks for absent names: if ldd failed and printed
    // nothing, that loop alone would pass.
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Core")) &&
                 libraries.contains(QStringLiteral("libQt6Network")),
             qPrintable(libraries));
    for (const char *display :
         {"libQt6Gui", "libQt6Widgets", "libQt6DBus", "libxcb", "libX11", "libGL", "libEGL"})
        QVERIFY2(!libraries.contains(QLatin1String(display)), qPrintable(libraries));
}

void TestService::publishesWithoutDisplay()
{
    // A server with no display: the service publishes to jaLCDs and to a real LCDd, and SIGTERM ends
    // it orderly with 0, both links closed and the instance socket gone.
    JalcdsStandin jalcds;
    const quint16 port = listenInRange(jalcds);
    if (!port)
        QSKIP("every port of 9825-9834 is taken on this machine");
    QString reason;
    std::unique_ptr<LcdDaemon> lcdd;
    // Without an installed LCDd the pointer stays null, the parts under "if (lcdd)" are left out
    // and the jaLCDs half is still tested.
    if (LcdDaemon::installed(&reason)) {
        lcdd = std::make_unique<LcdDaemon>(20, 4);
        QString error;
        QVERIFY2(lcdd->start(&error), qPrintable(error));
    } else {
        qWarning("without LCDd: %s", qPrintable(reason));
    }
    ProgramRig rig;
    QVariantMap more{{QStringLiteral("Timerjalcds"), 500}};
    if (lcdd) {
        more.insert(QStringLiteral("LCDprocServer"), QStringLiteral("127.0.0.1"));
        more.insert(QStringLiteral("LCDprocPort"), lcdd->port());
    }
    rig.writeSettings(true, port, more);
    QVERIFY(writeDownload(rig.tempDir(), QStringLiteral("Server.avi"), QStringLiteral("001.part")));

    QProcess p;
    startService(rig, p);
    ErrorLines err(p);
    // A failing QVERIFY returns from the function at once; the guard ends the service on that way
    // out as well. It is declared after p and err and so runs while both still exist.
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QTRY_VERIFY2_WITH_TIMEOUT(
        jalcds.variables().value(QStringLiteral("LCDfilename")).endsWith(QLatin1String("Server.avi")),
        qPrintable(err.text()), 30000);
    if (lcdd) {
        const LcdDaemon::Frame frame = lcdd->waitForFrame(
            [](const LcdDaemon::Frame &f) {
                return !f.isEmpty() && f[0].startsWith(QStringLiteral("Server.avi"));
            },
            30000);
        QVERIFY2(!frame.isEmpty(), qPrintable(LcdDaemon::show(lcdd->latest()) + err.text()));
    }
    // Status lines, each once: the start's, the connection's; no line for each tick.
    QTest::qWait(2000);
    // The 2000 ms just waited cover about four ticks at 500 ms, so a line written at each tick
    // would push these counts above 1.
    QCOMPARE(err.count(QStringLiteral("Version: ")), 1);
    QCOMPARE(err.count(QStringLiteral("jaLCDs Connect")), 1);
    // The exchanges belong to --verbose, which this start does not pass;
    // hangUpAppliesChangedSettings checks the opposite case.
    QVERIFY2(!err.text().contains(QStringLiteral("setvar")), qPrintable(err.text()));

    // Connected before SIGTERM is sent, so that the disconnection cannot slip by unnoticed.
    bool jalcdsClosed = false;
    connect(&jalcds, &JalcdsStandin::clientDisconnected, this, [&] { jalcdsClosed = true; });
    QVERIFY(ProgramRig::signal(p, SIGTERM));
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
    // A process that SIGTERM simply kills is reported as CrashExit; NormalExit with 0 shows that
    // the service caught the signal and ended by itself.
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(err.text()));
    QTRY_VERIFY_WITH_TIMEOUT(jalcdsClosed, 10000);
    if (lcdd) {
        // LCDd takes its screens down when its client has gone: a frame without the download.
        const LcdDaemon::Frame after = lcdd->waitForFrame(
            [](const LcdDaemon::Frame &f) {
                return f.isEmpty() || !f[0].startsWith(QStringLiteral("Server.avi"));
            },
            20000);
        QVERIFY2(after.isEmpty() || !after[0].startsWith(QStringLiteral("Server.avi")),
                 qPrintable(LcdDaemon::show(after)));
    }
    QVERIFY(!QFileInfo::exists(rig.socketPath()));
}

void TestService::hangUpAppliesChangedSettings()
{
    // SIGHUP reads the file again: a new temporary folder and a shorter interval apply without a
    // restart, and the service says what changed. --verbose shows the exchanges as well.
    JalcdsStandin jalcds;
    const quint16 port = listenInRange(jalcds);
    if (!port)
        QSKIP("every port of 9825-9834 is taken on this machine");
    ProgramRig rig;
    const QString other = rig.home() + QStringLiteral("/other-temp/");
    rig.writeSettings(true, port, {{QStringLiteral("Timerjalcds"), 10000}});
    QVERIFY(writeDownload(rig.tempDir(), QStringLiteral("Alpha.avi"), QStringLiteral("001.part")));
    // Both downloads exist before the start, in different folders. Beta.avi can therefore reach
    // the display only once the service reads the other folder.
    QVERIFY(writeDownload(other, QStringLiteral("Beta.avi"), QStringLiteral("002.part")));
    int ticks = 0;
    connect(&jalcds, &JalcdsStandin::lineReceived, this, [&](const QString &line) {
        // The trailing space, or the exact match for an empty value, keeps out numbered variables
        // such as LCDfilename1, which would otherwise count as further ticks.
        if (line.startsWith(QLatin1String("setvar LCDfilename ")) ||
            line == QLatin1String("setvar LCDfilename"))
            ++ticks;
    });

    QProcess p;
    startService(rig, p, {QStringLiteral("--verbose")});
    ErrorLines err(p);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QTRY_VERIFY2_WITH_TIMEOUT(
        jalcds.variables().value(QStringLiteral("LCDfilename")).endsWith(QLatin1String("Alpha.avi")),
        qPrintable(err.text()), 30000);

    setValues(rig, {{QStringLiteral("TempVerz"), other}, {QStringLiteral("Timerjalcds"), 500}});
    // Taken before the signal, so the tick that brings Beta.avi already counts towards the four
    // awaited below. At 500 ms those take about 2 s.
    const int before = ticks;
    QVERIFY(ProgramRig::signal(p, SIGHUP));
    QTRY_VERIFY2_WITH_TIMEOUT(
        jalcds.variables().value(QStringLiteral("LCDfilename")).endsWith(QLatin1String("Beta.avi")),
        qPrintable(err.text()), 30000);
    // At 10 s a tick, four more within 9 s can only come from the new interval.
    QTRY_VERIFY2_WITH_TIMEOUT(ticks >= before + 4, qPrintable(err.text()), 9000);
    // SIGHUP ends a process that does not handle it, so still running is a result in itself.
    QCOMPARE(p.state(), QProcess::Running);
    QVERIFY2(
        err.text().contains(QStringLiteral("Einstellungen neu gelesen, geändert: TempVerz, Timerjalcds.")),
        qPrintable(err.text()));
    QVERIFY2(
        err.text().contains(QRegularExpression(QStringLiteral("setvar LCDfilename .*Beta\\.avi -> 00 OK"))),
        qPrintable(err.text()));
    // Nothing of the file was written by the service.
    QSettings s(settingsFile(rig), QSettings::IniFormat);
    // A new QSettings object reads the file afresh. Had the service saved the settings it started
    // with, the old folder would be back here.
    QCOMPARE(s.value(QStringLiteral("TempVerz")).toString(), other);

    QVERIFY(ProgramRig::signal(p, SIGTERM));
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
    QCOMPARE(p.exitCode(), 0);
}

void TestService::unusableFolderIsOneLineUntilMended()
{
    // No usable temporary folder: one line that names the setting and the file, not one per look;
    // mending the file and SIGHUP is enough.
    JalcdsStandin jalcds;
    const quint16 port = listenInRange(jalcds);
    if (!port)
        QSKIP("every port of 9825-9834 is taken on this machine");
    ProgramRig rig;
    const QString missing = rig.home() + QStringLiteral("/no-such-folder/");
    // The settings name a folder that is never created, while the download lies ready in the rig's
    // real one; only the setting has to be mended later.
    rig.writeSettings(true, port,
                      {{QStringLiteral("TempVerz"), missing}, {QStringLiteral("Timerjalcds"), 500}});
    QVERIFY(writeDownload(rig.tempDir(), QStringLiteral("Mended.avi"), QStringLiteral("001.part")));
    QProcess p;
    startService(rig, p);
    ErrorLines err(p);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    // The two-argument arg() fills both places in one pass, so a '%1' within a path would not be
    // replaced again.
    const QString line = QStringLiteral("Die Einstellung TempVerz in '%1' nennt '%2'; dort ist kein Ordner.")
                             .arg(settingsFile(rig), missing);
    QTRY_VERIFY2_WITH_TIMEOUT(err.text().contains(line), qPrintable(err.text()), 20000);
    QTest::qWait(1000);
    // About two intervals of 500 ms have passed since the line appeared; a message per look would
    // have shown up again by now.
    QCOMPARE(err.count(line), 1);
    QCOMPARE(p.state(), QProcess::Running);

    setValues(rig, {{QStringLiteral("TempVerz"), rig.tempDir()}});
    QVERIFY(ProgramRig::signal(p, SIGHUP));
    QTRY_VERIFY2_WITH_TIMEOUT(
        jalcds.variables().value(QStringLiteral("LCDfilename")).endsWith(QLatin1String("Mended.avi")),
        qPrintable(err.text()), 30000);
    // Reading the mended file must not bring the complaint a second time.
    QCOMPARE(err.count(line), 1);
}

// Qt Test runs this first and then calls the test of the same name once for each row. The message
// always describes the program started first, as the second one prints it.
void TestService::windowProgramAndServiceRefuseEachOther_data()
{
    QTest::addColumn<bool>("firstIsService");
    QTest::addColumn<bool>("secondIsService");
    QTest::addColumn<QString>("message");
    QTest::newRow("service, then the window program")
        << true << false << "Vellamor läuft bereits als Dienst (vellamord).";
    QTest::newRow("window program, then the service")
        << false << true << "Vellamor läuft bereits als Programm mit Fenster (vellamor).";
    QTest::newRow("service, then the service")
        << true << true << "Vellamor läuft bereits als Dienst (vellamord).";
}

void TestService::windowProgramAndServiceRefuseEachOther()
{
    QFETCH(bool, firstIsService);
    QFETCH(bool, secondIsService);
    QFETCH(QString, message);
    ProgramRig rig;
    rig.writeSettings(true);
    QProcess first;
    if (firstIsService)
        startService(rig, first);
    else
        rig.start(first);
    const auto guard = qScopeGuard([&] { ProgramRig::end(first); });
    // The first program must own the instance socket before the second starts; otherwise the two
    // would race and either could be the one refused.
    QVERIFY(rig.serverUp());
    QProcess second;
    if (secondIsService)
        startService(rig, second);
    else
        rig.start(second);
    const auto guard2 = qScopeGuard([&] { ProgramRig::end(second); });
    QVERIFY(second.waitForFinished(20000));
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // 1 stands for an instance already running; commandLine expects 2 for wrong arguments, so a
    // caller can tell the two apart.
    QVERIFY2(second.exitCode() == 1, qPrintable(err));
    QVERIFY2(err.contains(message), qPrintable(err));
    QCOMPARE(first.state(), QProcess::Running);
    // The first one keeps its name: a later start of the window program finds it as well.
    QVERIFY(rig.serverUp());
    QVERIFY(ProgramRig::signal(first, SIGTERM));
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(rig.socketPath()));
}

void TestService::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Aufruf: vellamord [--verbose]\n"
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "Vellamor Version 1.03.000\n"
                               << "";
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << 2 << ""
        << "Unbekannte Option: '--bogus'. Eine Übersicht zeigt 'vellamord --help'.";
    QTest::newRow("a word") << QStringList{"wait:100"} << 2 << ""
                            << "vellamord nimmt keine Argumente an: 'wait:100'.";
}

void TestService::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    ProgramRig rig;
    rig.writeSettings(true);
    QProcess p;
    startService(rig, p, arguments);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QVERIFY(p.waitForFinished(20000));
    const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == exitCode, qPrintable(stdErr));
    // An expected text only has to open the output, so the help may go on after its first line.
    // Where none is expected, the output must be empty, since every string starts with an empty
    // one.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    // None of these starts took the instance's name.
    QVERIFY(!QFileInfo::exists(rig.socketPath()));
}

void TestService::userUnitVerifies()
{
    // The unit as it is installed, pointed at the built service.
    QFile unit(QStringLiteral(VELLAMOR_SOURCE_DIR "/packaging/vellamord.service"));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(unit.readAll());
    // These checks come before the search for systemd-analyze, so they count even on a machine
    // where the rest is skipped.
    for (const char *line : {"ExecStart=", "ExecReload=/bin/kill -HUP $MAINPID", "Restart=on-failure",
                             "NoNewPrivileges=yes", "WantedBy=default.target"})
        QVERIFY2(text.contains(QLatin1String(line)), line);
    // \S+ stops at the first blank: only the program's path is replaced and arguments after it
    // stay. systemd-analyze reports a program that does not exist, and the installed path need not
    // exist here.
    text.replace(QRegularExpression(QStringLiteral("ExecStart=\\S+")),
                 QStringLiteral("ExecStart=") + serviceProgram());
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        QSKIP("systemd-analyze is not installed");
    QTemporaryDir dir;
    // The copy keeps the ending .service, from which systemd tells the type of a unit.
    QFile copy(dir.filePath(QStringLiteral("vellamord.service")));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(text.toUtf8());
    // Closing writes out the buffered text; systemd-analyze, a separate process, could otherwise
    // find an empty file.
    copy.close();
    QProcess verify;
    verify.start(QStringLiteral("systemd-analyze"),
                 {QStringLiteral("verify"), QStringLiteral("--man=no"), copy.fileName()});
    QVERIFY(verify.waitForFinished(60000));
    const QString said =
        QString::fromLocal8Bit(verify.readAllStandardError() + verify.readAllStandardOutput());
    // Silence is demanded besides exit code 0, because systemd-analyze can print warnings about a
    // unit and still succeed.
    QVERIFY2(verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0 &&
                 said.trimmed().isEmpty(),
             qPrintable(said));
}

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
