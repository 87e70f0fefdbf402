// SPDX-License-Identifier: GPL-3.0-or-later
// aMule over EC against a real amuled on loopback (a home and ports of its own, no network): the
// time of one update of the download list, from the request to the list having taken the answer,
// with an empty queue (the bare round trip) and with 1,000 queued downloads, in the incremental form
// the program uses (first answer and the ones after it) and in the full form. Each figure is the
// median of its rounds, beside the answer's bytes on the wire, its ratio to the bare round trip and
// to the 1000 ms between two updates; last the same requests without feeding the list, for what the
// daemon and the wire take alone. A program, not a test.
//
//   bench_ecupdate [--downloads N] [--rounds N]

#include "ActivityLog.h"
#include "AmuleSource.h"
#include "DownloadList.h"
#include "EcCodec.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

quint16 freePort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

// One request and its answer on a connection of the benchmark's own (to fill the queue).
bool exchange(QTcpSocket &s, EcReader &reader, const EcPacket &request, EcPacket &answer)
{
    s.write(EcCodec::Encode(request));
    QDeadlineTimer deadline(10000);
    for (;;) {
        const EcReader::Result r = reader.next(answer);
        if (r == EcReader::Result::Packet)
            return true;
        if (r == EcReader::Result::Failed || deadline.hasExpired())
            return false;
        if (!s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        reader.append(s.readAll());
    }
}

bool addLinks(quint16 port, const QString &passwordHash, int count)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000))
        return false;
    EcReader reader;
    EcPacket answer;
    if (!exchange(s, reader,
                  EcPacket{Ec::Op::AuthReq,
                           {EcTag::text(Ec::Tag::ClientName, QStringLiteral("bench")),
                            EcTag::text(Ec::Tag::ClientVersion, QStringLiteral("1")),
                            EcTag::number(Ec::Tag::ProtocolVersion, Ec::ProtocolVersion, Ec::Type::UInt16)}},
                  answer) ||
        answer.op != Ec::Op::AuthSalt)
        return false;
    const quint64 salt = answer.tag(Ec::Tag::PasswdSalt)->toNumber().value_or(0);
    if (!exchange(s, reader,
                  EcPacket{Ec::Op::AuthPasswd,
                           {EcTag::hash(Ec::Tag::PasswdHash, EcClient::SaltedAnswer(passwordHash, salt))}},
                  answer) ||
        answer.op != Ec::Op::AuthOk)
        return false;
    constexpr quint8 AddLink = 0x09;
    for (int i = 0; i < count; ++i) {
        const QString hash = QStringLiteral("%1").arg(i + 1, 32, 16, QLatin1Char('0')).toUpper();
        const QString link = QStringLiteral("ed2k://|file|Download Nummer %1 mit Ümlaut.avi|%2|%3|/")
                                 .arg(i + 1)
                                 .arg(700000000ULL + quint64(i) * 1000)
                                 .arg(hash);
        if (!exchange(s, reader, EcPacket{Ec::Op(AddLink), {EcTag::text(Ec::Tag::String, link)}}, answer))
            return false;
    }
    return true;
}

struct Figure {
    QString what;
    double medianMs = 0;
    qint64 bytes = 0;
    int rounds = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int downloads = 1000;
    int rounds = 30;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--downloads"))
            downloads = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    if (QStandardPaths::findExecutable(QStringLiteral("amuled")).isEmpty()) {
        std::fprintf(stderr, "amuled not installed (Debian package amule-daemon)\n");
        return 77;
    }

