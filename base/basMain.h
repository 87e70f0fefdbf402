// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class ActivityLog;

// The setting helpers over the store and the start-up helpers that need no window. The settings
// themselves are a Settings object (Settings.h).
namespace basMain {

// The program's own key in the store, "Software\Halkeno\Vellamor\" (QSettings("Halkeno", "Vellamor")).
QString ProgramKey();

// The four helpers through which the program reads and writes its own settings. A failure of the
// store is reported with a status line in log.
QString ReadSettingString(ActivityLog &log, const QString &valueName);
qint32 ReadSettingLong(ActivityLog &log, const QString &valueName);
void WriteSettingString(ActivityLog &log, const QString &valueName, const QString &value);
void WriteSettingLong(ActivityLog &log, const QString &valueName, qint32 value);

// Expands %NAME% and $NAME references (%Temp% is the user's temporary directory) and ends the
// result in the platform's separator.
QString GetEnvDir(const QString &dir);

// Milliseconds to sleep before reading the settings, from the command line arguments
// (everything after the program name joined by blanks). Bounded to 0..MaxWait.
constexpr qint32 MaxWait = 600000;
qint32 WaitMilliseconds(const QString &commandLine);

// "Version: 1.03.000"
QString VersionText();

} // namespace basMain
