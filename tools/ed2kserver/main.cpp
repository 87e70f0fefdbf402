// SPDX-License-Identifier: GPL-3.0-or-later
// ed2k-server-standin: a stand-in eD2k server that logs clients in with a high ID and names the
// given sources for every file asked for. Prints "listening on ADDRESS:PORT" once it listens, then
// one line per event; ends on SIGTERM or SIGINT.
#include "Ed2kServerStandin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTime>
#include <csignal>
#include <unistd.h>

namespace {

// Carries a signal from the handler into the event loop: the handler writes to [1], and the
// notifier in main() watches [0].
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed but write() is. It therefore just leaves
// a byte in the pipe.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// "a.b.c.d:port" with an IPv4 address and a port above 0.
bool parseEndpoint(const QString &text, QHostAddress *address, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(u':');
    // Rejects text with no colon as well as text that starts with its only colon, which has no
    // address part.
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    const QHostAddress a(text.left(colon));
    // The range is checked before the cast to 16 bits, since 70000 would otherwise turn into port
    // 4464. The outputs are set after this check, so a failure leaves them as they were.
    if (!ok || p == 0 || p > 65535 || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *address = a;
    *port = quint16(p);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ed2k-server-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A stand-in eD2k server: logs clients in and names the given sources for every file."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("IPv4 address to listen on."),
                                     QStringLiteral("IP"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (default 0: a free one)."),
                                  QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption source(QStringLiteral("source"),
                                    QStringLiteral("A client that has the files (repeatable)."),
                                    QStringLiteral("IP:PORT"));
    parser.addOptions({address, port, source});
    parser.process(app);

    QTextStream err(stderr);
    // --address has no default. Left out, it gives a null address, which fails the IPv4 check
    // below and ends the program with code 2.
    const QHostAddress listenAddress(parser.value(address));
    bool portOk = false;
    const uint listenPort = parser.value(port).toUInt(&portOk);
    if (listenAddress.protocol() != QAbstractSocket::IPv4Protocol || !portOk || listenPort > 65535) {
        err << "ed2k-server-standin: --address IP (IPv4) is needed, --port 0..65535\n";
        return 2;
    }
    Ed2kServerStandin server;
    // Sources are all parsed and added before listen(), so the first client already gets the full
    // list, and one bad entry stops the program before a port is opened.
    for (const QString &s : parser.values(source)) {
        QHostAddress a;
        quint16 p = 0;
        if (!parseEndpoint(s, &a, &p)) {
            err << "ed2k-server-standin: --source " << s
                << ": IPv4 address and port expected (a.b.c.d:port)\n";
            return 2;
        }
        server.addSource(a, p);
    }

    QTextStream out(stdout);
    // The lambda holds a reference to out, which is destroyed before server. This works because
    // the server's destructor emits no events. Qt::endl flushes, so a reader on a pipe sees each
    // line at once.
    QObject::connect(&server, &Ed2kServerStandin::event, [&out](const QString &line) {
        out << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) << "  " << line << Qt::endl;
    });
    QString error;
    if (!server.listen(listenAddress, quint16(listenPort), &error)) {
        err << "ed2k-server-standin: cannot listen on " << listenAddress.toString() << ':' << listenPort
            << ": " << error << "\n";
        return 1;
    }
    // Asks the server for its port rather than printing listenPort, because with port 0 the real
    // number is known only after listen().
    out << "listening on " << server.address().toString() << ':' << server.port() << Qt::endl;

    // The pipe has to exist before the handlers are installed further down, or an early signal
    // would write to descriptor -1.
    if (::pipe(g_signalPipe) != 0) {
        err << "ed2k-server-standin: no pipe for signals\n";
        return 1;
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        // Takes the byte out so that the notifier does not fire again for the same signal.
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        app.quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // A signal that arrives between here and exec() is not lost: its byte waits in the pipe until
    // the event loop starts.
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    return app.exec();
}
