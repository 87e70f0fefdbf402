// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The start-up helpers that need no window. The settings are a Settings object (Settings.h).
namespace basMain {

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
