// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <cstdio>

namespace {

// Keeps the list of tray items on the session bus and reports each change both as a printed line
// and as a D-Bus signal. Registering an item also puts its bus name under watch; when that name
// leaves the bus, serviceGone removes all items stored under it.
void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

StatusNotifierWatcher::StatusNotifierWatcher(bool hostRegistered, QObject *parent)
    : QObject(parent), m_hostRegistered(hostRegistered),
      m_owners(new QDBusServiceWatcher(QString(), QDBusConnection::sessionBus(),
                                       QDBusServiceWatcher::WatchForUnregistration, this))
{
    connect(m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &StatusNotifierWatcher::serviceGone);
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &serviceOrPath)
{
    QString service = serviceOrPath;
    QString path = QStringLiteral("/StatusNotifierItem");
    // A path names no service, so the caller's own bus name is used: "/Item" from :1.42 becomes
    // ":1.42/Item". message() is valid only during a D-Bus call.
    if (serviceOrPath.startsWith(u'/')) {
        service = message().service();
        path = serviceOrPath;
    }
    const QString item = service + path;
    if (!m_items.contains(item)) {
        m_items << item;
        m_owners->addWatchedService(service);
    }
    say(QStringLiteral("registered %1 %2 (asked with %3)").arg(service, path, serviceOrPath));
    emit StatusNotifierItemRegistered(item);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &service)
{
    say(QStringLiteral("host %1").arg(service));
    m_hostRegistered = true;
    emit StatusNotifierHostRegistered();
}

void StatusNotifierWatcher::serviceGone(const QString &service)
{
    // Goes backwards because takeAt shifts the later entries. The slash in the test keeps :1.4
    // from matching ":1.42/Item".
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).startsWith(service + u'/')) {
            const QString item = m_items.takeAt(i);
            say(QStringLiteral("gone %1").arg(service));
            emit StatusNotifierItemUnregistered(item);
        }
    }
    m_owners->removeWatchedService(service);
}
