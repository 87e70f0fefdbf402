// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// One top-level window of the desktop.
struct DesktopWindow {
    quint32 Handle = 0;
    QString Caption;
    // A dialog: window type dialog, or transient for another window.
    bool IsDialog = false;
};

// The desktop's list of top-level windows, topmost first, read afresh on every call.
class DesktopWindowList {
public:
    virtual ~DesktopWindowList() = default;
    virtual QList<DesktopWindow> TopLevelWindows() = 0;
};
