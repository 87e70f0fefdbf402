// SPDX-License-Identifier: GPL-3.0-or-later
// statusnotifier-host: the tray of a StatusNotifierItem desktop (KDE Plasma, GNOME with the
// AppIndicator extension) on the session bus, for tests. It owns org.kde.StatusNotifierWatcher and
// a host name of its own, prints "ready" once both are taken, then one line per item that
// registers or leaves. --no-host plays a watcher whose host is missing. Ends on SIGTERM or SIGINT.
#include "StatusNotifierWatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A StatusNotifierItem tray host for tests."));
    parser.addHelpOption();
    const QCommandLineOption noHost(QStringLiteral("no-host"),
                                    QStringLiteral("The watcher reports no host."));
    parser.addOption(noHost);
    parser.process(app);

    if (::pipe(g_signalPipe) != 0)
        return 1;
    QSocketNotifier quitNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "statusnotifier-host: no session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    const bool host = !parser.isSet(noHost);
    StatusNotifierWatcher watcher(host);
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "statusnotifier-host: cannot own org.kde.StatusNotifierWatcher: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    if (host)
        bus.registerService(
            QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid()));
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
