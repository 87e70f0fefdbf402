// SPDX-License-Identifier: GPL-3.0-or-later
#include "AmuleDaemon.h"

#include "NetNamespace.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <functional>
#include <sys/prctl.h>

namespace {

constexpr int ReadyWaitMs = 30000;
constexpr int TermWaitMs = 20000; // amuled saves every metadata file on its way out
constexpr int KillWaitMs = 5000;
constexpr int LoginAttempts = 5;

// Lets events run until done() holds or the time is up; true when done() held.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(25, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A TCP port on 127.0.0.1 that nobody listens on at this moment (the server keeps it until it goes).
quint16 reserveTcpPort(QTcpServer &server)
{
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

quint16 reserveUdpPort(QUdpSocket &socket)
{
    return socket.bind(QHostAddress::LocalHost, 0) ? socket.localPort() : 0;
}

// The connection is accepted on 127.0.0.1:port, waiting for the answer with the event loop running.
bool accepts(quint16 port)
{
    QTcpSocket probe;
    bool connected = false;
    bool failed = false;
    QObject::connect(&probe, &QTcpSocket::connected, [&] { connected = true; });
    QObject::connect(&probe, &QTcpSocket::errorOccurred, [&] { failed = true; });
    probe.connectToHost(QHostAddress::LocalHost, port);
    waitUntil([&] { return connected || failed; }, 2000);
    probe.abort();
    return connected;
}

QProcessEnvironment environmentFor(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // aMule turns command-line and file-name text through the locale; UTF-8 whatever the caller runs in.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    return env;
}

} // namespace

AmuleDaemon::AmuleDaemon() : AmuleDaemon(Setup{}) {}

AmuleDaemon::AmuleDaemon(const Setup &setup)
    : m_setup(setup), m_root(QDir::tempPath() + QStringLiteral("/amuled-XXXXXX"))
{
    // A throw-away password for the external connection; amule.conf holds only its MD5.
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    m_password = QString::number(a, 16) + QString::number(b, 16);
}

AmuleDaemon::~AmuleDaemon()
{
    stop();
}

bool AmuleDaemon::installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("amuled")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("amulecmd")).isEmpty();
}

