// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Settings.h"

#include <functional>
#include <memory>

class ActivityLog;
class Core;
class Platform;
class frmInfo;

// The program once it has passed the start checks: it owns the settings, the desktop's services,
// the core (download list, scan, jaLCDs link, LCDd output) and the main window, and wires them.
// Nothing below it knows it. log must outlive it.
class Application {
public:
    explicit Application(ActivityLog &log);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Reads the settings store; true when the settings are usable (a readable store with a
    // temporary folder that can be scanned).
    bool ReadSettings();
    // Makes the core and the main window and loads it: hidden with usable settings, shown with the
    // options window otherwise, and shown when showWindow asks for it or no notification area can
    // show the tray icon.
    void Load(bool usable, bool showWindow);

    // Called when the main window's shutdown begins, whatever asked for it (set before Load).
    void setQuitStarted(std::function<void()> quitStarted) { m_quitStarted = std::move(quitStarted); }

    Settings &settings() { return m_settings; }
    // nullptr before Load.
    frmInfo *mainWindow() { return m_main.get(); }
    // A second start asked to see the program.
    void ShowMainWindow();
    // "Beenden": the shutdown in its order; true once it has run.
    void Quit();
    bool HasQuit() const;

private:
    ActivityLog &m_log;
    Settings m_settings;
    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<Core> m_core;
    std::unique_ptr<frmInfo> m_main;
    std::function<void()> m_quitStarted;
};
