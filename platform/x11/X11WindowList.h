// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WindowList.h"

#include <QString>
#include <memory>

struct xcb_connection_t;

// The top-level windows straight from the X server through libxcb. With a window manager the
// client windows sit inside frames; the client is the one carrying WM_STATE (or, without a
// manager, WM_CLASS). The caption is _NET_WM_NAME (UTF-8), else WM_NAME.
class X11WindowList : public WindowList {
public:
    // The list of display (empty: $DISPLAY), or null when there is no X display to ask: no
    // DISPLAY, the offscreen, minimal or Wayland platform, or the connection fails.
    static std::unique_ptr<X11WindowList> Connect(const QString &display = QString());
    ~X11WindowList() override;

    QList<TopLevelWindow> TopLevelWindows() override;

private:
    explicit X11WindowList(xcb_connection_t *connection);
    struct Atoms;
    xcb_connection_t *m_c;
    std::unique_ptr<Atoms> m_atoms;
};
