// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance rule and the quit signals, with the built program as processes on the
// offscreen platform: starts at the same moment, the per-user folder of the instance socket,
// sockets and folders that are not the user's, peers that say nothing, an instance out of file
// handles, a frozen instance, and SIGTERM/SIGINT/SIGHUP.
#include "JalcdsStandin.h"
#include "MetWriter.h"
#include "ProgramRig.h"

#include <QDirIterator>
#include <QLocalServer>
#include <memory>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr uid_t OtherUser = 65534; // "nobody"

bool isRoot()
{
    return ::geteuid() == 0;
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT

private slots:
    void concurrentStartsLeaveOneInstance();
    void instanceFolderIgnoresTmpdir_data();
    void instanceFolderIgnoresTmpdir();
    void unsafeFolderIsRefused_data();
    void unsafeFolderIsRefused();
    void socketOfAnotherUserIsLeftAlone();
    void plantedFallbackFolderIsRefused_data();
    void plantedFallbackFolderIsRefused();
    void staleSocketOfOwnIsReclaimed();
    void silentPeerIsDropped_data();
    void silentPeerIsDropped();
    void serverListensAgainAfterRunningOutOfHandles();
    void frozenInstanceIsReported();
    void quitSignalEndsOrderly_data();
    void quitSignalEndsOrderly();
    void quitSignalAnswersStartBox();
    void quitSignalClosesLcdLink();
    void commandLineAnswersAlone_data();
    void commandLineAnswersAlone();
};

void TestInstance::concurrentStartsLeaveOneInstance()
{
    // Several starts at the same moment, again and again: exactly one stays, every other one hands
    // over to it and ends with 0.
    constexpr int Starts = 6;
    for (int round = 0; round < 8; ++round) {
        ProgramRig rig;
        rig.writeSettings(true);
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < Starts; ++i) {
            starts.push_back(std::make_unique<QProcess>());
            rig.start(*starts.back());
        }
        const auto guard = qScopeGuard([&] {
            for (auto &p : starts)
                ProgramRig::end(*p);
        });
        auto running = [&] {
            return int(std::count_if(starts.begin(), starts.end(),
                                     [](const auto &p) { return p->state() != QProcess::NotRunning; }));
        };
        QTRY_COMPARE_WITH_TIMEOUT(running(), 1, 30000);
        // Settled: the one left keeps running.
        QTest::qWait(300);
        QCOMPARE(running(), 1);
        for (auto &p : starts) {
            if (p->state() != QProcess::NotRunning)
                continue;
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     qPrintable(QStringLiteral("round %1: exit %2, %3")
                                    .arg(round)
                                    .arg(p->exitCode())
                                    .arg(QString::fromLocal8Bit(p->readAllStandardError()))));
        }
        QVERIFY(rig.serverUp());
    }
}

void TestInstance::instanceFolderIgnoresTmpdir_data()
{
    QTest::addColumn<bool>("runtimeDirSet");
    QTest::newRow("XDG_RUNTIME_DIR") << true;
    QTest::newRow("no XDG_RUNTIME_DIR: own folder in /tmp") << false;
}

void TestInstance::instanceFolderIgnoresTmpdir()
{
    // A terminal and the desktop's autostart may have different TMPDIRs; both starts meet anyway.
    QFETCH(bool, runtimeDirSet);
    ProgramRig rig;
    rig.writeSettings(true);
    const QString folder =
        runtimeDirSet ? rig.runtimeDir() : QStringLiteral("/tmp/vellamor-run-%1").arg(::getuid());
    const QString socket = folder + u'/' + rig.instanceName();
    auto environment = [&](const QString &tmp) {
        QDir().mkpath(tmp);
        QProcessEnvironment e = rig.env();
        e.insert(QStringLiteral("TMPDIR"), tmp);
        if (!runtimeDirSet)
            e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return e;
    };
    QProcess first;
    rig.start(first, {QStringLiteral("wait:0")}, environment(rig.home() + QStringLiteral("/tmp-a")));
    const auto guard = qScopeGuard([&] { ProgramRig::end(first); });
    QVERIFY(ProgramRig::serverAt(socket));
    const struct stat st = statOf(folder);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::getuid());
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    // Nothing of the instance in TMPDIR (Qt may keep a runtime folder of its own there).
    QDirIterator inTmp(rig.home() + QStringLiteral("/tmp-a"), QDir::AllEntries | QDir::System | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (inTmp.hasNext())
        QVERIFY2(inTmp.nextFileInfo().fileName() != rig.instanceName(), qPrintable(inTmp.filePath()));

    QProcess second;
    rig.start(second, {}, environment(rig.home() + QStringLiteral("/tmp-b")));
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // An orderly end takes the socket with it.
    QVERIFY(ProgramRig::signal(first, SIGTERM));
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(socket));
}

