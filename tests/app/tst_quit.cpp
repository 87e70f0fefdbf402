// SPDX-License-Identifier: GPL-3.0-or-later
// How the built program ends, seen from outside: a start right after the running instance was told
// to end (a logout and login, a restart), a quit signal in the first moments of the start, and a
// signal the program was started with ignored.
#include "ProgramRig.h"

#include <QThread>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// One of the signal masks of /proc/<pid>/status ("SigCgt", "SigIgn"); 0 when the process is gone.
quint64 signalMask(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().toULongLong(nullptr, 16);
    return 0;
}

bool inMask(quint64 mask, int number)
{
    return mask & (quint64(1) << (number - 1));
}

// The process has a handle open on this folder.
bool holdsFolder(qint64 pid, const QString &folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QString wanted = QFileInfo(folder).canonicalFilePath();
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds + u'/' + fd) == wanted)
            return true;
    return false;
}

// Sockets of the system bound to this path: the server's, and one for each connection made to it
// (accepted or still waiting in its queue).
int socketsAt(const QString &path)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray suffix = ' ' + QFile::encodeName(path);
    int count = 0;
    for (const QByteArray &line : table.readAll().split('\n'))
        if (line.endsWith(suffix))
            ++count;
    return count;
}

QString exitText(QProcess &p)
{
    return QStringLiteral("status %1, exit %2, stderr: %3")
        .arg(int(p.exitStatus()))
        .arg(p.exitCode())
        .arg(QString::fromLocal8Bit(p.readAllStandardError()));
}

} // namespace

class TestQuit : public QObject {
    Q_OBJECT

private slots:
    void startRightAfterQuitBecomesInstance_data();
    void startRightAfterQuitBecomesInstance();
    void quitSignalEarlyInStartEndsOrderly_data();
    void quitSignalEarlyInStartEndsOrderly();
    void ignoredSignalStaysIgnored_data();
    void ignoredSignalStaysIgnored();
};

void TestQuit::startRightAfterQuitBecomesInstance_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("rounds");
    // SIGTERM and a start at the same moment, as a logout and login or a restart give them.
    QTest::newRow("end and start at once") << "signal" << 12;
    // The start has asked before the instance could answer (it is stopped), and then the instance is
    // told to end: it must not answer "ok" on its way out, nor leave the start without an answer.
    QTest::newRow("start waits while the instance is told to end") << "stopped" << 3;
}

void TestQuit::startRightAfterQuitBecomesInstance()
{
    QFETCH(QString, how);
    QFETCH(int, rounds);
    ProgramRig rig;
    rig.writeSettings(true);
    std::vector<std::unique_ptr<QProcess>> processes;
    const auto guard = qScopeGuard([&] {
        for (auto &p : processes) {
            ProgramRig::signal(*p, SIGCONT);
            ProgramRig::end(*p);
        }
    });
    processes.push_back(std::make_unique<QProcess>());
    rig.start(*processes.back());
    QVERIFY(rig.serverUp());

    for (int round = 0; round < rounds; ++round) {
        QProcess &old = *processes.back();
        processes.push_back(std::make_unique<QProcess>());
        QProcess &next = *processes.back();
        if (how == QLatin1String("stopped")) {
            QVERIFY(ProgramRig::signal(old, SIGSTOP));
            rig.start(next);
            // The start's connection waits in the stopped instance's queue.
            QTRY_VERIFY_WITH_TIMEOUT(socketsAt(rig.socketPath()) >= 2, 20000);
            QVERIFY(ProgramRig::signal(old, SIGTERM));
            QVERIFY(ProgramRig::signal(old, SIGCONT));
        } else {
            QVERIFY(ProgramRig::signal(old, SIGTERM));
            rig.start(next);
        }
        QVERIFY2(old.waitForFinished(20000), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY2(old.exitStatus() == QProcess::NormalExit && old.exitCode() == 0,
                 qPrintable(QStringLiteral("round %1, the old instance: %2").arg(round).arg(exitText(old))));
        // The new start runs on as the instance.
        QVERIFY2(rig.serverUp(20000),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(exitText(next))));
        QTest::qWait(300);
        QVERIFY2(next.state() == QProcess::Running,
                 qPrintable(QStringLiteral("round %1, the new start: %2").arg(round).arg(exitText(next))));
    }

    // The last one is the instance a later start hands over to, and it ends orderly.
    QProcess &last = *processes.back();
    QProcess later;
    rig.start(later);
    QVERIFY(later.waitForFinished(20000));
    QVERIFY2(later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0,
             qPrintable(exitText(later)));
    QCOMPARE(last.state(), QProcess::Running);
    QVERIFY(ProgramRig::signal(last, SIGTERM));
    QVERIFY(last.waitForFinished(20000));
    QCOMPARE(last.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(rig.socketPath()));
}

