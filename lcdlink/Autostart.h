// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class ActivityLog;
class Settings;

// The options window's two jaLCDs check boxes, without the window. jaLCDs starts the programs it
// finds as values in its own store ("Software\jaLCDs\"; here the file SettingsFile::jaLCDsFile()).
namespace Autostart {

// Name of our value in jaLCDs's store and the path written into it.
QString ValueName();
QString ExecutablePath();

// Stores the setting, then writes (value 1) or deletes (otherwise) our entry in jaLCDs's store;
// the rest of that file stays as it is. False when the entry could not be written (the setting is
// stored all the same). A failure of jaLCDs's store is reported in log.
bool chkjaLCDsAutostart_Click(Settings &settings, ActivityLog &log, qint32 value);
// Stores the setting; it takes effect at the next "terminate".
void chkjaLCDsAutostop_Click(Settings &settings, qint32 value);

} // namespace Autostart
