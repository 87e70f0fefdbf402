// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Platform.h"

#include <QCoreApplication>

// Connects once, here; windowList() stays null for good when Connect returns null.
X11Platform::X11Platform(const QString &display) : m_windows(X11WindowList::Connect(display)) {}

QString X11Platform::programDirectory()
{
    return QCoreApplication::applicationDirPath();
}
