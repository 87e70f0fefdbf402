// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopOpener.h"

// Turns the path into a file URL and returns OpenUrl's answer.
bool DesktopOpener::OpenLocalFile(const QString &path)
{
    return OpenUrl(QUrl::fromLocalFile(path));
}
