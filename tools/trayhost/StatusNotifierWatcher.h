// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

class QDBusServiceWatcher;

// org.kde.StatusNotifierWatcher as a desktop's tray offers it: items register with it, and it says
// whether a host (something that shows the items) is there. Each registration and each item that
// leaves the bus is printed on standard output as "registered SERVICE PATH" or "gone SERVICE".
class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
public:
    explicit StatusNotifierWatcher(bool hostRegistered, QObject *parent = nullptr);

    QStringList RegisteredStatusNotifierItems() const { return m_items; }
    bool IsStatusNotifierHostRegistered() const { return m_hostRegistered; }
    int ProtocolVersion() const { return 0; }

public slots:
    // The argument is the item's bus name (its object then is /StatusNotifierItem) or its object
    // path on the caller's connection.
    void RegisterStatusNotifierItem(const QString &serviceOrPath);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    void serviceGone(const QString &service);

    bool m_hostRegistered;
    QStringList m_items; // "service/path"
    QDBusServiceWatcher *m_owners;
};
