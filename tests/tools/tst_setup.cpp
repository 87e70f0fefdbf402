// SPDX-License-Identifier: GPL-3.0-or-later
// scripts/setup.sh with stand-ins for dpkg-query, id, sudo, apt-get and cmake on a PATH of its own:
// which packages it installs for the program alone and for everything, how it becomes root (sudo
// may ask at a terminal, never without one), and what it builds. Nothing is installed or built.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The packages of each group that the checks look for.
const QStringList programPackages{QStringLiteral("qt6-base-dev"), QStringLiteral("fonts-liberation2"),
                                  QStringLiteral("xdg-utils"),    QStringLiteral("libqt6svg6"),
                                  QStringLiteral("libicu-dev"),   QStringLiteral("zlib1g-dev")};
// Each name must appear in the install line exactly when everything is set up and be absent for
// the program or the demo alone, so moving a package between groups in the script means moving it
// here too.
const QStringList developerPackages{QStringLiteral("xvfb"),        QStringLiteral("trayer"),
                                    QStringLiteral("clang-14"),    QStringLiteral("libbenchmark-dev"),
                                    QStringLiteral("appstream"),   QStringLiteral("desktop-file-utils"),
                                    QStringLiteral("dpkg-dev"),    QStringLiteral("amule-daemon"),
                                    QStringLiteral("amule-utils"), QStringLiteral("iproute2"),
                                    QStringLiteral("lintian"),     QStringLiteral("weston"),
                                    QStringLiteral("qt6-wayland"), QStringLiteral("clang-format-14")};
// The demo's: in the demo's set-up and in the full one.
const QStringList demoPackages{QStringLiteral("lcdproc"), QStringLiteral("x11-utils")};

// Writes an executable bash script at the path, replacing what was there, and returns false when
// the file cannot be opened or its permissions cannot be set.
bool writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/bash\n" + body);
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class tst_Setup : public QObject {
    Q_OBJECT
private slots:
    void packagesAndRoot_data();
    void packagesAndRoot();
};

// Each row pairs a situation (options, user id, terminal, sudo, installed packages) with the
// outcome expected of the script. The values are streamed in the order of the columns, and their
// types must match those fetched in the test.
void tst_Setup::packagesAndRoot_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("uid");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("sudoThere");
    QTest::addColumn<bool>("allInstalled");
    QTest::addColumn<QString>("via");  // how apt-get is reached: "root", "sudo", "sudo -n", "" (not at all)
    QTest::addColumn<QString>("kind"); // what is set up: "program", "demo" or "all"
    QTest::addColumn<int>("exitCode");

    const QStringList program{QStringLiteral("--program")};
    const QStringList demo{QStringLiteral("--demo")};
    QTest::newRow("root, program only") << program << 0 << false << true << false << "root"
                                        << "program" << 0;
    QTest::newRow("root, demo") << demo << 0 << false << true << false << "root"
                                << "demo" << 0;
    // An empty option list stands for a call without options, which sets up everything.
    QTest::newRow("root, everything") << QStringList() << 0 << false << true << false << "root"
                                      << "all" << 0;
    QTest::newRow("user without a terminal") << program << 1000 << false << true << false << "sudo -n"
                                             << "program" << 0;
    QTest::newRow("user at a terminal, demo") << demo << 1000 << true << true << false << "sudo"
                                              << "demo" << 0;
    QTest::newRow("user at a terminal") << QStringList() << 1000 << true << true << false << "sudo"
                                        << "all" << 0;
    // With sudo absent from the PATH the script has to give up with exit code 1, before any
    // apt-get or cmake call.
    QTest::newRow("user without sudo") << program << 1000 << false << false << false << ""
                                       << "program" << 1;
    // An ordinary user needs neither sudo nor apt-get when every package is reported as installed,
    // yet the two cmake calls are still expected.
    QTest::newRow("nothing missing") << QStringList() << 1000 << false << true << true << ""
                                     << "all" << 0;
}

