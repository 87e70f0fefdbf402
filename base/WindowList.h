// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// One top-level window of the desktop.
struct TopLevelWindow {
    quint32 Handle = 0;
    QString Caption;
    // A dialog: window type dialog, or transient for another window.
    bool IsDialog = false;
};

// The desktop's list of top-level windows, topmost first, read afresh on every call. The platform
// layer has the desktop's own; the jaLCDs detection reads whichever it is handed.
class WindowList {
public:
    virtual ~WindowList() = default;
    virtual QList<TopLevelWindow> TopLevelWindows() = 0;
};

// A list that holds what was put in it and counts how often it was read: for tests and for
// desktops we cannot ask.
class FixedWindowList : public WindowList {
public:
    QList<TopLevelWindow> Windows;
    int reads = 0;

    QList<TopLevelWindow> TopLevelWindows() override
    {
        ++reads;
        return Windows;
    }
};
