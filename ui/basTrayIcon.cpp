// SPDX-License-Identifier: GPL-3.0-or-later
#include "basTrayIcon.h"

#include "FormFonts.h"
#include "TrayHost.h"
#include "Version.h"
#include "frmInfo.h"

namespace basTrayIcon {

void GenerateTrayIconData(TrayIconData &data, QWidget *window, const QIcon &icon, const QString &tip)
{
    data.window = window;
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
    auto *window = qobject_cast<frmInfo *>(data.window.data());
    // Asked before the icon is made, when Qt decides how to show it.
    data.SingleActivations = host.reportsSingleActivations();
    if (!host.addIcon(data.icon, data.tip, window ? window->mnuTray() : nullptr))
        return false;
    QObject::disconnect(data.Activation);
    if (window) {
        // A docking panel reports a double click as Trigger then DoubleClick: only the double click
        // acts. A status-notifier host reports each click once, as Trigger: that click acts.
        const bool single = data.SingleActivations;
        data.Activation = QObject::connect(&host, &TrayHost::activated, window,
                                           [window, single](TrayHost::Activation a) {
                                               if (a == TrayHost::Activation::DoubleClick ||
                                                   (single && a == TrayHost::Activation::Trigger))
                                                   window->mnuInfo_Click();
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

void ShowTrayIcon(TrayHost &host, TrayIconData &data, frmInfo *window)
{
    // Without a notification area the icon is made all the same: Qt docks it as soon as a tray
    // host appears (a panel that starts after the program). Until then the window is the way in.
    if (!host.available() && !data.NoAreaReported && window) {
        data.NoAreaReported = true;
        window->AddTxt(QStringLiteral("Kein Infobereich für das TrayIcon gefunden: erneutes Ausführen "
                                      "zeigt das Fenster."),
                       true);
    }
    GenerateTrayIconData(data, window, window ? window->windowIcon() : QIcon(), QStringLiteral(VELLAMOR_PRODUCT_NAME));
    if (!ModifyTrayIcon(host, data))
        AddTrayIcon(host, data);
}

} // namespace basTrayIcon

TrayMenu::TrayMenu(frmInfo *window) : QMenu(QStringLiteral("Tray"), window), m_window(window)
{
    setObjectName(QStringLiteral("mnuTray"));
    mnuCommandView = addAction(QStringLiteral("Command View"));
    mnuOptionen = addAction(QStringLiteral("Optionen..."));
    mnuInfo = addAction(QStringLiteral("Info..."));
    mnuLinie1 = addSeparator();
    mnuConnect = addAction(ConnectCaption(0));
    mnuLinie2 = addSeparator();
    mnuBeenden = addAction(QStringLiteral("Beenden"));

    setFont(FormFonts::Tahoma());
    mnuInfo->setFont(FormFonts::Tahoma(11, true));
    setDefaultAction(mnuInfo);

    connect(mnuCommandView, &QAction::triggered, window, &frmInfo::cmdCommandView_Click);
    connect(mnuOptionen, &QAction::triggered, window, &frmInfo::cmdOptionen_Click);
    connect(mnuInfo, &QAction::triggered, window, &frmInfo::mnuInfo_Click);
    connect(mnuBeenden, &QAction::triggered, window, &frmInfo::mnuBeenden_Click);
    // mnuConnect only tells the state; choosing it closes the menu.
    connect(this, &QMenu::aboutToShow, this, &TrayMenu::RefreshConnectCaption);
}

QString TrayMenu::ConnectCaption(int socketState)
{
    return socketState != 0 ? QStringLiteral("Trennen von jaLCDs") : QStringLiteral("Verbinden mit jaLCDs");
}

void TrayMenu::RefreshConnectCaption()
{
    if (m_window)
        mnuConnect->setText(ConnectCaption(m_window->socketState()));
}
