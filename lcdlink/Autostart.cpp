#include "Autostart.h"

#include "Version.h"
#include "basMain.h"
#include "basRegistry.h"

#include <QCoreApplication>

namespace {
const QString jaLCDsKey = QStringLiteral("Software\\jaLCDs\\");
}

namespace Autostart {

QString ValueName() { return QStringLiteral(VELLAMOR_PRODUCT_NAME); }

QString ExecutablePath() { return QCoreApplication::applicationFilePath(); }

bool chkjaLCDsAutostart_Click(qint32 value)
{
    basMain::jaLCDsAutostart = value;
    basMain::WriteSettingLong(QStringLiteral("jaLCDsAutostart"), value);
    basRegistry::Key key;
    if (!basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, jaLCDsKey, key))
        return false;
    if (value == 1)
        basRegistry::WriteString(key, ValueName(), ExecutablePath());
    else
        basRegistry::DeleteValue(key, ValueName());
    basRegistry::CloseKey(key);
    return true;
}

void chkjaLCDsAutostop_Click(qint32 value)
{
    basMain::jaLCDsAutostop = value;
    basMain::WriteSettingLong(QStringLiteral("jaLCDsAutostop"), value);
}

} // namespace Autostart