void tst_Setup::packagesAndRoot()
{
    QFETCH(QStringList, options);
    QFETCH(int, uid);
    QFETCH(bool, terminal);
    QFETCH(bool, sudoThere);
    QFETCH(bool, allInstalled);
    QFETCH(QString, via);
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    const bool all = kind == QLatin1String("all");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString log = dir.filePath(QStringLiteral("calls.log"));
    const QString build = dir.filePath(QStringLiteral("build"));
    QVERIFY(QDir().mkpath(bin));
    // A PATH of its own, so neither the machine's sudo nor its package tools are reached.
    for (const char *tool : {"dirname", "grep", "env"}) {
        // The search uses the PATH of the test itself, so the real tool is found and then linked
        // into the private directory.
        const QString real = QStandardPaths::findExecutable(QLatin1String(tool));
        QVERIFY2(!real.isEmpty(), tool);
        QVERIFY(QFile::link(real, bin + u'/' + QLatin1String(tool)));
    }
    QVERIFY(writeScript(bin + QStringLiteral("/id"), "echo \"$STUB_UID\"\n"));
    // The answer is the same for every package: without the variable each counts as missing, with
    // it each counts as installed.
    QVERIFY(writeScript(bin + QStringLiteral("/dpkg-query"),
                        "[[ -n $STUB_ALL_INSTALLED ]] || exit 1\nprintf 'install ok installed'\n"));
    // The value of DEBIAN_FRONTEND is logged with the arguments, so the checks below can tell
    // whether the setting really reached apt-get.
    QVERIFY(writeScript(bin + QStringLiteral("/apt-get"),
                        "echo \"apt-get[$DEBIAN_FRONTEND] $*\" >> \"$STUB_LOG\"\n"));
    QVERIFY(writeScript(bin + QStringLiteral("/cmake"), "echo \"cmake $*\" >> \"$STUB_LOG\"\n"));
    if (sudoThere)
        // Like sudo, it starts the command with an environment of its own.
        QVERIFY(writeScript(bin + QStringLiteral("/sudo"),
                            "echo \"sudo $*\" >> \"$STUB_LOG\"\n"
                            "[[ $1 == -n ]] && shift\n"
                            "exec env -i PATH=\"$PATH\" STUB_LOG=\"$STUB_LOG\" \"$@\"\n"));

    // It starts empty, so the script sees only the variables inserted here and nothing from the
    // environment of the test.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), bin);
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("STUB_LOG"), log);
    env.insert(QStringLiteral("STUB_UID"), QString::number(uid));
    if (allInstalled)
        env.insert(QStringLiteral("STUB_ALL_INSTALLED"), QStringLiteral("1"));
    const QString bash = QStringLiteral("/bin/bash");
    // The build directory comes last, after the options, and lies in the temporary directory, so
    // the source tree is not used for building.
    const QStringList setup = QStringList{bash, QStringLiteral(VELLAMOR_SOURCE_DIR "/scripts/setup.sh")} +
                              options + QStringList{build};
    QProcess p;
    p.setProcessEnvironment(env);
    // Error output is merged in, so the check for the hint finds it on either channel and a failed
    // run shows everything.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (terminal) {
        // script(1) runs it on a pseudo-terminal of its own, as when a user types the command.
        QStringList quoted;
        // script(1) takes the command as one string for a shell; the quotes keep a path with
        // spaces together as one argument.
        for (const QString &arg : setup)
            quoted << u'\'' + arg + u'\'';
        // script(1) runs the command with the shell named in SHELL. The process holds a copy of
        // the environment, so it has to be set again after this insertion.
        env.insert(QStringLiteral("SHELL"), bash);
        p.setProcessEnvironment(env);
        // -q leaves out the start and end messages, -e passes on the exit code of the command,
        // which is checked below, and the typescript goes to /dev/null.
        p.start(QStringLiteral("/usr/bin/script"),
                {QStringLiteral("-qec"), quoted.join(u' '), QStringLiteral("/dev/null")});
    } else {
        p.start(setup.first(), setup.mid(1));
    }
    QVERIFY(p.waitForStarted(10000));
    // Standard input ends here, so a read gets end of file instead of waiting for an answer.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    const QByteArray output = p.readAll();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == exitCode, output.constData());

    QFile logFile(log);
    const QStringList calls = logFile.open(QIODevice::ReadOnly)
                                  ? QString::fromUtf8(logFile.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                  : QStringList();
    // Sorting by prefix keeps the order within each list, which the checks by index rely on. A
    // sudo line also names apt-get, but only its start counts, so it is not taken for an apt-get
    // call.
    QStringList sudoCalls, aptCalls, cmakeCalls;
    for (const QString &call : calls) {
        if (call.startsWith(QLatin1String("sudo ")))
            sudoCalls << call;
        else if (call.startsWith(QLatin1String("apt-get")))
            aptCalls << call;
        else if (call.startsWith(QLatin1String("cmake ")))
            cmakeCalls << call;
    }

    if (via.isEmpty()) {
        QVERIFY2(aptCalls.isEmpty(), qPrintable(calls.join(u'\n')));
        QVERIFY(sudoCalls.isEmpty());
    } else {
        // apt-get runs twice (update, install), non-interactively, through sudo or directly.
        QCOMPARE(aptCalls.size(), 2);
        QVERIFY2(aptCalls[0].startsWith(QLatin1String("apt-get[noninteractive] update")),
                 qPrintable(aptCalls[0]));
        QVERIFY2(aptCalls[1].startsWith(QLatin1String("apt-get[noninteractive] install -y")),
                 qPrintable(aptCalls[1]));
        if (via == QLatin1String("root")) {
            QVERIFY(sudoCalls.isEmpty());
        } else {
            QCOMPARE(sudoCalls.size(), 2);
            // The prefix tells both forms apart: with "sudo" expected, a line starting "sudo -n
            // env" fails, so at a terminal the option must be missing.
            for (const QString &call : sudoCalls)
                QVERIFY2(
                    call.startsWith(via + QStringLiteral(" env DEBIAN_FRONTEND=noninteractive apt-get ")),
                    qPrintable(call));
        }
        // Splitting at spaces compares whole names, so a longer package name that merely contains
        // an expected one does not count.
        const QStringList installed = aptCalls[1].split(u' ');
        for (const QString &package : programPackages)
            QVERIFY2(installed.contains(package), qPrintable(package));
        for (const QString &package : demoPackages)
            QVERIFY2(installed.contains(package) == (kind != QLatin1String("program")), qPrintable(package));
        for (const QString &package : developerPackages)
            QVERIFY2(installed.contains(package) == all, qPrintable(package));
    }

    // After a failure nothing may be configured or built, and the output has to mention the
    // apt-get install command.
    if (exitCode != 0) {
        QVERIFY(cmakeCalls.isEmpty());
        QVERIFY2(output.contains("apt-get install"), output.constData());
        return;
    }
    // The first call configures and the second builds, both in the directory given on the command
    // line.
    QCOMPARE(cmakeCalls.size(), 2);
    QVERIFY2(cmakeCalls[0].contains(QStringLiteral("-B ") + build), qPrintable(cmakeCalls[0]));
    QVERIFY2(cmakeCalls[1].startsWith(QStringLiteral("cmake --build ") + build), qPrintable(cmakeCalls[1]));
    // The program alone builds only the program and its guide; the demo adds the service (for
    // --headless) and the stand-ins it runs; neither builds the tests and benchmarks.
    const QString targets = cmakeCalls[1].section(QStringLiteral(" --target "), 1);
    if (kind == QLatin1String("program"))
        QCOMPARE(targets, QStringLiteral("vellamor vellamor_help"));
    else if (kind == QLatin1String("demo"))
        QCOMPARE(targets, QStringLiteral("vellamor vellamor_help vellamord edonkey-standin jalcds-lcd"));
    else
        QVERIFY2(!cmakeCalls[1].contains(QLatin1String("--target")), qPrintable(cmakeCalls[1]));
}

QTEST_GUILESS_MAIN(tst_Setup)
#include "tst_setup.moc"
