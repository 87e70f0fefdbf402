#pragma once

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include "TrayHost.h"
#include <optional>

class frmInfo;
class QAction;
class QSystemTrayIcon;

// The notification-area icon and its menu.
namespace basTrayIcon {

// The one icon record: the window it reports to, its picture and its tooltip. The numeric fields
// keep the values the icon always carries (one icon, id 1, message + icon + tip).
struct TrayIconData {
    qint32 cbSize = 88;
    QPointer<QWidget> hWnd;
    qint32 uID = 1;
    qint32 uFlags = 7;
    qint32 uCallbackMessage = 512;
    QIcon hIcon;
    QString szTip; // at most 63 characters
};
inline TrayIconData TrayIconDataRecord;

constexpr int MaxTipLength = 63;

void GenerateTrayIconData(TrayIconData &data, QWidget *window, const QIcon &icon, const QString &tip);
// Adds the icon; false when it is there already or the desktop has no notification area.
bool AddTrayIcon(TrayIconData &data);
// Updates the icon that is there; false when there is none.
bool ModifyTrayIcon(TrayIconData &data);
// Removes the icon; false when there was none.
bool DeleteTrayIcon(TrayIconData &data);
// The record for the main window, then modify, else add: showing twice leaves one icon. Without a
// notification area this logs one status line (once per run) and shows nothing, as if no icon
// were wanted; a second start of the program then shows the window.
void ShowTrayIcon(frmInfo *window);

// The icon there now, nullptr when none (for tests).
QSystemTrayIcon *CurrentIcon();
// Tests decide whether a notification area exists; nullopt asks the desktop.
void SetTrayAvailableOverride(std::optional<bool> available);
bool TrayAvailable();
// Tests decide which kind of notification area there is (None: none); nullopt asks the desktop.
// Without it, an available one counts as a docking panel under the override above.
void SetTrayHostOverride(std::optional<TrayHost::Kind> host);
TrayHost::Kind CurrentHost();
// The icon is made but no notification area shows it (it docks when one appears).
bool WaitingForHost();

} // namespace basTrayIcon

// mnuTray, the main window's tray menu. Its connection item tells the socket's state; the caption
// is refreshed whenever the menu is about to show, however it was opened.
class TrayMenu : public QMenu {
    Q_OBJECT
public:
    explicit TrayMenu(frmInfo *window);

    QAction *mnuCommandView = nullptr;
    QAction *mnuOptionen = nullptr;
    QAction *mnuInfo = nullptr;
    QAction *mnuLinie1 = nullptr;
    QAction *mnuConnect = nullptr;
    QAction *mnuLinie2 = nullptr;
    QAction *mnuBeenden = nullptr;

    // "Trennen von jaLCDs" for any socket state but closed, else "Verbinden mit jaLCDs".
    void RefreshConnectCaption();
    static QString ConnectCaption(int socketState);

private:
    frmInfo *m_window;
};
