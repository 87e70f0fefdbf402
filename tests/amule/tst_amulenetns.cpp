// SPDX-License-Identifier: GPL-3.0-or-later
// aMule read over EC at an address that is not loopback, as with a daemon on a NAS: the test runs
// itself again inside a network namespace of its own (unshare -rn, no root needed), puts
// 10.99.0.1 on that namespace's lo, and starts amuled there with its EC port on that address only.
// Nothing leaves the namespace. Skipped where the machine allows no namespace.
#include "ActivityLog.h"
#include "AmuleSource.h"
#include "DownloadList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

namespace {

// Reads and changes the queue of a real amuled through AmuleSource. main starts the program a
// second time under unshare with InsideVariable set, and the first process passes on the exit code
// of the second. There initTestCase sets up the network, writes amule.conf, starts the daemon and
// adds one download; queueOverTheNetwork waits for its row and pauses it, and cleanupTestCase ends
// the daemon. The EC port and password chosen for the daemon are shared by the source and by
// amulecmd.
const char *const InsideVariable = "VELLAMOR_TEST_IN_NETNS";
const QString Address = QStringLiteral("10.99.0.1");
// The same hash goes into the ed2k link, names the file to pause, and as 16 bytes is part of the
// row's key.
const QString Hash = QStringLiteral("0D0D0000000000000000000000000777");
const QString Name = QStringLiteral("Über-das-Netz.mkv");

// True only for a program that started, ended in time and returned 0. output also gets what went
// to standard error; it stays untouched when the start fails or the time runs out.
bool run(const QString &program, const QStringList &args, QString *output = nullptr, int timeoutMs = 30000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        p.waitForFinished(5000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    // After a crash the exit code means nothing, so the way it ended is asked first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestAmuleNetns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void queueOverTheNetwork();

private:
    QString amulecmd(const QString &command) const
    {
        QString out;
        // The result is not looked at; the callers search the text for aMule's words of success,
        // which an empty text lacks.
        run(QStringLiteral("amulecmd"),
            {QStringLiteral("-h"), Address, QStringLiteral("-p"), QString::number(m_ecPort),
             QStringLiteral("-P"), m_password, QStringLiteral("-c"), command},
            &out);
        return out;
    }

    // Declared before m_amuled and so destroyed after it: the folder outlives the process that
    // writes into it.
    QTemporaryDir m_root;
    QProcess m_amuled;
    quint16 m_ecPort = 0;
    QString m_password = QStringLiteral("netz-geheim");
};

void TestAmuleNetns::initTestCase()
{
    // A skip in initTestCase skips the test functions as well.
    if (!qEnvironmentVariableIsSet(InsideVariable))
        QSKIP("no network namespace of our own (unshare -rn refused here)");
    if (QStandardPaths::findExecutable(QStringLiteral("amuled")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("amulecmd")).isEmpty())
        QSKIP("amuled or amulecmd not installed (Debian packages amule-daemon and amule-utils)");
    QString out;
    // In a new network namespace lo is down; nothing can connect until it is up.
    QVERIFY2(run(QStringLiteral("ip"),
                 {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
                 &out),
             qPrintable(out));
    QVERIFY2(run(QStringLiteral("ip"),
                 {QStringLiteral("addr"), QStringLiteral("add"), Address + QStringLiteral("/32"),
                  QStringLiteral("dev"), QStringLiteral("lo")},
                 &out),
             qPrintable(out));

    // Port 0 lets the system choose. Both sockets stay open together so that the two ports differ,
    // and are closed before amuled starts so that it can bind them.
    QTcpServer ec, tcp;
    QVERIFY(ec.listen(QHostAddress(Address), 0) && tcp.listen(QHostAddress(Address), 0));
    m_ecPort = ec.serverPort();
    const QString home = m_root.path() + QStringLiteral("/home");
    const QString conf = home + QStringLiteral("/.aMule");
    for (const QString &d :
         {conf, m_root.path() + QStringLiteral("/temp"), m_root.path() + QStringLiteral("/in")})
        QVERIFY(QDir().mkpath(d));
    QFile f(conf + QStringLiteral("/amule.conf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QString nowhere = QStringLiteral("http://127.0.0.1:9/");
    // The two-argument arg() fills %3 and %4 in one step, so a percent sign in the path is not
    // taken for a place marker. ECPassword holds the hash, while amulecmd is given the plain
    // password.
    f.write(
        QStringLiteral("[eMule]\nNick=netns\nAddress=%1\nPort=%2\nUDPEnable=0\nConnectToKad=0\n"
                       "ConnectToED2K=0\nAutoconnect=0\nReconnect=0\nUPnPEnabled=0\nNewVersionCheck=0\n"
                       "IPFilterAutoLoad=0\nGeoIPEnabled=0\nTempDir=%3/temp\nIncomingDir=%3/in\n"
                       "AllocateFullFile=0\nCreateSparseFiles=1\nCheckDiskspace=0\nIPFilterURL=%4\n"
                       "KadNodesUrl=%4\nEd2kServersUrl=%4\n[ExternalConnect]\nAcceptExternalConnections=1\n"
                       "ECAddress=%1\nECPort=%5\nECPassword=%6\nUPnPECEnabled=0\n[WebServer]\nEnabled=0\n")
            .arg(Address)
            .arg(tcp.serverPort())
            .arg(m_root.path(), nowhere)
            .arg(m_ecPort)
            .arg(EcClient::PasswordHash(m_password))
            .toUtf8());
    f.close();
    ec.close();
    tcp.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps amuled away from the user's own ~/.aMule.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    m_amuled.setProcessEnvironment(env);
    m_amuled.setStandardOutputFile(m_root.path() + QStringLiteral("/amuled.out"));
    m_amuled.setStandardErrorFile(m_root.path() + QStringLiteral("/amuled.out"));
    // Runs in the child before amuled is loaded: the kernel sends SIGTERM when the parent dies, so
    // a test that crashes leaves no daemon behind.
    m_amuled.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_amuled.start(QStringLiteral("amuled"), {QStringLiteral("--config-dir=") + conf + u'/'});
    QVERIFY(m_amuled.waitForStarted(10000));
    const QByteArray listening =
        "ECServer) listening on " + Address.toLatin1() + ':' + QByteArray::number(m_ecPort);
    auto logged = [&] {
        QFile log(conf + QStringLiteral("/logfile"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(listening);
    };
    // An amuled that exits early ends the wait too; the next line then fails at once instead of
    // after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(logged() || m_amuled.state() == QProcess::NotRunning, 30000);
    QVERIFY(m_amuled.state() == QProcess::Running);
    // 6000000000 bytes do not fit into 32 bits (at most 4294967295), so the size check later also
    // covers the upper half.
    const QString added = amulecmd(QStringLiteral("add ed2k://|file|%1|6000000000|%2|/").arg(Name, Hash));
    QVERIFY2(added.contains(QLatin1String("Operation was successful")), qPrintable(added));
}

void TestAmuleNetns::cleanupTestCase()
{
    // A process that was not started is NotRunning as well, so there is nothing to end then.
    if (m_amuled.state() != QProcess::NotRunning) {
        m_amuled.terminate(); // its own pid
        if (!m_amuled.waitForFinished(20000)) {
            m_amuled.kill();
            m_amuled.waitForFinished(5000);
        }
    }
}

void TestAmuleNetns::queueOverTheNetwork()
{
    DownloadList list;
    ActivityLog log;
    AmuleSource source(list, log);
    source.start(Address, m_ecPort, EcClient::PasswordHash(m_password));
    QTRY_COMPARE_WITH_TIMEOUT(list.count(), 1, 15000);
    const clsPartFile &r = list.PartFile(1);
    QCOMPARE(r.FileName(), Name);
    QCOMPARE(r.Size(), 6000000000LL);
    QCOMPARE(list.at(1).Key, AmuleSource::KeyFor(Address, m_ecPort, QByteArray::fromHex(Hash.toLatin1())));
    QVERIFY(amulecmd(QStringLiteral("pause ") + Hash).contains(QLatin1String("Operation was successful")));
    // The row is fetched anew at each try, and the new state has to arrive by itself within 2
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(list.PartFile(1).Status(), QStringLiteral("Paused"), 2000);
    QVERIFY(source.status().contains(Address));
}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(InsideVariable)) {
        // Once more, inside a network namespace of our own; where none can be made, the test
        // runs here and skips.
        QCoreApplication app(argc, argv);
        // A trial with the command true shows whether a namespace can be made, before the tests
        // are entrusted to one.
        if (run(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")})) {
            QProcess inside;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The second process sees this and goes straight to the tests; without it, each would
            // start another.
            env.insert(QString::fromLatin1(InsideVariable), QStringLiteral("1"));
            inside.setProcessEnvironment(env);
            inside.setProcessChannelMode(QProcess::ForwardedChannels);
            inside.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            // -r maps the user to root inside the namespace, which ip needs to change lo; -n gives
            // it a network of its own.
            QStringList args{QStringLiteral("-rn"), QCoreApplication::applicationFilePath()};
            args << QCoreApplication::arguments().mid(1);
            inside.start(QStringLiteral("unshare"), args);
            if (inside.waitForStarted(10000)) {
                inside.waitForFinished(-1);
                // A crash inside counts as failure, whatever exit code it left.
                return inside.exitStatus() == QProcess::NormalExit ? inside.exitCode() : 1;
            }
        }
    }
    // The application object above ended with its block, so there is just one at a time.
    QCoreApplication app(argc, argv);
    TestAmuleNetns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_amulenetns.moc"
