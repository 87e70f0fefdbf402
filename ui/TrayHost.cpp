/*
 * Finds out which kind of notification area would show a tray icon by asking the session bus and
 * Qt. Detect asks the bus's watcher first on X11, then Qt's general test, and
 * ReportsSingleActivations turns the resulting Kind into click behaviour. No answer is kept, so
 * each Detect call asks the desktop again.
 */
#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A StatusNotifierWatcher on the session bus that reports a host showing its items.
bool statusNotifierHost()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(WatcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({WatcherService, QStringLiteral("IsStatusNotifierHostRegistered")});
    // A watcher that does not answer within a second shows no icon either.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // The Get reply wraps its value in a D-Bus variant, so it is unwrapped before toBool; a value
    // of another type ends up as false.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

namespace TrayHost {

Kind Detect()
{
    if (onX11() && statusNotifierHost())
        return Kind::StatusNotifier;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return Kind::None;
    // On X11 a watcher with a host has already returned above, so what is left there is a docking
    // panel.
    return onX11() ? Kind::XEmbed : Kind::StatusNotifier;
}

bool ReportsSingleActivations(Kind kind)
{
    switch (kind) {
    case Kind::StatusNotifier:
        return true;
    case Kind::XEmbed:
        return false;
    case Kind::None:
        break;
    }
    return !onX11();
}

} // namespace TrayHost