bool AmuleDaemon::writeConfig(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_root.isValid())
        return fail(QStringLiteral("no temporary folder: ") + m_root.errorString());
    for (const QString &dir : {configDir(), tempDir(), incomingDir()})
        if (!QDir().mkpath(dir))
            return fail(QStringLiteral("cannot create ") + dir);

    // Held together so that the three ports differ; released just before amuled takes them. In a
    // namespace of the test's own only its programs listen, and it hands out each port once.
    QTcpServer ec;
    QTcpServer tcp;
    QUdpSocket udp;
    quint16 udpPort = 0;
    if (m_setup.Namespace) {
        m_ecPort = m_setup.Namespace->takePort();
        m_tcpPort = m_setup.Namespace->takePort();
        udpPort = m_setup.Namespace->takePort();
    } else {
        m_ecPort = reserveTcpPort(ec);
        m_tcpPort = reserveTcpPort(tcp);
        udpPort = reserveUdpPort(udp);
    }
    if (!m_ecPort || !m_tcpPort || !udpPort)
        return fail(QStringLiteral("no free port on 127.0.0.1"));

    const QString nowhere = QStringLiteral("http://127.0.0.1:9/");
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Md5).toHex());
    QStringList conf;
    const bool own = m_setup.Namespace != nullptr;
    conf << QStringLiteral("[eMule]") << QStringLiteral("Nick=vellamor-test")
         << QStringLiteral("Address=") + (own ? m_setup.Address : QStringLiteral("127.0.0.1"))
         << QStringLiteral("Port=%1").arg(m_tcpPort) << QStringLiteral("UDPPort=%1").arg(udpPort)
         << QStringLiteral("UDPEnable=0") << QStringLiteral("ConnectToKad=0")
         << QStringLiteral("ConnectToED2K=%1").arg(m_setup.ConnectToEd2k ? 1 : 0)
         << QStringLiteral("MaxUpload=%1").arg(m_setup.MaxUploadKBs)
         << QStringLiteral("MaxDownload=%1").arg(m_setup.MaxDownloadKBs)
         // The namespace's addresses are LAN addresses, which aMule would otherwise drop.
         << QStringLiteral("FilterLanIPs=%1").arg(own ? 0 : 1) << QStringLiteral("Autoconnect=0")
         << QStringLiteral("Reconnect=0") << QStringLiteral("Serverlist=0")
         << QStringLiteral("AddServerListFromServer=0") << QStringLiteral("AddServerListFromClient=0")
         << QStringLiteral("UPnPEnabled=0") << QStringLiteral("NewVersionCheck=0")
         << QStringLiteral("IPFilterAutoLoad=0") << QStringLiteral("GeoIPEnabled=0")
         << QStringLiteral("OnlineSignature=0") << QStringLiteral("TempDir=") + tempDir()
         << QStringLiteral("IncomingDir=") + incomingDir()
         // Sparse data files, never the full size on disk, and no pausing for lack of space:
         // the tests add downloads of several gigabytes that never receive a byte.
         << QStringLiteral("AllocateFullFile=0") << QStringLiteral("CreateSparseFiles=1")
         << QStringLiteral("CheckDiskspace=0") << QStringLiteral("AddNewFilesPaused=0")
         << QStringLiteral("StartNextFile=0") << QStringLiteral("IPFilterURL=") + nowhere + "ipfilter.dat"
         << QStringLiteral("KadNodesUrl=") + nowhere + "nodes.dat"
         << QStringLiteral("Ed2kServersUrl=") + nowhere + "server.met"
         << QStringLiteral("GeoLiteCountryUpdateUrl=") + nowhere + "GeoIP.dat.gz"
         << QStringLiteral("StatsServerURL=") + nowhere << QStringLiteral("[ExternalConnect]")
         << QStringLiteral("AcceptExternalConnections=1") << QStringLiteral("ECAddress=127.0.0.1")
         << QStringLiteral("ECPort=%1").arg(m_ecPort) << QStringLiteral("ECPassword=") + md5
         << QStringLiteral("UPnPECEnabled=0") << QStringLiteral("IpFilterClients=%1").arg(own ? 0 : 1)
         << QStringLiteral("IpFilterServers=%1").arg(own ? 0 : 1) << QStringLiteral("[WebServer]")
         << QStringLiteral("Enabled=0") << QStringLiteral("UPnPWebServerEnabled=0")
         << QStringLiteral("[HTTPDownload]") << QStringLiteral("URL_1=") + nowhere;

    QFile file(configDir() + QStringLiteral("/amule.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(conf.join(u'\n').toUtf8() + '\n') < 0)
        return fail(QStringLiteral("cannot write ") + file.fileName());
    file.close();
    m_configured = true;
    return true;
}

bool AmuleDaemon::start(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (isRunning())
        return true;
    if (!m_configured && !writeConfig(error))
        return false;

    // aMule appends to its log; only what this start wrote counts.
    const qint64 logStart = QFileInfo(configDir() + QStringLiteral("/logfile")).size();

    m_process.setProcessEnvironment(environmentFor(home()));
    m_process.setWorkingDirectory(m_root.path());
    m_process.setStandardOutputFile(m_root.path() + QStringLiteral("/amuled.out"), QIODevice::Append);
    m_process.setStandardErrorFile(m_root.path() + QStringLiteral("/amuled.out"), QIODevice::Append);
    // Should the test die without cleaning up, the daemon goes with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    prepare(m_process, QStringLiteral("amuled"), {QStringLiteral("--config-dir=") + configDir() + u'/'});
    m_process.start();
    waitUntil([&] { return m_process.state() != QProcess::Starting; }, 10000);
    if (!isRunning())
        return fail(QStringLiteral("amuled does not start: ") + m_process.errorString());

    // Ready: this start logged its external-connection server on our port, and the port accepts.
    const QByteArray listening = "ECServer) listening on 127.0.0.1:" + QByteArray::number(m_ecPort);
    auto logged = [&] {
        QFile f(configDir() + QStringLiteral("/logfile"));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        if (f.size() >= logStart)
            f.seek(logStart);
        return f.readAll().contains(listening);
    };
    // A port inside a namespace is out of the test's reach; amulecmd runs inside.
    auto takes = [&] {
        return m_setup.Namespace ? runAmulecmd(QStringLiteral("status"), 5000).Connected : accepts(m_ecPort);
    };
    const bool ready = waitUntil([&] { return !isRunning() || (logged() && takes()); }, ReadyWaitMs);
    if (!isRunning())
        return fail(QStringLiteral("amuled ended (exit %1) before it accepted connections:\n%2")
                        .arg(m_process.exitCode())
                        .arg(log()));
    if (!ready) {
        stop();
        return fail(QStringLiteral("amuled did not accept connections on 127.0.0.1:%1 within %2 ms:\n%3")
                        .arg(m_ecPort)
                        .arg(ReadyWaitMs)
                        .arg(log()));
    }
    return true;
}

bool AmuleDaemon::stop(QString *error)
{
    if (!isRunning())
        return true;
    m_process.terminate(); // SIGTERM to its own pid
    if (waitUntil([&] { return !isRunning(); }, TermWaitMs))
        return true;
    m_process.kill();
    waitUntil([&] { return !isRunning(); }, KillWaitMs);
    if (error)
        *error = QStringLiteral("amuled did not end within %1 ms of SIGTERM; killed").arg(TermWaitMs);
    return false;
}

bool AmuleDaemon::restart(QString *error)
{
    return stop(error) && start(error);
}

AmuleDaemon::Result AmuleDaemon::command(const QString &commandText, int timeoutMs) const
{
    // amuled 2.3.3 now and then drops a client right after its greeting, more often under load (its
    // log shows "Connecting client" without "Access granted"); amulecmd then sends nothing, so
    // trying again is safe. Anything that got through is taken as it is.
    Result r;
    for (int attempt = 0; attempt < LoginAttempts; ++attempt) {
        if (attempt > 0)
            waitUntil([] { return false; }, 200);
        r = runAmulecmd(commandText, timeoutMs);
        if (r.Connected || !isRunning())
            break;
    }
    return r;
}

AmuleDaemon::Result AmuleDaemon::runAmulecmd(const QString &commandText, int timeoutMs) const
{
    Result r;
    QProcess cmd;
    cmd.setProcessEnvironment(environmentFor(home()));
    cmd.setProcessChannelMode(QProcess::MergedChannels);
    prepare(cmd, QStringLiteral("amulecmd"),
            {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
             QString::number(m_ecPort), QStringLiteral("-P"), m_password, QStringLiteral("-c"), commandText});
    cmd.start();
    waitUntil([&] { return cmd.state() != QProcess::Starting; }, 10000);
    if (cmd.state() == QProcess::NotRunning && cmd.error() == QProcess::FailedToStart) {
        r.Output = QStringLiteral("amulecmd does not start: ") + cmd.errorString();
        return r;
    }
    if (!waitUntil([&] { return cmd.state() == QProcess::NotRunning; }, timeoutMs)) {
        cmd.kill();
        waitUntil([&] { return cmd.state() == QProcess::NotRunning; }, KillWaitMs);
        r.Output = QString::fromUtf8(cmd.readAll()) +
                   QStringLiteral("\n(amulecmd killed after %1 ms)").arg(timeoutMs);
        // It may have been connected and done its work: not tried again.
        r.Connected = r.Output.contains(QLatin1String("Succeeded! Connection established"));
        return r;
    }
    r.Output = QString::fromUtf8(cmd.readAll());
    // amulecmd ends with 0 whatever happened; its words say how it went.
    r.Connected = r.Output.contains(QLatin1String("Succeeded! Connection established"));
    r.Ok = r.Connected && r.Output.contains(QLatin1String("Operation was successful.")) &&
           !r.Output.contains(QLatin1String("Request failed"));
    return r;
}

void AmuleDaemon::prepare(QProcess &p, const QString &program, const QStringList &arguments) const
{
    if (m_setup.Namespace) {
        m_setup.Namespace->prepare(p, program, arguments);
    } else {
        p.setProgram(program);
        p.setArguments(arguments);
    }
}

QString AmuleDaemon::ed2kLink(const QString &name, quint64 size, const QString &hash)
{
    return QStringLiteral("ed2k://|file|%1|%2|%3|/").arg(name).arg(size).arg(hash);
}

AmuleDaemon::Result AmuleDaemon::addLink(const QString &name, quint64 size, const QString &hash) const
{
    return command(QStringLiteral("add ") + ed2kLink(name, size, hash));
}

AmuleDaemon::Result AmuleDaemon::setPriority(const QString &hash, const QString &priority) const
{
    return command(QStringLiteral("priority %1 %2").arg(priority, hash));
}

AmuleDaemon::Result AmuleDaemon::pause(const QString &hash) const
{
    return command(QStringLiteral("pause ") + hash);
}

AmuleDaemon::Result AmuleDaemon::resume(const QString &hash) const
{
    return command(QStringLiteral("resume ") + hash);
}

AmuleDaemon::Result AmuleDaemon::cancel(const QString &hash) const
{
    return command(QStringLiteral("cancel ") + hash);
}

AmuleDaemon::Result AmuleDaemon::connectToServer(const QString &address, quint16 port) const
{
    const Result added = command(QStringLiteral("add ed2k://|server|%1|%2|/").arg(address).arg(port));
    if (!added.Ok)
        return added;
    return command(QStringLiteral("connect %1:%2").arg(address).arg(port));
}

bool AmuleDaemon::connectedToServer() const
{
    return command(QStringLiteral("status")).Output.contains(QLatin1String("eD2k: Connected to"));
}

QString AmuleDaemon::sharedHash(const QString &fileName) const
{
    // " > <hash> <full path>", then a line of figures.
    static const QRegularExpression line(QStringLiteral("^ > ([0-9A-F]{32}) (.*)$"),
                                         QRegularExpression::MultilineOption);
    const Result r = command(QStringLiteral("show shared"));
    for (auto it = line.globalMatch(r.Output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (QFileInfo(m.captured(2).trimmed()).fileName() == fileName)
            return m.captured(1);
    }
    return QString();
}

QList<AmuleDaemon::Transfer> AmuleDaemon::downloads() const
{
    // " > <hash> <name>" and below it " >\t [12.3%]  1/  1  (01) - Downloading - 001.part.met - Auto [Hi]
    // - 178.19 kB/s" (the rate only while bytes come).
    static const QRegularExpression head(QStringLiteral("^ > ([0-9A-F]{32}) (.*)$"));
    static const QRegularExpression figures(
        QStringLiteral("^ >\\s+\\[([0-9.]+)%\\][^-]*- ([^-]+?) -.*?(?:- ([0-9.]+) kB/s)?\\s*$"));
    QList<Transfer> out;
    const Result r = command(QStringLiteral("show dl"));
    if (!r.Connected)
        return out;
    const QStringList lines = r.Output.split(u'\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch h = head.match(lines[i]);
        const QRegularExpressionMatch f = figures.match(lines[i + 1]);
        if (!h.hasMatch() || !f.hasMatch())
            continue;
        Transfer t;
        t.Hash = h.captured(1);
        t.Name = h.captured(2).trimmed();
        t.Percent = f.captured(1).toDouble();
        t.State = f.captured(2).trimmed();
        t.RateKBs = f.captured(3).toDouble();
        out << t;
        ++i;
    }
    return out;
}

QString AmuleDaemon::partMetFor(const QString &hash) const
{
    const QByteArray wanted = QByteArray::fromHex(hash.toLatin1());
    const QDir dir(tempDir());
    for (const QString &name : dir.entryList({QStringLiteral("*.part.met")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly) && f.read(21).mid(5) == wanted)
            return f.fileName();
    }
    return QString();
}

QString AmuleDaemon::log() const
{
    QString text;
    for (const QString &name :
         {configDir() + QStringLiteral("/logfile"), m_root.path() + QStringLiteral("/amuled.out")}) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly))
            text += QStringLiteral("--- %1\n").arg(name) + QString::fromUtf8(f.readAll());
    }
    return text;
}
