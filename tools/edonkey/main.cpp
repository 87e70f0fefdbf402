// SPDX-License-Identifier: GPL-3.0-or-later
// edonkey-standin: stands in for an eDonkey client in its temporary and incoming directories.
#include "DownloadSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTime>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Joins the signal handler (write end, 1) to the event loop (read end, 0). It is global because a
// handler gets nothing but the signal number.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt must not be called. write() is async-signal-safe, so one byte
// goes into the pipe and the notifier in main() does the real work.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("edonkey-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes eDonkey metadata files and their data files, and lets the downloads run."));
    parser.addHelpOption();
    const QCommandLineOption temp(QStringLiteral("temp"),
                                  QStringLiteral("Temporary directory (*.met, data files)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption incoming(QStringLiteral("incoming"),
                                      QStringLiteral("Incoming directory (finished files)."),
                                      QStringLiteral("DIR"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Downloads under way (default 6)."), QStringLiteral("N"),
                                   QStringLiteral("6"));
    const QCommandLineOption fast(
        QStringLiteral("fast"), QStringLiteral("Quick ticks, small files: downloads finish within minutes."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed for a repeatable run."),
                                  QStringLiteral("S"), QStringLiteral("0"));
    const QCommandLineOption steps(QStringLiteral("steps"),
                                   QStringLiteral("Run N ticks at once, leave every file whole, and end."),
                                   QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Print no events."));
    parser.addOptions({temp, incoming, count, fast, seed, steps, quiet});
    parser.process(app);

    QTextStream err(stderr);
    // Exit code 2 stands for a wrong command line, 1 for a failure while starting.
    if (!parser.isSet(temp) || !parser.isSet(incoming)) {
        err << "edonkey-standin: --temp DIR and --incoming DIR are needed\n";
        return 2;
    }
    bool okCount = false, okSeed = false, okSteps = false;
    DownloadSimulator::Options o;
    o.TempDir = parser.value(temp);
    o.IncomingDir = parser.value(incoming);
    o.Count = parser.value(count).toInt(&okCount);
    o.Fast = parser.isSet(fast);
    o.Seed = parser.value(seed).toUInt(&okSeed);
    const int stepCount = parser.value(steps).toInt(&okSteps);
    // A failed conversion gives 0, which is also a valid value here, so the flags have to tell
    // them apart: without okSteps, "--steps abc" would run on as if --steps had not been given.
    if (!okCount || o.Count < 0 || o.Count > 500 || !okSeed || !okSteps || stepCount < 0) {
        err << "edonkey-standin: bad number in --count, --seed or --steps\n";
        return 2;
    }

    DownloadSimulator sim(o);
    if (!parser.isSet(quiet)) {
        // Connected before Start(), so an event emitted while starting is printed too. Qt::endl
        // flushes, which lets a reader on a pipe see each line at once.
        QObject::connect(&sim, &DownloadSimulator::Event, [](const QString &line) {
            QTextStream out(stdout);
            out << QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) << "  " << line << Qt::endl;
        });
    }
    QString error;
    if (!sim.Start(&error)) {
        err << "edonkey-standin: " << error << "\n";
        return 1;
    }
    // The ticks run back to back without an event loop. The handlers below are not installed yet,
    // so SIGINT and SIGTERM keep their earlier action in this mode.
    if (stepCount > 0) {
        for (int i = 0; i < stepCount; ++i)
            sim.Step();
        sim.Stop();
        return 0;
    }

    // SIGTERM and SIGINT end the run between two ticks, with every file written whole.
    if (::pipe(g_signalPipe) != 0) {
        err << "edonkey-standin: no pipe for signals\n";
        return 1;
    }
    // The pipe and its notifier come before sigaction(); otherwise an early signal would write to
    // descriptor -1 and be lost. A signal that comes before exec() waits in the pipe until the
    // loop runs.
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        // Takes the byte out of the pipe; left there, it would make the notifier fire again and
        // again. The read does not block, since activated means that data is there.
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        sim.Stop();
        app.quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    sim.Run();
    const int rc = app.exec();
    // After a signal this is the second Stop(), as the notifier has already called it, so Stop()
    // must bear being called twice.
    sim.Stop();
    return rc;
}
