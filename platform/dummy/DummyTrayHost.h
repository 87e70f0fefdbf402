// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TrayHost.h"

#include <QMenu>
#include <QPointer>

// A notification area of the test's kind (a docking panel unless set otherwise). The icon is only
// recorded: made, its picture, tooltip and menu, how many were made. activate() plays a click.
class DummyTrayHost : public TrayHost {
    Q_OBJECT
public:
    using TrayHost::TrayHost;

    Kind hostKind = Kind::XEmbed;

    bool available() override { return hostKind != Kind::None; }
    Kind kind() override { return hostKind; }
    // Without a host the icon waits for a docking panel, as on X11.
    bool reportsSingleActivations() override { return hostKind == Kind::StatusNotifier; }

    bool hasIcon() const override { return m_hasIcon; }
    bool addIcon(const QIcon &icon, const QString &tip, QMenu *menu) override;
    bool modifyIcon(const QIcon &icon, const QString &tip) override;
    bool removeIcon() override;

    // The icon's state as last set (kept after removal).
    QIcon picture;
    QString tip;
    QPointer<QMenu> menu;
    // Icons made so far; showing the same icon again makes none.
    int iconsMade = 0;

    void activate(Activation activation) { emit activated(activation); }

private:
    bool m_hasIcon = false;
};
