// SPDX-License-Identifier: GPL-3.0-or-later
// jalcds-standin: a stand-in for the jaLCDs LCD server, for tests and the demo.
#include "JalcdsStandin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLabel>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    // The parser needs an application object, yet the kind of object depends on this option, so
    // argv is searched by hand first. The comparison is exact.
    bool window = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--window") == 0)
            window = true;
    // QCoreApplication needs no display, so the plain server also runs where no window system is
    // available. Being declared first, the object is destroyed last, after the server and the
    // label; a widget must not outlive its QApplication.
    std::unique_ptr<QCoreApplication> app(window ? new QApplication(argc, argv)
                                                 : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("jalcds-standin"));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Stand-in jaLCDs server on 127.0.0.1. Prints the port, then each "
                       "received line with a time stamp."));
    p.addHelpOption();
    // Port 0 lets the system pick a free port, so several tests can run side by side; the number
    // is then known only from the printed line.
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Port (0 = any)."), QStringLiteral("port"),
                                  QStringLiteral("0"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Version in the greeting."),
                                     QStringLiteral("v"), QStringLiteral("3.02.000"));
    const QCommandLineOption noGreeting(QStringLiteral("no-greeting"), QStringLiteral("Send no greeting."));
    const QCommandLineOption junk(QStringLiteral("junk-greeting"),
                                  QStringLiteral("Greet with this text instead."), QStringLiteral("text"));
    const QCommandLineOption split(QStringLiteral("split-greeting"),
                                   QStringLiteral("Greeting in two pieces."));
    const QCommandLineOption noAnswers(QStringLiteral("no-answers"), QStringLiteral("Never answer."));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Answer after ms."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Display width."),
                                   QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption terminate(QStringLiteral("terminate-after"),
                                       QStringLiteral("Send \"terminate\" after n lines."),
                                       QStringLiteral("n"));
    const QCommandLineOption configchange(QStringLiteral("configchange-after"),
                                          QStringLiteral("Send \"configchange:\" after n lines."),
                                          QStringLiteral("n"));
    const QCommandLineOption closeAfter(QStringLiteral("close-after"), QStringLiteral("Close at line n."),
                                        QStringLiteral("n"));
    const QCommandLineOption resetAfter(QStringLiteral("reset-after"), QStringLiteral("Reset at line n."),
                                        QStringLiteral("n"));
    const QCommandLineOption flood(
        QStringLiteral("flood"), QStringLiteral("Send n bytes of junk after greeting."), QStringLiteral("n"));
    // Its value was already taken from argv above. It is declared here so that the help lists it
    // and process does not exit over an unknown option.
    const QCommandLineOption win(QStringLiteral("window"),
                                 QStringLiteral("Show a window titled \"jaLCDs <version>\"."));
    p.addOptions({port, version, noGreeting, junk, split, noAnswers, delay, width, terminate, configchange,
                  closeAfter, resetAfter, flood, win});
    p.process(*app);

    JalcdsStandin server;
    // A reference, so each assignment below changes the server's own options.
    StandinOptions &o = server.options;
    o.Version = p.value(version);
    o.SendGreeting = !p.isSet(noGreeting);
    // The text gets a line end of its own and is sent as Latin-1: --junk-greeting hello gives the
    // seven bytes "hello\r\n". Without the option the server keeps its default Greeting.
    if (p.isSet(junk))
        o.Greeting = p.value(junk).toLatin1() + "\r\n";
    o.SplitGreeting = p.isSet(split);
    o.Answer = !p.isSet(noAnswers);
    o.AnswerDelayMs = p.value(delay).toInt();
    o.Width = p.value(width).toInt();
    // -1 stands for an option that was not given, which keeps it apart from an explicit 0: no
    // --close-after gives -1, --close-after 0 gives 0.
    auto intOr = [&](const QCommandLineOption &opt) { return p.isSet(opt) ? p.value(opt).toInt() : -1; };
    o.TerminateAfter = intOr(terminate);
    o.ConfigChangeAfter = intOr(configchange);
    o.CloseAfter = intOr(closeAfter);
    o.ResetAfter = intOr(resetAfter);
    // Read as a 64-bit number, unlike the line counts, so the conversion also takes sizes above
    // 2147483647.
    o.FloodBytes = p.isSet(flood) ? p.value(flood).toLongLong() : 0;
    server.setPrintLines(true);

    // On failure nothing has gone to standard output yet, so a reader sees end of file instead of
    // a port.
    if (!server.listen(quint16(p.value(port).toUInt()))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(p.value(port)));
        return 1;
    }
    std::fprintf(stdout, "%u\n", unsigned(server.port()));
    // Needed when standard output is a pipe: the line would otherwise stay in the buffer while the
    // caller waits for the port.
    std::fflush(stdout);

    // Declared outside the if so that the label lives until main returns; inside the block it
    // would be gone before the event loop starts.
    std::unique_ptr<QLabel> shown;
    if (window) {
        shown = std::make_unique<QLabel>(QStringLiteral("jaLCDs stand-in on port %1").arg(server.port()));
        // The title carries the same version as the option given to the server, so --version
        // changes both together.
        shown->setWindowTitle(QStringLiteral("jaLCDs ") + o.Version);
        shown->resize(320, 80);
        shown->show();
    }
    return app->exec();
}