    // A daemon of its own: loopback only, no network, sparse files.
    QTemporaryDir root;
    const QString home = root.path() + QStringLiteral("/home");
    const QString conf = home + QStringLiteral("/.aMule");
    QDir().mkpath(conf);
    QDir().mkpath(root.path() + QStringLiteral("/temp"));
    QDir().mkpath(root.path() + QStringLiteral("/incoming"));
    const quint16 ecPort = freePort(), tcpPort = freePort(), udpPort = freePort();
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 16);
    const QString hash = EcClient::PasswordHash(password);
    const QString nowhere = QStringLiteral("http://127.0.0.1:9/");
    QFile f(conf + QStringLiteral("/amule.conf"));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(
        QStringLiteral("[eMule]\nNick=bench\nAddress=127.0.0.1\nPort=%1\nUDPPort=%2\nUDPEnable=0\n"
                       "ConnectToKad=0\nConnectToED2K=0\nAutoconnect=0\nReconnect=0\nUPnPEnabled=0\n"
                       "NewVersionCheck=0\nIPFilterAutoLoad=0\nGeoIPEnabled=0\nTempDir=%3/temp\n"
                       "IncomingDir=%3/incoming\nAllocateFullFile=0\nCreateSparseFiles=1\nCheckDiskspace=0\n"
                       "StartNextFile=0\nIPFilterURL=%4\nKadNodesUrl=%4\nEd2kServersUrl=%4\n"
                       "[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=127.0.0.1\nECPort=%5\n"
                       "ECPassword=%6\nUPnPECEnabled=0\n[WebServer]\nEnabled=0\n")
            .arg(tcpPort)
            .arg(udpPort)
            .arg(root.path(), nowhere)
            .arg(ecPort)
            .arg(hash)
            .toUtf8());
    f.close();
    QProcess amuled;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    amuled.setProcessEnvironment(env);
    amuled.setStandardOutputFile(root.path() + QStringLiteral("/amuled.out"));
    amuled.setStandardErrorFile(root.path() + QStringLiteral("/amuled.out"));
    amuled.start(QStringLiteral("amuled"), {QStringLiteral("--config-dir=") + conf + u'/'});
    auto end = [&amuled] {
        amuled.terminate(); // its own pid
        if (!amuled.waitForFinished(20000)) {
            amuled.kill();
            amuled.waitForFinished(5000);
        }
    };

    DownloadList list;
    ActivityLog log;
    AmuleSource source(list, log);
    EcClient &client = source.client();
    client.setTimings(3600 * 1000, 30000, 1000); // the benchmark asks by itself
    bool answered = false;
    QObject::connect(&client, &EcClient::downloadsUpdated, [&answered] { answered = true; });
    // The daemon takes a moment to listen.
    const bool connected = waitUntil(
        [&] {
            if (client.state() == EcClient::State::Off ||
                (client.state() == EcClient::State::Waiting && !answered))
                source.start(QStringLiteral("127.0.0.1"), ecPort, hash);
            return client.state() == EcClient::State::Connected && answered;
        },
        30000);
    if (!connected) {
        std::fprintf(stderr, "amuled did not answer on 127.0.0.1:%u\n", ecPort);
        end();
        return 1;
    }

    QList<Figure> figures;
    auto measure = [&](const QString &what, bool incremental, int n) {
        client.setIncremental(incremental);
        QList<double> times;
        qint64 bytes = 0;
        for (int i = 0; i < n; ++i) {
            answered = false;
            QElapsedTimer t;
            t.start();
            client.poll();
            if (!waitUntil([&] { return answered; }, 30000))
                break;
            times.append(double(t.nsecsElapsed()) / 1e6);
            bytes = client.lastAnswerBytes();
        }
        std::sort(times.begin(), times.end());
        figures.append({what, times.isEmpty() ? 0 : times[times.size() / 2], bytes, int(times.size())});
    };

    measure(QStringLiteral("bare round trip (empty queue, incremental)"), true, rounds);
    if (!addLinks(ecPort, hash, downloads)) {
        std::fprintf(stderr, "could not add %d downloads\n", downloads);
        end();
        return 1;
    }
    // A new connection: its first incremental answer carries everything.
    answered = false;
    source.start(QStringLiteral("127.0.0.1"), ecPort, hash);
    QElapsedTimer first;
    first.start();
    waitUntil([&] { return answered; }, 60000);
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    figures.append({QStringLiteral("login and first update (%1 downloads, incremental)").arg(downloads),
                    firstMs, client.lastAnswerBytes(), 1});
    measure(QStringLiteral("update with %1 downloads (incremental, steady)").arg(downloads), true, rounds);
    measure(QStringLiteral("update with %1 downloads (full queue)").arg(downloads), false,
            qMax(3, rounds / 3));
    const int listed = list.count();
    // The same requests with the list left out: what the daemon and the wire take alone.
    QObject::disconnect(&client, &EcClient::downloadsUpdated, &source, nullptr);
    measure(QStringLiteral("  the same, incremental, without feeding the list"), true, rounds);
    measure(QStringLiteral("  the same, full queue, without feeding the list"), false, qMax(3, rounds / 3));
    end();

    const double bare = figures.first().medianMs;
    std::printf("aMule over EC on loopback, %d downloads listed; median of each figure's rounds\n", listed);
    std::printf("%-58s %10s %10s %8s %10s %7s\n", "", "ms", "bytes", "x bare", "x 1000 ms", "rounds");
    for (const Figure &fig : figures)
        std::printf("%-58s %10.3f %10lld %8.1f %10.4f %7d\n", qPrintable(fig.what), fig.medianMs,
                    static_cast<long long>(fig.bytes), bare > 0 ? fig.medianMs / bare : 0.0,
                    fig.medianMs / 1000.0, fig.rounds);
    return listed == downloads ? 0 : 1;
}
