// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TrayHost.h"

#include <QPointer>
#include <QSystemTrayIcon>

// The notification area through QSystemTrayIcon, which docks in an XEmbed panel or registers with
// a status-notifier host, whichever the desktop has. Which kind it is Qt decides when the icon is
// made; kind() asks what Qt asks.
class SystemTrayHost : public TrayHost {
    Q_OBJECT
public:
    using TrayHost::TrayHost;
    ~SystemTrayHost() override;

    bool available() override;
    Kind kind() override;
    bool reportsSingleActivations() override;

    bool hasIcon() const override { return m_icon; }
    bool addIcon(const QIcon &icon, const QString &tip, QMenu *menu) override;
    bool modifyIcon(const QIcon &icon, const QString &tip) override;
    bool removeIcon() override;

    // The icon there now, nullptr when none.
    QSystemTrayIcon *icon() const { return m_icon; }

private:
    QPointer<QSystemTrayIcon> m_icon;
};
