// SPDX-License-Identifier: GPL-3.0-or-later
// vellamor-longanswers: the main window with its command view shown, publishing every 500 ms all
// variables of four downloads to an LCD server that answers every command with one very long line.
// Samples the program's CPU time and resident memory; the server runs as a child process (this
// same program with --serve), so its work is not counted.
//
//   vellamor-longanswers [--minutes 10] [--answer-length 60000] [--warmup-s 180] [--sample-s 30]
//
// Without a display it runs on the offscreen platform (the windows are painted all the same);
// with DISPLAY set (e.g. under Xvfb) on X11. Passes when the CPU used after the warm-up stays under
// 20 % of one core and resident memory grows by less than 5 MB from the end of the warm-up to the
// end (the log fills up to its line limit during the warm-up).
#include "ActivityLog.h"
#include "Core.h"
#include "LcdLink.h"
#include "MetWriter.h"
#include "Platform.h"
#include "ProcessStats.h"
#include "Settings.h"
#include "basError.h"
#include "frmCommandView.h"
#include "frmInfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

void out(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The server: greets as jaLCDs, answers "lcdsize" properly and every other line with one line of
// `length` characters.
int serve(int length)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QByteArray answer = "00 ";
    while (answer.size() < length)
        answer += QByteArray::number(answer.size() % 10);
    answer += "\r\n";
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            auto pending = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, pending, answer] {
                *pending += s->readAll();
                qsizetype eol;
                while ((eol = pending->indexOf("\r\n")) >= 0) {
                    const QByteArray line = pending->left(eol);
                    pending->remove(0, eol + 2);
                    s->write(line == "lcdsize" ? QByteArray("00 lcdsize=20x04\r\n") : answer);
                }
            });
            s->write("jaLCDs version 3.02.000\r\n");
        }
    });
    std::fprintf(stdout, "%u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate(); // by its own id
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool serverMode = false;
    for (int i = 1; i < argc; ++i)
        serverMode = serverMode || qstrcmp(argv[i], "--serve") == 0;
    if (!serverMode && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(serverMode ? new QCoreApplication(argc, argv)
                                                     : new QApplication(argc, argv));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption serveOpt(QStringLiteral("serve"), QStringLiteral("Run as the LCD server."));
    const QCommandLineOption minutesOpt(QStringLiteral("minutes"), QStringLiteral("Run time."),
                                        QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption lengthOpt(QStringLiteral("answer-length"),
                                       QStringLiteral("Characters per answer."), QStringLiteral("n"),
                                       QStringLiteral("60000"));
    const QCommandLineOption warmupOpt(QStringLiteral("warmup-s"), QStringLiteral("Seconds not judged."),
                                       QStringLiteral("s"), QStringLiteral("180"));
    const QCommandLineOption sampleOpt(QStringLiteral("sample-s"), QStringLiteral("Seconds between samples."),
                                       QStringLiteral("s"), QStringLiteral("30"));
    parser.addOptions({serveOpt, minutesOpt, lengthOpt, warmupOpt, sampleOpt});
    parser.process(*app);
    const int length = parser.value(lengthOpt).toInt();
    if (serverMode)
        return serve(length);
    const double minutes = parser.value(minutesOpt).toDouble();
    const int warmupS = parser.value(warmupOpt).toInt();
    const int sampleS = qMax(1, parser.value(sampleOpt).toInt());

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vellamor-longanswers-XXXXXX"));
    const QString temp = work.filePath(QStringLiteral("temp"));
    const QString incoming = work.filePath(QStringLiteral("incoming"));
    QDir().mkpath(temp);
    QDir().mkpath(incoming);
    // Nothing here may touch the user's real settings.
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toLocal8Bit());
    for (int i = 1; i <= 4; ++i) {
        const QString part = QStringLiteral("%1.part").arg(i);
        MetWriter()
            .fileName(QStringLiteral("Film %1.avi").arg(i))
            .size(700000000)
            .downloaded(quint32(100000000 * i))
            .fileType(QStringLiteral("Video"))
            .fileFormat(QStringLiteral("avi"))
            .tempFileName(part)
            .priority(2)
            .status(0)
            .writeTo(temp + u'/' + part + QStringLiteral(".met"));
        QFile data(temp + u'/' + part);
        data.open(QIODevice::WriteOnly);
    }

    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--serve"), QStringLiteral("--answer-length"), QString::number(length)});
    quint16 port = 0;
    if (server.waitForStarted(5000) && server.waitForReadyRead(5000))
        port = quint16(server.readLine().trimmed().toUInt());
    if (!port) {
        out(QStringLiteral("FAIL: the server did not start"));
        stop(server);
        return 2;
    }

    ActivityLog log;
    log.setBoxHandler([](const QString &prompt, const QString &) {
        out(QStringLiteral("box: ") + prompt);
        return basError::BoxButton::Ok;
    });
    Settings settings(log); // in the run's own config folder
    settings.TempVerz.set(temp);
    settings.Incoming.set(incoming);
    settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    settings.jaLCDsPort.set(port);
    settings.Timerjalcds.set(500);
    settings.jaLCDsShowVars.set(1048575); // every variable
    settings.NoTrayIcon.set(1);

    int exchanges = 0;
    bool ending = false; // the shutdown's own lines are not part of the run
    QObject::connect(&log, &ActivityLog::lineAppended, app.get(),
                     [&](ActivityLog::List list, const QString &line, int) {
                         if (list == ActivityLog::List::Command)
                             ++exchanges;
                         else if (!ending) // what happens on the link, shortened
                             out(QStringLiteral("status: ") + line.left(160));
                     });

    const std::unique_ptr<Platform> platform = CreatePlatform(); // the program's own
    Core core(settings, log);
    frmInfo main(settings, log, *platform, core);
    main.core().link().MinPort = 1; // the server listens where the system put it
    main.core().link().MaxPort = 65535;
    main.core().link().setWindowList(nullptr);
    main.Form_Load();
    main.commandView()->ShowForm();
    main.core().link().InitjaLCDs();

    out(QStringLiteral("# platform %1, answers of %2 characters, %3 min, warm-up %4 s, port %5")
            .arg(QGuiApplication::platformName())
            .arg(length)
            .arg(minutes)
            .arg(warmupS)
            .arg(port));
    out(QStringLiteral("# second  rss_kb  cpu_%  exchanges/s  command_lines  state"));

    QElapsedTimer clock;
    clock.start();
    double lastCpu = cpuSeconds();
    int lastExchanges = 0;
    qint64 rssAtWarmup = -1;
    double cpuAtWarmup = 0;
    qint64 msAtWarmup = 0;
    qint64 rss = 0;
    QTimer every;
    every.setInterval(sampleS * 1000);
    QObject::connect(&every, &QTimer::timeout, app.get(), [&] {
        const qint64 s = clock.elapsed() / 1000;
        const double c = cpuSeconds();
        rss = residentKb();
        out(QStringLiteral("%1  %2  %3  %4  %5  %6")
                .arg(s, 6)
                .arg(rss, 7)
                .arg(100.0 * (c - lastCpu) / sampleS, 5, 'f', 1)
                .arg(double(exchanges - lastExchanges) / sampleS, 6, 'f', 1)
                .arg(log.lines(ActivityLog::List::Command).size(), 5)
                .arg(main.core().link().State()));
        lastCpu = c;
        lastExchanges = exchanges;
        if (rssAtWarmup < 0 && s >= warmupS) {
            rssAtWarmup = rss;
            cpuAtWarmup = c;
            msAtWarmup = clock.elapsed();
        }
        if (s >= minutes * 60) {
            ending = true;
            QCoreApplication::quit();
        }
    });
    every.start();
    QCoreApplication::exec();

    const double cpuEnd = cpuSeconds();
    const qint64 msEnd = clock.elapsed();
    main.core().Shutdown();
    stop(server);
    if (rssAtWarmup < 0) {
        out(QStringLiteral("# run shorter than the warm-up: nothing judged"));
        return 2;
    }
    const double percent = 100.0 * (cpuEnd - cpuAtWarmup) / ((msEnd - msAtWarmup) / 1000.0);
    const qint64 growth = rss - rssAtWarmup;
    out(QStringLiteral(
            "# after the warm-up: CPU %1 % of one core (limit 20 %), resident memory %2 kB -> %3 kB, "
            "growth %4 kB (limit 5120 kB)")
            .arg(percent, 0, 'f', 1)
            .arg(rssAtWarmup)
            .arg(rss)
            .arg(growth));
    return percent < 20.0 && growth < 5120 ? 0 : 1;
}