void TestInstance::unsafeFolderIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("open to others") << "mode 0755"
                                    << "Rechte 0755 statt 0700";
    QTest::newRow("group may enter") << "mode 0750"
                                     << "Rechte 0750 statt 0700";
    QTest::newRow("symbolic link") << "link"
                                   << "symbolischer Link";
    QTest::newRow("plain file") << "file"
                                << "kein Ordner";
    QTest::newRow("owned by another user") << "other owner"
                                           << "gehört einem anderen Benutzer";
}

void TestInstance::unsafeFolderIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == QLatin1String("other owner") && !isRoot())
        QSKIP("needs root to give a folder to another user");
    ProgramRig rig;
    rig.writeSettings(true);
    const QString folder = rig.home() + QStringLiteral("/unsafe");
    const QByteArray native = QFile::encodeName(folder);
    const QString target = rig.home() + QStringLiteral("/target");
    if (kind.startsWith(QLatin1String("mode"))) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(native.constData(), kind.mid(5).toUInt(nullptr, 8)), 0);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0700), 0);
        QVERIFY(QFile::link(target, folder));
    } else if (kind == QLatin1String("file")) {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("other owner")) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(native.constData(), 0700), 0);
        QCOMPARE(::chown(native.constData(), OtherUser, OtherUser), 0);
    }
    QProcessEnvironment e = rig.env();
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    QProcess p;
    rig.start(p, {}, e);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QVERIFY(p.waitForFinished(20000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("Vellamor startet nicht")) && err.contains(folder) &&
                 err.contains(reason),
             qPrintable(err));
    // Nothing was made there.
    QVERIFY(!QFileInfo::exists(folder + u'/' + rig.instanceName()));
    QVERIFY(!QFileInfo::exists(target + u'/' + rig.instanceName()));
}

void TestInstance::socketOfAnotherUserIsLeftAlone()
{
    if (!isRoot())
        QSKIP("needs root to give a socket to another user");
    // Someone else's socket under the instance name: no request goes to it, it stays, and the start
    // says so and ends.
    ProgramRig rig;
    rig.writeSettings(true);
    QLocalServer other;
    QVERIFY(other.listen(rig.socketPath()));
    QCOMPARE(::chown(QFile::encodeName(rig.socketPath()).constData(), OtherUser, OtherUser), 0);
    int connections = 0;
    connect(&other, &QLocalServer::newConnection, this, [&] {
        while (QLocalSocket *s = other.nextPendingConnection()) {
            ++connections;
            s->deleteLater();
        }
    });
    QProcess p;
    rig.start(p);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("gehört einem anderen Benutzer")) && err.contains(rig.socketPath()),
             qPrintable(err));
    QTest::qWait(100);
    QCOMPARE(connections, 0);
    QCOMPARE(statOf(rig.socketPath()).st_uid, OtherUser);
    QVERIFY(other.isListening());
}

void TestInstance::plantedFallbackFolderIsRefused_data()
{
    QTest::addColumn<QString>("plant");
    QTest::newRow("plain file") << "file";
    QTest::newRow("folder of another user, open to all") << "folder";
    QTest::newRow("link to a folder of another user") << "link";
}

