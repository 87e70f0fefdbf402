// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class ActivityLog;
class QAction;
class TrayHost;
class TrayMenu;

// The notification-area icon and its menu, shown through the desktop's tray host.
namespace basTrayIcon {

// The icon's record: the menu it pops up and reports its clicks to, its picture and its tooltip,
// and what the icon there now was made with.
struct TrayIconData {
    QPointer<TrayMenu> menu;
    QIcon icon;
    QString tip; // at most MaxTipLength characters: the product name, then the program's state
    // The icon reports each click once (no double click): that click shows the window.
    bool SingleActivations = false;
    QMetaObject::Connection Activation;
    // The missing notification area has been reported (once per run).
    bool NoAreaReported = false;
};

// A desktop's tooltip has room for a few lines; the 63 characters of the Windows record would cut
// the state line.
constexpr int MaxTipLength = 1000;

void GenerateTrayIconData(TrayIconData &data, TrayMenu *menu, const QIcon &icon, const QString &tip);
// Adds the icon; false when it is there already.
bool AddTrayIcon(TrayHost &host, TrayIconData &data);
// Updates the icon that is there; false when there is none.
bool ModifyTrayIcon(TrayHost &host, TrayIconData &data);
// Removes the icon; false when there was none.
bool DeleteTrayIcon(TrayHost &host, TrayIconData &data);
// The record for menu and icon, then modify, else add: showing twice leaves one icon. Without a
// notification area the icon is made all the same (it docks when one appears), and one status line
// in log says so, once per run. tip: the product name when empty.
void ShowTrayIcon(TrayHost &host, TrayIconData &data, TrayMenu *menu, const QIcon &icon, ActivityLog &log,
                  const QString &tip = QString());
// A new tooltip for the icon there; nothing when there is none or it says the same.
void ShowTip(TrayHost &host, TrayIconData &data, const QString &tip);
// The icon is made but no notification area shows it.
bool WaitingForHost(TrayHost &host);

} // namespace basTrayIcon

// mnuTray, the tray menu. It knows no window: its items and the icon's clicks are signals. Its
// connection item tells the socket's state, which its owner gives it whenever the menu is about to
// show, however it was opened.
class TrayMenu : public QMenu {
    Q_OBJECT
public:
    explicit TrayMenu(QWidget *parent);

    QAction *mnuCommandView = nullptr;
    QAction *mnuOptionen = nullptr;
    QAction *mnuInfo = nullptr;
    QAction *mnuLinie1 = nullptr;
    QAction *mnuConnect = nullptr;
    QAction *mnuLinie2 = nullptr;
    QAction *mnuBeenden = nullptr;

    // The connection item's caption: "Trennen von jaLCDs" for any socket state but closed, else
    // "Verbinden mit jaLCDs".
    void showSocketState(int socketState);
    static QString ConnectCaption(int socketState);

signals:
    void commandViewRequested();
    void optionsRequested();
    // "Info...", and the click on the icon that shows the window.
    void infoRequested();
    void quitRequested();
};
