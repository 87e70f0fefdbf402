// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SettingKey.h"
#include "SettingsFile.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class ActivityLog;

// The program's settings over its own store. The program makes one Settings, reads it at start and
// hands it to whoever needs a setting: settings.TempVerz() is a value, settings.TempVerz.set(…)
// holds a new one for the run, writes it through at once, as the options window expects, and
// announces it with changed(). From the start on, the store file is followed: a change made to it
// while the program runs (by hand, by another program) is read again and announced the same way.
// What goes wrong with the store is reported in the log the settings are given.
class Settings : public QObject {
    Q_OBJECT
public:
    static constexpr qint32 DefaultShowVars = 2047;
    static constexpr qint32 DefaultTimer = 5000;
    static constexpr qint32 MinTimer = 500;
    static constexpr qint32 MaxTimer = 10000;
    static constexpr qint32 MinPort = 9825;
    static constexpr qint32 MaxPort = 9834;
    static constexpr qint32 DefaultLCDprocPort = 13666;
    static constexpr qint32 DefaultaMulePort = 4712;

    // Holds what a fresh user's store gives at start; nothing is read or written until read() or
    // a change. log must outlive the settings.
    explicit Settings(ActivityLog &log, QObject *parent = nullptr);

    // Reads the store and takes every setting with its fallback and range; announces nothing. The
    // status list notes a damaged store. False when the store is there but damaged (the values
    // then read as missing). From here on the file is followed.
    bool read();
    // Reads the store again: each setting whose line changed takes its new value, announced with
    // changed(), then reloaded() when any did. A setting whose line stayed keeps what it holds
    // (also a value set for the run only). A damaged or missing file changes nothing: the values
    // held stay and the status list notes the damage. False when the store is damaged.
    bool reload();
    // Whether the settings allow starting in the background (else the options window opens): a
    // jaLCDs port and server, and a temporary directory unless aMule is read over EC.
    bool usable() const;

    // Every setting, in the order of their declaration below.
    const std::vector<SettingKey *> &keys() const { return m_keys; }
    // The store file: SettingsFile::programFile() as it is at the first read or change.
    QString fileName() const;

private:
    friend class SettingKey;
    // Before a change: what was written on disk since the file was read is taken first, so that the
    // change keeps it.
    void takeChangesOnDisk();
    void write(SettingKey &key, const QVariant &written);
    SettingsFile &file();

    ActivityLog &m_log;
    std::unique_ptr<SettingsFile> m_file;
    bool m_read = false;
    std::vector<SettingKey *> m_keys; // filled by the settings below as they are made

public:
    // The settings, each declared here once, in the order the start reads them. A missing value
    // reads as "" or 0; the rules say what becomes of that, and of a number outside its range,
    // at start (never written back).
    Setting<QString> TempVerz{*this, "TempVerz", {.directory = true}};
    Setting<QString> Incoming{*this, "Incoming", {.directory = true}};
    Setting<qint32> jaLCDsPort{*this, "jaLCDsPort"};
    Setting<QString> jaLCDsServer{*this, "jaLCDsServer", {.fallback = QStringLiteral("localhost")}};
    Setting<qint32> jaLCDsCutNames{*this, "jaLCDsCutNames"};                                // 1: on
    Setting<qint32> jaLCDsShowVars{*this, "jaLCDsShowVars", {.fallback = DefaultShowVars}}; // bit mask
    Setting<qint32> jaLCDsAutostart{*this, "jaLCDsAutostart"};                              // 1: on
    Setting<qint32> jaLCDsAutostop{*this, "jaLCDsAutostop"};                                // non-zero: on
    // Milliseconds; read as "Timerjalcds", written as "TimerjaLCDs".
    Setting<qint32> Timerjalcds{
        *this,
        "Timerjalcds",
        {.fallback = DefaultTimer, .range = {{MinTimer, MaxTimer}}, .writtenAs = "TimerjaLCDs"}};
    Setting<qint32> NoTrayIcon{*this, "NoTrayIcon"}; // non-zero: no tray icon
    // Host of LCDproc's server LCDd; empty: no output to LCDd.
    Setting<QString> LCDprocServer{*this, "LCDprocServer"};
    Setting<qint32> LCDprocPort{
        *this, "LCDprocPort", {.fallback = DefaultLCDprocPort, .range = {{1, 65535}}}};
    // Host of aMule's daemon read over EC; empty: the folders are read.
    Setting<QString> aMuleServer{*this, "aMuleServer"};
    // Its External Connections port.
    Setting<qint32> aMulePort{*this, "aMulePort", {.fallback = DefaultaMulePort, .range = {{1, 65535}}}};
    // MD5 of the EC password in hex, as aMule stores it; never the password.
    Setting<QString> aMulePasswordHash{*this, "aMulePasswordHash"};

signals:
    // After the value is held (and written, where the store takes it).
    void changed(const SettingKey &key);
    // After a reload that changed settings, once their changed() went out: windows showing the
    // settings show them anew.
    void reloaded();
};