void TestInstance::plantedFallbackFolderIsRefused()
{
    // Without XDG_RUNTIME_DIR the folder is /tmp/vellamor-run-<uid>; another user may have put
    // something there first. The program runs as "nobody" here and root plays the other user.
    if (!isRoot())
        QSKIP("needs root to run the program as another user");
    QFETCH(QString, plant);
    const QString place = QStringLiteral("/tmp/vellamor-run-%1").arg(OtherUser);
    if (QFileInfo::exists(place) || QFileInfo(place).isSymLink())
        QSKIP("the folder of user nobody exists already; left as it is");
    const QByteArray nativePlace = QFile::encodeName(place);
    QTemporaryDir planted;
    const auto removePlant = qScopeGuard([&] {
        if (QFileInfo(place).isDir() && !QFileInfo(place).isSymLink())
            QDir(place).removeRecursively();
        else
            QFile::remove(place);
    });
    if (plant == QLatin1String("file")) {
        QFile f(place);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (plant == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(place));
        QCOMPARE(::chmod(nativePlace.constData(), 0777), 0);
    } else {
        QVERIFY(QFile::link(planted.path(), place));
    }
    const struct stat before = statOf(place);

    ProgramRig rig;
    rig.writeSettings(true);
    // Everything the program writes belongs to "nobody".
    for (const QString &d : {rig.home(), rig.home() + QStringLiteral("/config"),
                             rig.home() + QStringLiteral("/config/Halkeno"), rig.tempDir()}) {
        QDir().mkpath(d);
        QCOMPARE(::chown(QFile::encodeName(d).constData(), OtherUser, OtherUser), 0);
    }
    ::chown(QFile::encodeName(rig.home() + QStringLiteral("/config/Halkeno/Vellamor.conf")).constData(),
            OtherUser, OtherUser);
    QProcessEnvironment e = rig.env();
    e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    e.insert(QStringLiteral("HOME"), rig.home());
    QProcess p;
    p.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0)
            ::_exit(126);
    });
    rig.start(p, {}, e);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QVERIFY(p.waitForFinished(20000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 1, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Vellamor startet nicht")) && err.contains(place), qPrintable(err));
    // What was planted is untouched.
    const struct stat after = statOf(place);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QVERIFY(QDir(planted.path()).isEmpty());
}

void TestInstance::staleSocketOfOwnIsReclaimed()
{
    // A socket file of an instance that was killed: the next start takes the name and runs.
    ProgramRig rig;
    rig.writeSettings(true);
    QProcess first;
    rig.start(first);
    QVERIFY(rig.serverUp());
    first.kill();
    QVERIFY(first.waitForFinished(5000));
    QVERIFY(QFileInfo::exists(rig.socketPath()));
    QProcess next;
    rig.start(next);
    const auto guard = qScopeGuard([&] { ProgramRig::end(next); });
    QVERIFY(rig.serverUp());
    QTest::qWait(300);
    QCOMPARE(next.state(), QProcess::Running);
}

void TestInstance::silentPeerIsDropped_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("half a request") << QByteArray("sh");
}

void TestInstance::silentPeerIsDropped()
{
    QFETCH(QByteArray, sent);
    ProgramRig rig;
    rig.writeSettings(true);
    QProcess first;
    rig.start(first);
    const auto guard = qScopeGuard([&] { ProgramRig::end(first); });
    QVERIFY(rig.serverUp());
    QLocalSocket idle;
    idle.connectToServer(rig.socketPath());
    QVERIFY(idle.waitForConnected(5000));
    if (!sent.isEmpty()) {
        idle.write(sent);
        QVERIFY(idle.waitForBytesWritten(5000));
    }
    // Dropped after about 2 s; generous here for a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QLocalSocket::UnconnectedState, 20000);
    // The instance still answers a start.
    QProcess second;
    rig.start(second);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
}

