// SPDX-License-Identifier: GPL-3.0-or-later
#include "Autostart.h"

#include "Settings.h"
#include "SettingsFile.h"
#include "Version.h"

#include <QCoreApplication>

namespace Autostart {

// Carries out the two jaLCDs check boxes: both store their value in the settings, and autostart
// also writes or removes the program's path in jaLCDs's file.
QString ValueName()
{
    return QStringLiteral(VELLAMOR_PRODUCT_NAME);
}

QString ExecutablePath()
{
    return QCoreApplication::applicationFilePath();
}

bool chkjaLCDsAutostart_Click(Settings &settings, ActivityLog &log, qint32 value)
{
    settings.jaLCDsAutostart.set(value);
    // jaLCDs's file is its own: only our line in it changes.
    SettingsFile store(SettingsFile::jaLCDsFile(), log);
    store.read();
    // Only 1 writes the entry; any other value removes it and reports true.
    if (value == 1)
        return store.writeText(ValueName(), ExecutablePath());
    store.remove(ValueName());
    return true;
}

void chkjaLCDsAutostop_Click(Settings &settings, qint32 value)
{
    settings.jaLCDsAutostop.set(value);
}

} // namespace Autostart
