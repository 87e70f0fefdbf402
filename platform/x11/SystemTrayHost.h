// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TrayHost.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <optional>

class QDBusServiceWatcher;

// The notification area through QSystemTrayIcon, which docks in an XEmbed panel or registers with
// a status-notifier host, whichever the desktop has. Which kind it is Qt decides when the icon is
// made; kind() asks what Qt asks. On Wayland a host on the session bus is the only kind: there the
// icon is made once a host is registered and waits for one until then, because Qt asked while none
// is there falls back to its X11 code for the rest of the run (it then never shows the icon and
// warns about an X11 signal).
class SystemTrayHost : public TrayHost {
    Q_OBJECT
public:
    using TrayHost::TrayHost;
    ~SystemTrayHost() override;

    bool available() override;
    Kind kind() override;
    bool reportsSingleActivations() override;

    bool hasIcon() const override { return m_icon || m_waiting; }
    bool addIcon(const QIcon &icon, const QString &tip, QMenu *menu) override;
    bool modifyIcon(const QIcon &icon, const QString &tip) override;
    bool removeIcon() override;

    // The icon there now, nullptr when none.
    QSystemTrayIcon *icon() const { return m_icon; }

private slots:
    // A host may have come: the icon that waits for one is made now.
    void hostMayHaveCome();

private:
    void makeIcon(const QIcon &icon, const QString &tip, QMenu *menu);

    QPointer<QSystemTrayIcon> m_icon;
    // The icon asked for on Wayland while no host was there.
    struct Waiting {
        QIcon icon;
        QString tip;
        QPointer<QMenu> menu;
    };
    std::optional<Waiting> m_waiting;
    QDBusServiceWatcher *m_watcher = nullptr;
};