void TestInstance::serverListensAgainAfterRunningOutOfHandles()
{
    // An instance with few file handles and a crowd of peers that say nothing: the server runs out
    // of handles and closes; the peers are dropped, it listens again and a later start hands over.
    // Then the instance still ends orderly.
    ProgramRig rig;
    rig.writeSettings(true);
    QProcessEnvironment environment = rig.env();
#if defined(__SANITIZE_ADDRESS__)
    // The vptr check reads an object's vtable through a pipe; with no handle left it reports sound
    // objects as having an invalid vptr. Here it reports and goes on, and only those reports are
    // let pass below; every other check still ends the instance.
    environment.insert(QStringLiteral("UBSAN_OPTIONS"), environment.value(QStringLiteral("UBSAN_OPTIONS")) +
                                                            QStringLiteral(":halt_on_error=0"));
#endif
    QProcess first;
    first.setChildProcessModifier([] {
        const rlimit few{96, 96};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    rig.start(first, {QStringLiteral("wait:0")}, environment);
    const auto guard = qScopeGuard([&] { ProgramRig::end(first); });
    QVERIFY(rig.serverUp());
    std::vector<std::unique_ptr<QLocalSocket>> crowd;
    for (int i = 0; i < 300; ++i) {
        crowd.push_back(std::make_unique<QLocalSocket>());
        crowd.back()->connectToServer(rig.socketPath());
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(crowd.begin(), crowd.end(),
                    [](const auto &s) { return s->state() == QLocalSocket::UnconnectedState; }),
        30000);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(rig.serverUp(20000));
    QProcess second;
    rig.start(second);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    QVERIFY(ProgramRig::signal(first, SIGTERM));
    QVERIFY(first.waitForFinished(20000));
    const QString err = QString::fromLocal8Bit(first.readAllStandardError());
    QVERIFY2(first.exitStatus() == QProcess::NormalExit && first.exitCode() == 0, qPrintable(err));
    // A report the vptr check made with a handle to read by shows the object's bytes instead.
    const QString report = QStringLiteral("runtime error:");
    for (qsizetype at = err.indexOf(report); at >= 0;) {
        const qsizetype next = err.indexOf(report, at + report.size());
        const QString one = err.mid(at, next < 0 ? -1 : next - at);
        QVERIFY2(one.contains(QStringLiteral("note: object has invalid vptr")) &&
                     one.contains(QStringLiteral("<memory cannot be printed>")),
                 qPrintable(err));
        at = next;
    }
}

void TestInstance::frozenInstanceIsReported()
{
    ProgramRig rig;
    rig.writeSettings(true);
    QProcess first;
    rig.start(first);
    const auto guard = qScopeGuard([&] { ProgramRig::end(first); });
    QVERIFY(rig.serverUp());
    QVERIFY(ProgramRig::signal(first, SIGSTOP));
    const auto thaw = qScopeGuard([&] { ProgramRig::signal(first, SIGCONT); });
    QProcess second;
    rig.start(second);
    const auto guard2 = qScopeGuard([&] { ProgramRig::end(second); });
    QVERIFY(second.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 1, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Vellamor läuft bereits, reagiert aber nicht.")), qPrintable(err));
    // The frozen instance keeps its name.
    QVERIFY(QFileInfo::exists(rig.socketPath()));
}

void TestInstance::quitSignalEndsOrderly_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("wait");
    QTest::newRow("SIGTERM") << int(SIGTERM) << "wait:0";
    QTest::newRow("SIGINT") << int(SIGINT) << "wait:0";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "wait:0";
    QTest::newRow("SIGTERM during the start's wait") << int(SIGTERM) << "wait:600000";
}

void TestInstance::quitSignalEndsOrderly()
{
    QFETCH(int, number);
    QFETCH(QString, wait);
    ProgramRig rig;
    rig.writeSettings(true);
    QProcess p;
    rig.start(p, {wait});
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QVERIFY(rig.serverUp());
    if (wait == QLatin1String("wait:0"))
        QTest::qWait(1500); // well into the run
    QVERIFY(ProgramRig::signal(p, number));
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(rig.socketPath()));
}

void TestInstance::quitSignalAnswersStartBox()
{
    // A directory in place of the settings file: the start says so in a box and waits for its OK.
    // A quit signal then ends the start with 0 instead of leaving the box waiting for ever.
    ProgramRig rig;
    const QString store = rig.home() + QStringLiteral("/config/Halkeno/Vellamor.conf");
    QVERIFY(QDir().mkpath(store));
    QProcess p;
    rig.start(p);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QVERIFY(rig.serverUp());
    QTest::qWait(1500); // the box is up by now
    QVERIFY(p.state() == QProcess::Running);
    QVERIFY(ProgramRig::signal(p, SIGTERM));
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(rig.socketPath()));
}