void TestQuit::quitSignalEarlyInStartEndsOrderly_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("lockFolder");
    // While the start waits for the lock of the instance folder (another start holds it).
    QTest::newRow("while the start waits for the instance folder") << 0 << true;
    // From the moment the signals are routed on, through the rest of the start.
    for (int delay : {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512})
        QTest::addRow("%d ms after the signals are routed", delay) << delay << false;
}

void TestQuit::quitSignalEarlyInStartEndsOrderly()
{
    // A SIGTERM at any moment of the start from the first moments on is the orderly quit: 0, and no
    // socket file of the instance left behind.
    QFETCH(int, delayMs);
    QFETCH(bool, lockFolder);
    ProgramRig rig;
    rig.writeSettings(true);
    const int folderFd = ::open(QFile::encodeName(rig.runtimeDir()).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(folderFd >= 0);
    const auto closeFolder = qScopeGuard([&] { ::close(folderFd); });
    if (lockFolder)
        QCOMPARE(::flock(folderFd, LOCK_EX), 0);

    QProcess p;
    rig.start(p);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QVERIFY(p.waitForStarted(20000));
    const qint64 pid = p.processId();
    // Until the program catches SIGTERM nothing of it has run: the loader is at work.
    QDeadlineTimer routed(20000);
    while (!inMask(signalMask(pid, "SigCgt"), SIGTERM) && !routed.hasExpired() &&
           p.state() == QProcess::Running)
        QThread::usleep(200);
    QVERIFY2(inMask(signalMask(pid, "SigCgt"), SIGTERM), qPrintable(exitText(p)));
    if (lockFolder) {
        // The start has opened the folder and waits for its lock.
        QTRY_VERIFY_WITH_TIMEOUT(holdsFolder(pid, rig.runtimeDir()) || p.state() != QProcess::Running, 20000);
        QVERIFY2(p.state() == QProcess::Running, qPrintable(exitText(p)));
    } else if (delayMs > 0) {
        QThread::msleep(ulong(delayMs));
    }
    QVERIFY(ProgramRig::signal(p, SIGTERM));
    if (lockFolder)
        QCOMPARE(::flock(folderFd, LOCK_UN), 0);
    QVERIFY(p.waitForFinished(20000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(exitText(p)));
    QVERIFY(!QFileInfo::exists(rig.socketPath()));
}

void TestQuit::ignoredSignalStaysIgnored_data()
{
    QTest::addColumn<int>("ignored");
    QTest::addColumn<int>("quitBy");
    QTest::newRow("nohup: SIGHUP") << int(SIGHUP) << int(SIGTERM);
    // A background job of a shell script starts with SIGINT ignored.
    QTest::newRow("background job: SIGINT") << int(SIGINT) << int(SIGTERM);
    QTest::newRow("SIGTERM") << int(SIGTERM) << int(SIGINT);
}

void TestQuit::ignoredSignalStaysIgnored()
{
    QFETCH(int, ignored);
    QFETCH(int, quitBy);
    ProgramRig rig;
    rig.writeSettings(true);
    QProcess p;
    p.setChildProcessModifier([ignored] { ::signal(ignored, SIG_IGN); });
    rig.start(p);
    const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
    QVERIFY(rig.serverUp());
    const qint64 pid = p.processId();
    // The program is running; the signal is still ignored, the others are caught.
    const quint64 ignoredMask = signalMask(pid, "SigIgn");
    const quint64 caught = signalMask(pid, "SigCgt");
    QVERIFY(inMask(ignoredMask, ignored));
    QVERIFY(!inMask(caught, ignored));
    for (int other : {SIGTERM, SIGINT, SIGHUP})
        if (other != ignored)
            QVERIFY2(inMask(caught, other), qPrintable(QString::number(other)));
    QVERIFY(ProgramRig::signal(p, ignored));
    QTest::qWait(500);
    QCOMPARE(p.state(), QProcess::Running);
    QVERIFY(rig.serverUp());

    QVERIFY(ProgramRig::signal(p, quitBy));
    QVERIFY(p.waitForFinished(20000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(exitText(p)));
    QVERIFY(!QFileInfo::exists(rig.socketPath()));
}

QTEST_GUILESS_MAIN(TestQuit)
#include "tst_quit.moc"
