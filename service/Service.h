// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Settings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class ActivityLog;
class Core;

// The service vellamord: the program without windows, for a server. It owns the settings and the
// core (download list, scan, jaLCDs link, LCDd output) as the window program's Application does, and
// adds what a service needs instead of the windows: a status line that names the setting and the
// file where the window program would open its options, and the settings read again on request.
// log must outlive it.
class Service : public QObject {
    Q_OBJECT
public:
    explicit Service(ActivityLog &log, QObject *parent = nullptr);
    ~Service() override;
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // Reads the settings, makes the core and runs the first scan at once. Settings that are not
    // usable are said in one status line; the service runs on and looks again at every scan
    // interval, so a folder made later, or the file mended and SIGHUP, is enough.
    void Start();
    // Reads the settings file again and applies what changed: the folders (with a scan at once),
    // the interval, the servers and ports of both outputs, the variables.
    void Reload();
    // The orderly quit: every exchange ends, the timers stop, the LCDd output and the jaLCDs link
    // close in that order, and the event loop ends with 0.
    void Quit();
    bool hasQuit() const { return m_quit; }

    Settings &settings() { return m_settings; }
    // nullptr before Start.
    Core *core() { return m_core.get(); }

    // What keeps these settings from being usable, in one German line; empty when they are.
    static QString SettingsProblem(const Settings &settings);

signals:
    // jaLCDs announced its end and autostop is on.
    void quitRequested();

private:
    void checkSettings();
    void applyChanges();

    ActivityLog &m_log;
    Settings m_settings;
    std::unique_ptr<Core> m_core;
    // Looks at unusable settings again, as often as the scan would run.
    QTimer m_retry;
    QString m_problemSaid;
    // Announced since the last reload was applied; the variables shown before it.
    QList<const SettingKey *> m_changed;
    qint32 m_shownVars = 0;
    bool m_quit = false;
};