void TestInstance::quitSignalClosesLcdLink()
{
    // The program publishing to an LCD server: SIGTERM ends it as "Beenden" does, the link is closed
    // and the process ends with 0.
    JalcdsStandin lcd;
    quint16 port = 0;
    for (quint16 candidate = 9825; candidate <= 9834 && !port; ++candidate)
        if (lcd.listen(candidate))
            port = candidate;
    if (!port)
        QSKIP("every port of 9825-9834 is taken on this machine");
    ProgramRig rig;
    rig.writeSettings(true, port, {{QStringLiteral("Timerjalcds"), 500}});
    MetWriter w;
    w.fileName(QStringLiteral("Signal.avi"))
        .size(1000000)
        .downloaded(250000)
        .tempFileName(QStringLiteral("001.part"));
    QVERIFY(w.writeTo(rig.tempDir() + QStringLiteral("001.part.met")));
    QProcess p;
    rig.start(p);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QTRY_VERIFY_WITH_TIMEOUT(lcd.receivedLines().join(u'\n').contains(QStringLiteral("setvar")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(lcd.connectionCount(), 1, 10000);
    bool closed = false;
    connect(&lcd, &JalcdsStandin::clientDisconnected, this, [&] { closed = true; });
    QVERIFY(ProgramRig::signal(p, SIGTERM));
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    QVERIFY(!QFileInfo::exists(rig.socketPath()));
}

void TestInstance::commandLineAnswersAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << false << 0
                            << "Aufruf: vellamor [wait:MILLISEKUNDEN]\n"
                            << "";
    QTest::newRow("-h beside wait:") << QStringList{"wait:100", "-h"} << false << 0 << "Aufruf: vellamor"
                                     << "";
    QTest::newRow("--version") << QStringList{"--version"} << false << 0 << "Vellamor Version 1.03.000\n"
                               << "";
    QTest::newRow("-v") << QStringList{"-v"} << false << 0 << "Vellamor Version 1.03.000\n"
                        << "";
    QTest::newRow("Qt's own option, then --help")
        << QStringList{"-platform", "offscreen", "--help"} << true << 0 << "Aufruf: vellamor"
        << "";
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << true << 2 << ""
        << "Unbekannte Option: '--bogus'. Eine Übersicht zeigt 'vellamor --help'.";
    QTest::newRow("unknown option beside wait:") << QStringList{"wait:100", "-x"} << true << 2 << ""
                                                 << "Unbekannte Option: '-x'.";
}

void TestInstance::commandLineAnswersAlone()
{
    // A stand-in for the running instance hears nothing of these starts, and --help and --version
    // need no display at all.
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    ProgramRig rig;
    rig.writeSettings(true);
    QLocalServer running;
    QVERIFY(running.listen(rig.socketPath()));
    int connections = 0;
    connect(&running, &QLocalServer::newConnection, this, [&] {
        while (QLocalSocket *s = running.nextPendingConnection()) {
            ++connections;
            s->deleteLater();
        }
    });
    QProcessEnvironment e = rig.env();
    if (!display) {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            e.remove(QLatin1String(name));
    }
    QProcess p;
    rig.start(p, arguments, e);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
    const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == exitCode, qPrintable(stdErr));
    // Nothing on standard output for a refused command line.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    QTest::qWait(100);
    QCOMPARE(connections, 0);
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
