// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DesktopWindowList.h"

// A window list that holds what the test put in it and counts how often it was read.
class DummyWindowList : public DesktopWindowList {
public:
    QList<DesktopWindow> Windows;
    int reads = 0;

    QList<DesktopWindow> TopLevelWindows() override
    {
        ++reads;
        return Windows;
    }
};
