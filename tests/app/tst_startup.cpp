// SPDX-License-Identifier: GPL-3.0-or-later
// The built program as a process: hidden start, start with the options window, and the hand-over
// of a second start to the first one. Runs under its own Xvfb so that window visibility is real.
#include "ProgramRig.h"

#include <QStandardPaths>
#include <memory>

// Runs the built program as child processes on a private X server and judges it from outside: by
// process state, exit code, error output and the captions of visible windows. initTestCase starts
// the server and stores its display name, which then goes into the environment of the programs and
// of the xdotool calls. Each test makes a rig, writes settings that are usable or not, and starts
// one or more processes. Scope guards end the processes meant to keep running, because a failed
// check returns from the test at once.
class TestStartup : public QObject {
    Q_OBJECT
    QProcess m_xvfb;
    // A colon plus the number Xvfb reported. Empty until initTestCase has read it, so no program
    // may be started before that.
    QString m_display;

    QProcessEnvironment env(const ProgramRig &rig) const { return rig.env(m_display); }
    // The default argument cuts the start delay to nothing. Pass {} to start without arguments,
    // which leaves the program its own default wait.
    void start(const ProgramRig &rig, QProcess &p, const QStringList &args = {QStringLiteral("wait:0")}) const
    {
        rig.start(p, args, env(rig));
    }
    // Visible top-level windows with exactly this caption.
    QStringList visibleWindows(const QString &caption)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(e);
        // The name is a regular expression, so the dots of a caption must be escaped. The anchors
        // keep a search for "Vellamor" from also finding "Vellamor - Info...".
        p.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                 QLatin1Char('^') + QRegularExpression::escape(caption) + QLatin1Char('$')});
        p.waitForFinished(5000);
        // xdotool prints one window id per line. Without a match the output is empty, and skipping
        // empty parts makes that a list of size 0 rather than one empty entry that would count as
        // a window.
        return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    int visibleCount(const QString &caption) { return int(visibleWindows(caption).size()); }
    bool xdotool(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("xdotool"), args);
        // The exit code means something only once the process has ended, so the wait comes first.
        return p.waitForFinished(5000) && p.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("Xvfb or xdotool is not installed");
        // The server picks a free display itself and says which (tests run side by side).
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        QVERIFY(m_xvfb.waitForStarted());
        // With -displayfd 1 the server writes its display number to standard output. Stopping the
        // wait when the process ends too means a failed start does not use up the ten seconds, and
        // its error output is shown by the check below.
        QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine() || m_xvfb.state() != QProcess::Running, 10000);
        const QByteArray number = m_xvfb.readLine().trimmed();
        QVERIFY2(!number.isEmpty(), m_xvfb.readAllStandardError().constData());
        // A reported "99" becomes ":99", the form DISPLAY expects.
        m_display = u':' + QString::fromLatin1(number);
    }
    void cleanupTestCase()
    {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void usableSettingsStartHiddenAndSecondStartShows_data()
    {
        QTest::addColumn<bool>("otherTmpdir");
        QTest::newRow("same TMPDIR") << false;
        // A terminal and the desktop's autostart need not agree on TMPDIR.
        QTest::newRow("other TMPDIR") << true;
    }
    void usableSettingsStartHiddenAndSecondStartShows()
    {
        QFETCH(bool, otherTmpdir);
        ProgramRig rig;
        rig.writeSettings(true);
        QProcess first;
        start(rig, first);
        const auto guard = qScopeGuard([&] { ProgramRig::end(first); });
        QVERIFY(first.waitForStarted());
        QVERIFY(rig.serverUp());
        // The absence of a window cannot be polled for: a retrying check for 0 would pass at once,
        // before the program had time to show anything. Hence a fixed second.
        QTest::qWait(1000);
        QCOMPARE(visibleCount(QStringLiteral("Vellamor - Info...")), 0);

        QProcess second;
        QProcessEnvironment e = env(rig);
        // Only TMPDIR differs between the two starts, so the second must find the first without
        // relying on a shared temporary folder.
        if (otherTmpdir) {
            QDir().mkpath(rig.home() + QStringLiteral("/other-tmp"));
            e.insert(QStringLiteral("TMPDIR"), rig.home() + QStringLiteral("/other-tmp"));
        }
        rig.start(second, {}, e);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The second process has already ended, so the window can only come from the first, which
        // must still be running afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(visibleCount(QStringLiteral("Vellamor - Info...")), 1, 10000);
        QCOMPARE(first.state(), QProcess::Running);
    }

    void unusableSettingsShowBothWindows()
    {
        ProgramRig rig;
        rig.writeSettings(false);
        QProcess p;
        start(rig, p);
        const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
        QVERIFY(p.waitForStarted());
        // No second start is needed here: with unusable settings the program shows both windows by
        // itself.
        QTRY_COMPARE_WITH_TIMEOUT(visibleCount(QStringLiteral("Vellamor - Info...")), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(visibleCount(QStringLiteral("Optionen...")), 1, 10000);
    }

    void waitOptionDelaysTheStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("wait:1500") << QStringList{"wait:1500"};
        QTest::newRow("WAIT:1500") << QStringList{"WAIT:1500"};
        // Three separate arguments, so the number is not in the same argument as "wait:".
        QTest::newRow("wait: 1500 more") << QStringList{"wait:", "1500", "more"};
        // QApplication takes -style and its value for itself; the wait must still be found behind
        // them.
        QTest::newRow("Qt's own option before it") << QStringList{"-style", "Fusion", "wait:1500"};
    }
    void waitOptionDelaysTheStart()
    {
        // The settings are read after the wait; with unusable ones the options window shows then.
        QFETCH(QStringList, arguments);
        ProgramRig rig;
        rig.writeSettings(false);
        // Started before the process, so the measured time includes launching it. The check is a
        // lower bound, which a slow machine cannot break.
        QElapsedTimer sinceStart;
        sinceStart.start();
        QProcess p;
        start(rig, p, arguments);
        const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
        QTRY_COMPARE_WITH_TIMEOUT(visibleCount(QStringLiteral("Optionen...")), 1, 20000);
        QVERIFY2(sinceStart.elapsed() >= 1500, qPrintable(QString::number(sinceStart.elapsed())));
        QCOMPARE(p.state(), QProcess::Running);
    }

    void staleServerNameDoesNotBlockStart()
    {
        // A socket file left by a crash: the next start must reclaim it and run.
        ProgramRig rig;
        rig.writeSettings(true);
        QProcess first;
        start(rig, first);
        // The server must be up before the kill, or there would be no socket file to leave behind.
        QVERIFY(rig.serverUp());
        first.kill(); // no clean-up: the socket file stays behind
        first.waitForFinished(5000);
        QProcess next;
        start(rig, next);
        const auto guard = qScopeGuard([&] { ProgramRig::end(next); });
        QVERIFY(next.waitForStarted());
        QVERIFY(rig.serverUp());
        QTest::qWait(500);
        QCOMPARE(next.state(), QProcess::Running);
    }

    void concurrentStartsShowOneWindow()
    {
        // Starts at the same moment on a real X server: one instance, one main window (shown by the
        // others' hand-over), every other start ends with 0.
        constexpr int Starts = 5;
        // Who wins the race differs from run to run, so it is repeated, with a new rig and new
        // settings in each round.
        for (int round = 0; round < 4; ++round) {
            ProgramRig rig;
            rig.writeSettings(true);
            // QProcess can be neither copied nor moved, so the vector holds pointers.
            std::vector<std::unique_ptr<QProcess>> starts;
            for (int i = 0; i < Starts; ++i) {
                starts.push_back(std::make_unique<QProcess>());
                start(rig, *starts.back());
            }
            const auto guard = qScopeGuard([&] {
                for (auto &p : starts)
                    ProgramRig::end(*p);
            });
            // A process still in the Starting state counts as running, so one that has not got
            // going is not taken for one that has finished.
            auto running = [&] {
                return int(std::count_if(starts.begin(), starts.end(),
                                         [](const auto &p) { return p->state() != QProcess::NotRunning; }));
            };
            QTRY_COMPARE_WITH_TIMEOUT(running(), 1, 30000);
            for (auto &p : starts)
                if (p->state() == QProcess::NotRunning)
                    QVERIFY2(
                        p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                        qPrintable(QStringLiteral("round %1: exit code %2").arg(round).arg(p->exitCode())));
            QTRY_COMPARE_WITH_TIMEOUT(visibleCount(QStringLiteral("Vellamor - Info...")), 1, 10000);
            // A late second window or a late exit of the survivor would slip past the first
            // successful poll, so both counts are checked again after a pause.
            QTest::qWait(300);
            QCOMPARE(running(), 1);
            QCOMPARE(visibleCount(QStringLiteral("Vellamor - Info...")), 1);
        }
    }

    void frozenInstanceIsReportedInABox()
    {
        // With a display the start that gets no answer also says so in a message box.
        ProgramRig rig;
        rig.writeSettings(true);
        QProcess first;
        start(rig, first);
        const auto guard = qScopeGuard([&] { ProgramRig::end(first); });
        QVERIFY(rig.serverUp());
        // A stopped process keeps its socket but answers nothing, which is what a hung instance
        // looks like to the next start.
        QVERIFY(ProgramRig::signal(first, SIGSTOP));
        // Guards run in reverse order of declaration, so the first process is continued before its
        // own guard ends it. While stopped it could not react to a request to quit.
        const auto thaw = qScopeGuard([&] { ProgramRig::signal(first, SIGCONT); });
        QProcess second;
        start(rig, second, {});
        const auto guard2 = qScopeGuard([&] { ProgramRig::end(second); });
        QTRY_COMPARE_WITH_TIMEOUT(visibleCount(QStringLiteral("Vellamor")), 1, 30000);
        QVERIFY(QString::fromLocal8Bit(second.readAllStandardError())
                    .contains(QStringLiteral("Vellamor läuft bereits, reagiert aber nicht.")));
        // The box is waiting for its answer, so the process must not have ended yet.
        QCOMPARE(second.state(), QProcess::Running);
        // OK closes the box; the start then ends with 1.
        const QString box = visibleWindows(QStringLiteral("Vellamor")).value(0);
        // The key press below goes to the focused window, so the box is focused first, and --sync
        // waits until that has happened. If the window were gone, value(0) would give an empty id
        // instead of reading past the list.
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
    }
};

// The test itself needs no GUI application object, as the windows belong to the child processes.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
