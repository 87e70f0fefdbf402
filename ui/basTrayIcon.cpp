// SPDX-License-Identifier: GPL-3.0-or-later
#include "basTrayIcon.h"

#include "ActivityLog.h"
#include "FormFonts.h"
#include "TrayHost.h"
#include "Version.h"

namespace basTrayIcon {

void GenerateTrayIconData(TrayIconData &data, TrayMenu *menu, const QIcon &icon, const QString &tip)
{
    data.menu = menu;
    data.icon = icon;
    data.tip = tip.left(MaxTipLength);
}

bool WaitingForHost(TrayHost &host)
{
    return host.hasIcon() && !host.available();
}

bool AddTrayIcon(TrayHost &host, TrayIconData &data)
{
    if (host.hasIcon())
        return false;
    TrayMenu *menu = data.menu.data();
    // Asked before the icon is made, when Qt decides how to show it.
    data.SingleActivations = host.reportsSingleActivations();
    if (!host.addIcon(data.icon, data.tip, menu))
        return false;
    QObject::disconnect(data.Activation);
    if (menu) {
        // A docking panel reports a double click as Trigger then DoubleClick: only the double click
        // acts. A status-notifier host reports each click once, as Trigger: that click acts.
        const bool single = data.SingleActivations;
        data.Activation =
            QObject::connect(&host, &TrayHost::activated, menu, [menu, single](TrayHost::Activation a) {
                if (a == TrayHost::Activation::DoubleClick || (single && a == TrayHost::Activation::Trigger))
                    emit menu->infoRequested();
            });
    }
    return true;
}

bool ModifyTrayIcon(TrayHost &host, TrayIconData &data)
{
    return host.modifyIcon(data.icon, data.tip);
}

bool DeleteTrayIcon(TrayHost &host, TrayIconData &data)
{
    QObject::disconnect(data.Activation);
    data.Activation = {};
    return host.removeIcon();
}

void ShowTrayIcon(TrayHost &host, TrayIconData &data, TrayMenu *menu, const QIcon &icon, ActivityLog &log,
                  const QString &tip)
{
    // Without a notification area the icon is made all the same: Qt docks it as soon as a tray
    // host appears (a panel that starts after the program). Until then the window is the way in.
    if (!host.available() && !data.NoAreaReported) {
        data.NoAreaReported = true;
        log.AddTxt(QStringLiteral("Kein Infobereich für das TrayIcon gefunden: erneutes Ausführen "
                                  "zeigt das Fenster."),
                   true);
    }
    GenerateTrayIconData(data, menu, icon, tip.isEmpty() ? QStringLiteral(VELLAMOR_PRODUCT_NAME) : tip);
    if (!ModifyTrayIcon(host, data))
        AddTrayIcon(host, data);
}

void ShowTip(TrayHost &host, TrayIconData &data, const QString &tip)
{
    const QString cut = tip.left(MaxTipLength);
    if (!host.hasIcon() || cut == data.tip)
        return;
    data.tip = cut;
    ModifyTrayIcon(host, data);
}

} // namespace basTrayIcon

TrayMenu::TrayMenu(QWidget *parent) : QMenu(QStringLiteral("Tray"), parent)
{
    setObjectName(QStringLiteral("mnuTray"));
    mnuCommandView = addAction(QStringLiteral("&Command View"));
    mnuOptionen = addAction(QStringLiteral("&Optionen..."));
    mnuInfo = addAction(QStringLiteral("&Info..."));
    mnuLinie1 = addSeparator();
    mnuConnect = addAction(ConnectCaption(0));
    mnuLinie2 = addSeparator();
    mnuBeenden = addAction(QStringLiteral("&Beenden"));

    setFont(FormFonts::General());
    mnuInfo->setFont(FormFonts::General(true));
    setDefaultAction(mnuInfo);

    connect(mnuCommandView, &QAction::triggered, this, &TrayMenu::commandViewRequested);
    connect(mnuOptionen, &QAction::triggered, this, &TrayMenu::optionsRequested);
    connect(mnuInfo, &QAction::triggered, this, &TrayMenu::infoRequested);
    connect(mnuBeenden, &QAction::triggered, this, &TrayMenu::quitRequested);
    // mnuConnect only tells the state; choosing it closes the menu.
}

QString TrayMenu::ConnectCaption(int socketState)
{
    return socketState != 0 ? QStringLiteral("&Trennen von jaLCDs") : QStringLiteral("&Verbinden mit jaLCDs");
}

void TrayMenu::showSocketState(int socketState)
{
    mnuConnect->setText(ConnectCaption(socketState));
}
