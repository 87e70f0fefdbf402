// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemTrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// On Wayland Qt can show the icon only through a status-notifier host on the session bus.
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// A StatusNotifierWatcher on the session bus that reports a host showing its items.
bool statusNotifierHost()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(WatcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({WatcherService, QStringLiteral("IsStatusNotifierHostRegistered")});
    // A watcher that does not answer within a second shows no icon either.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

SystemTrayHost::~SystemTrayHost()
{
    delete m_icon;
}

bool SystemTrayHost::available()
{
    if (onWayland())
        return statusNotifierHost();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayHost::Kind SystemTrayHost::kind()
{
    // On X11 the session bus's StatusNotifierWatcher with a host registered wins over a docking
    // panel; elsewhere there is only the session bus.
    if (onWayland())
        return statusNotifierHost() ? Kind::StatusNotifier : Kind::None;
    if (onX11() && statusNotifierHost())
        return Kind::StatusNotifier;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return Kind::None;
    return onX11() ? Kind::XEmbed : Kind::StatusNotifier;
}

bool SystemTrayHost::reportsSingleActivations()
{
    switch (kind()) {
    case Kind::StatusNotifier:
        return true;
    case Kind::XEmbed:
        return false;
    case Kind::None:
        break;
    }
    // An icon made without a notification area waits for one of the kind Qt would use: on X11 a
    // docking panel.
    return !onX11();
}

bool SystemTrayHost::addIcon(const QIcon &icon, const QString &tip, QMenu *menu)
{
    if (hasIcon())
        return false;
    if (onWayland() && !statusNotifierHost()) {
        m_waiting = Waiting{icon, tip, menu};
        if (!m_watcher) {
            // The watcher's service coming, or a host registering with it.
            QDBusConnection bus = QDBusConnection::sessionBus();
            m_watcher =
                new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
            connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this,
                    &SystemTrayHost::hostMayHaveCome);
            bus.connect(WatcherService, QStringLiteral("/StatusNotifierWatcher"), WatcherService,
                        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostMayHaveCome()));
        }
        return true;
    }
    makeIcon(icon, tip, menu);
    return true;
}

void SystemTrayHost::hostMayHaveCome()
{
    if (!m_waiting || !statusNotifierHost())
        return;
    const Waiting waiting = *m_waiting;
    m_waiting.reset();
    makeIcon(waiting.icon, waiting.tip, waiting.menu);
}

void SystemTrayHost::makeIcon(const QIcon &icon, const QString &tip, QMenu *menu)
{
    auto *made = new QSystemTrayIcon(icon);
    made->setToolTip(tip);
    made->setContextMenu(menu);
    connect(made, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit activated(Activation::Trigger);
            break;
        case QSystemTrayIcon::DoubleClick:
            emit activated(Activation::DoubleClick);
            break;
        case QSystemTrayIcon::MiddleClick:
            emit activated(Activation::MiddleClick);
            break;
        case QSystemTrayIcon::Context:
            emit activated(Activation::Context);
            break;
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
    m_icon = made;
    made->show();
}

bool SystemTrayHost::modifyIcon(const QIcon &icon, const QString &tip)
{
    if (m_waiting) {
        m_waiting->icon = icon;
        m_waiting->tip = tip;
        return true;
    }
    if (!m_icon)
        return false;
    m_icon->setIcon(icon);
    m_icon->setToolTip(tip);
    return true;
}

bool SystemTrayHost::removeIcon()
{
    if (m_waiting) {
        m_waiting.reset();
        return true;
    }
    QSystemTrayIcon *icon = m_icon;
    if (!icon)
        return false;
    m_icon = nullptr;
    icon->hide();
    // Its menu may be the one whose entry is running right now ("Beenden").
    icon->deleteLater();
    return true;
}
