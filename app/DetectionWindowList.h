// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "basWindows.h"

class DesktopWindowList;

// The desktop's window list as the jaLCDs detection reads it: the same windows in the same order,
// read afresh on every call.
class DetectionWindowList : public WindowList {
public:
    // desktop must outlive this list.
    explicit DetectionWindowList(DesktopWindowList &desktop) : m_desktop(desktop) {}

    QList<TopLevelWindow> TopLevelWindows() override;

private:
    DesktopWindowList &m_desktop;
};
