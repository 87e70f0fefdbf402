// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Settings.h"
#include "basTrayIcon.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class ActivityLog;
class Core;
class Platform;
class frmCommandView;
class frmOptionen;
class OptionsForm;
class DownloadListModel;
class FileIconList;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTreeView;
class TrayMenu;

// The main window: the download list, the buttons, the tray icon. It is created once and lives
// until the program quits; closing it only hides it, "Beenden" shuts the program down.
// It works with the program's settings, log, core (list, scan, links) and the desktop's services,
// which must outlive it; a change of NoTrayIcon shows or removes the tray icon at once.
class frmInfo : public QWidget {
    Q_OBJECT
public:
    frmInfo(Settings &settings, ActivityLog &log, Platform &platform, Core &core, QWidget *parent = nullptr);
    ~frmInfo() override;

    // Set by "&Beenden": a close request then shuts the program down instead of hiding the window.
    bool UnloadOk() const { return m_unloadOk; }

    // Version label, centring, the three status lines, tray icon, hidden command view, then the
    // scan set-up with a first scan at once.
    void Form_Load();

    void ShowTrayIcon();
    void DeleteTrayIcon();
    // The tray icon's record.
    basTrayIcon::TrayIconData &trayIconData() { return m_trayIcon; }

    Core &core() { return m_core; }
    // Created hidden in Form_Load, lives until quit; nullptr before Form_Load.
    frmCommandView *commandView();
    // The options window, one at a time.
    OptionsForm &options() { return *m_options; }

    // Sets the context menu's entries from the list's tag, as a right release does before the menu
    // pops up.
    void PrepareContextMenu();

    // A row text that may be joined to the incoming directory: a plain file name.
    static bool IsPlainFileName(const QString &text);

signals:
    // "Beenden" (by any of its ways) has begun the shutdown; emitted once, before anything of it.
    void quitStarted();

public slots:
    void cmdOk_Click();
    void cmdBeenden_Click();
    void mnuBeenden_Click();
    // show + raise + activate
    void mnuInfo_Click();
    void cmdOptionen_Click();
    void cmdCommandView_Click();
    void cmdGetInfo_Click();
    void cmdClearCompleted_Click();

    void mnuKill_Click();
    void mnuRun_Click();
    void mnuClearCompleted_Click();
    void mnuGetInfo_Click();
    void imgApp_Click();

protected:
    // Form_Unload: hide while UnloadOk is false, else the shutdown in its fixed order.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    void buildMenus();
    void fitColumns();
    void lvFiles_ItemClick(const QString &key);
    void lvFiles_MouseUp(Qt::MouseButton button, const QPoint &pos);
    // The Menu key or Shift+F10 in the list: the context menu for the current row, at that row.
    void lvFiles_KeyboardMenu();
    void defaultKey();
    void settingChanged(const SettingKey &key);
    // The status line and the tray icon's tooltip from the core's summary.
    void showStatus();
    // Whether a tray icon is there that the user can see and click.
    bool trayIconReachable();
    void connectOptions(frmOptionen *options);

    Settings &m_settings;
    ActivityLog &m_log;
    Platform &m_platform;
    Core &m_core;
    std::unique_ptr<FileIconList> m_imlFiles;
    std::unique_ptr<OptionsForm> m_options;
    frmCommandView *m_commandView = nullptr;

    QLabel *m_imgApp = nullptr;
    QLabel *m_lblVersion = nullptr;
    QLabel *m_lblStatus = nullptr;
    QTreeView *m_lvFiles = nullptr;
    DownloadListModel *m_model = nullptr;

    TrayMenu *m_mnuTray = nullptr;
    QMenu *m_mnulvFilesKontext = nullptr;
    QAction *m_mnuKill = nullptr;
    QAction *m_mnuRun = nullptr;
    QAction *m_mnuClearCompleted = nullptr;
    QAction *m_mnuGetInfo = nullptr;

    basTrayIcon::TrayIconData m_trayIcon;
    bool m_unloadOk = false;
    bool m_unloaded = false;
};
