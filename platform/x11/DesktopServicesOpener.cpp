// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopServicesOpener.h"

#include <QDesktopServices>

// Passes the URL to QDesktopServices and returns its answer unchanged.
bool DesktopServicesOpener::OpenUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
