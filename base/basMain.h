#pragma once

#include <QString>

// Program-wide settings and the start-up helpers that need no window.
namespace basMain {

// The settings, named after their stored values. Filled once by ReadSettings(); afterwards only
// the options window changes them.
inline QString TempVerz;
inline QString Incoming;
inline qint32 jaLCDsPort = 0;
inline QString jaLCDsServer;
inline qint32 jaLCDsCutNames = 0;
inline qint32 jaLCDsShowVars = 0;
inline qint32 jaLCDsAutostart = 0;
inline qint32 jaLCDsAutostop = 0;
inline qint32 Timerjalcds = 0;
inline qint32 NoTrayIcon = 0;

constexpr qint32 DefaultShowVars = 2047;
constexpr qint32 DefaultTimer = 5000;
constexpr qint32 MinTimer = 500;
constexpr qint32 MaxTimer = 10000;
constexpr qint32 MinPort = 9825;
constexpr qint32 MaxPort = 9834;

// The four helpers through which the program reads and writes its own settings.
QString ReadSettingString(const QString &valueName);
qint32 ReadSettingLong(const QString &valueName);
void WriteSettingString(const QString &valueName, const QString &value);
void WriteSettingLong(const QString &valueName, qint32 value);

// Expands %NAME% and $NAME references (%Temp% is the user's temporary directory) and ends the
// result in the platform's separator.
QString GetEnvDir(const QString &dir);

// Reads every setting in the documented order with defaults and clamps applied.
// Returns false when the store exists but is damaged (the values then read as missing).
bool ReadSettings();

// Whether the settings allow starting in the background (else the options window opens).
bool SettingsUsable();

// Milliseconds to sleep before reading the settings, from the command line arguments
// (everything after the program name joined by blanks). Bounded to 0..MaxWait.
constexpr qint32 MaxWait = 600000;
qint32 WaitMilliseconds(const QString &commandLine);

// "Version: 1.03.000"
QString VersionText();

} // namespace basMain
