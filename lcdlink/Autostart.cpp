// SPDX-License-Identifier: GPL-3.0-or-later
#include "Autostart.h"

#include "Version.h"
#include "Settings.h"
#include "basRegistry.h"

#include <QCoreApplication>

namespace {
const QString jaLCDsKey = QStringLiteral("Software\\jaLCDs\\");
}

namespace Autostart {

QString ValueName()
{
    return QStringLiteral(VELLAMOR_PRODUCT_NAME);
}

QString ExecutablePath()
{
    // Needs the QCoreApplication object to exist already.
    return QCoreApplication::applicationFilePath();
}

bool chkjaLCDsAutostart_Click(Settings &settings, ActivityLog &log, qint32 value)
{
    settings.setjaLCDsAutostart(value);
    basRegistry::Key key(log);
    if (!basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, jaLCDsKey, key))
        return false;
    // Only exactly 1 writes the entry; 0 and any other value remove it.
    if (value == 1)
        basRegistry::WriteString(key, ValueName(), ExecutablePath());
    else
        basRegistry::DeleteValue(key, ValueName());
    basRegistry::CloseKey(key);
    // True means that the key could be opened; the results of writing or deleting the value do not
    // enter into it.
    return true;
}

void chkjaLCDsAutostop_Click(Settings &settings, qint32 value)
{
    settings.setjaLCDsAutostop(value);
}

} // namespace Autostart
