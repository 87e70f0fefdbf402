#include "DesktopServicesOpener.h"

#include <QDesktopServices>

bool DesktopServicesOpener::OpenUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
