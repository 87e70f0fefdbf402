// SPDX-License-Identifier: GPL-3.0-or-later
#include "DetectionWindowList.h"

#include "DesktopWindowList.h"

// Copies handle, caption and dialog flag of each desktop window into the detection's own type,
// keeping the desktop's order.
QList<TopLevelWindow> DetectionWindowList::TopLevelWindows()
{
    QList<TopLevelWindow> out;
    const QList<DesktopWindow> windows = m_desktop.TopLevelWindows();
    out.reserve(windows.size());
    for (const DesktopWindow &w : windows)
        out.append({w.Handle, w.Caption, w.IsDialog});
    return out;
}
