// SPDX-License-Identifier: GPL-3.0-or-later
// jalcds-lcd: the stand-in jaLCDs server with a virtual 20x4 LCD, for the demo.
#include "JalcdsStandin.h"
#include "VirtualLcd.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed; closing a
// widget from here could deadlock or corrupt Qt's state.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// "9825" or "9825-9834"
bool parsePorts(const QString &text, quint16 &first, quint16 &last)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    // ok2 starts true because a single port never runs the second conversion: "9825" gives a = b =
    // 9825, while "9825-9834" sets both flags.
    bool ok1 = false, ok2 = true;
    const uint a = parts.value(0).toUInt(&ok1);
    const uint b = parts.size() > 1 ? parts.at(1).toUInt(&ok2) : a;
    // The bounds are tested while the values are still uint, since 70000 cast to quint16 would
    // turn into 4464. A reversed range such as "9834-9825" is refused too, and on false first and
    // last keep their old values.
    if (parts.size() > 2 || !ok1 || !ok2 || a > 65535 || b > 65535 || b < a)
        return false;
    first = quint16(a);
    last = quint16(b);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jalcds-lcd"));
    // Closing the window first tells the clients "terminate"; quit once that has gone out.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Stand-in jaLCDs server on 127.0.0.1 with a virtual character LCD."));
    p.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port, or the first free one of a range."),
                                  QStringLiteral("P[-Q]"), QStringLiteral("9825-9834"));
    const QCommandLineOption portFile(
        QStringLiteral("port-file"), QStringLiteral("Write the port taken to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Version in greeting and title."), QStringLiteral("v"),
                                     QStringLiteral("3.02.000"));
    const QCommandLineOption width(QStringLiteral("width"),
                                   QStringLiteral("Characters per line (answer to lcdsize)."),
                                   QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption switchMs(QStringLiteral("switch"), QStringLiteral("Milliseconds per screen."),
                                      QStringLiteral("ms"), QStringLiteral("4000"));
    const QCommandLineOption blue(QStringLiteral("blue"), QStringLiteral("Blue backlight instead of green."));
    const QCommandLineOption print(QStringLiteral("print"),
                                   QStringLiteral("Print each new frame (default offscreen)."));
    const QCommandLineOption noPrint(QStringLiteral("no-print"), QStringLiteral("Never print frames."));
    const QCommandLineOption lines(QStringLiteral("lines"), QStringLiteral("Print every received line too."));
    p.addOptions({port, portFile, version, width, switchMs, blue, print, noPrint, lines});
    // Shows the help or reports an unknown option and exits the process by itself, so nothing
    // below runs in those cases.
    p.process(app);

    quint16 first = 0, last = 0;
    bool okWidth = false, okSwitch = false;
    const int columns = p.value(width).toInt(&okWidth);
    const int switchEvery = p.value(switchMs).toInt(&okSwitch);
    // Exit code 2 means bad arguments; the failures further down return 1.
    if (!parsePorts(p.value(port), first, last) || !okWidth || columns < 1 || columns > 99 || !okSwitch) {
        std::fprintf(stderr, "jalcds-lcd: bad --port, --width or --switch\n");
        return 2;
    }

    JalcdsStandin server;
    server.options.Version = p.value(version);
    server.options.Width = columns;
    server.setPrintLines(p.isSet(lines));
    bool listening = false;
    // candidate is wider than a port on purpose of the loop's end: with last = 65535 it steps to
    // 65536 and stops, where a quint16 would wrap to 0 and stay within the range.
    for (uint candidate = first; candidate <= last && !listening; ++candidate)
        listening = server.listen(quint16(candidate));
    if (!listening) {
        std::fprintf(stderr, "jalcds-lcd: no free port in %s on 127.0.0.1\n", qPrintable(p.value(port)));
        return 1;
    }
    if (p.isSet(portFile)) {
        // QSaveFile writes to a temporary file and renames it on commit, so a script polling for
        // the file finds the whole number or no new file. It is written after listen succeeded, so
        // the port in it already accepts connections.
        QSaveFile f(p.value(portFile));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(server.port()) + '\n') < 0 ||
            !f.commit()) {
            std::fprintf(stderr, "jalcds-lcd: cannot write %s\n", qPrintable(p.value(portFile)));
            return 1;
        }
    }
    std::fprintf(stdout, "jaLCDs %s on 127.0.0.1:%u\n", qPrintable(server.options.Version),
                 unsigned(server.port()));
    // Standard output is block-buffered when it goes to a pipe; without the flush a parent process
    // would wait for this line.
    std::fflush(stdout);

    VirtualLcd::Options o;
    o.Columns = columns;
    o.SwitchMs = switchEvery;
    o.Blue = p.isSet(blue);
    const QString platform = QGuiApplication::platformName();
    // --no-print wins over everything, including --print. With neither given, frames are printed
    // only on the two platforms that show no window.
    o.Print = !p.isSet(noPrint) && (p.isSet(print) || platform == QLatin1String("offscreen") ||
                                    platform == QLatin1String("minimal"));
    // Declared after server, so it is destroyed before it; the widget holds a reference to the
    // server.
    VirtualLcd lcd(server, o);
    QObject::connect(&lcd, &VirtualLcd::closed, &app,
                     [] { QTimer::singleShot(300, qApp, &QCoreApplication::quit); });

    // SIGINT and SIGTERM close the window, so the clients hear "terminate" then too.
    if (::pipe(g_signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &lcd, [&lcd] {
        char c;
        // The byte has to be taken out: the notifier fires as long as the pipe is readable and
        // would call close again and again.
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        lcd.close();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    lcd.show();
    return app.exec();
}
