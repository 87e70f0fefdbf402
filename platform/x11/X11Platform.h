// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clock.h"
#include "DesktopServicesOpener.h"
#include "Platform.h"
#include "QtFileDialogs.h"
#include "SystemTrayHost.h"
#include "ThemeFileIcons.h"
#include "X11WindowList.h"

#include <memory>

// The desktop services of an X11 desktop (also XWayland): libxcb for the window list, Qt's
// desktop services, file dialogs, icon theme and tray icon for the rest, the system clock.
class X11Platform : public Platform {
public:
    // display: the X display whose windows are listed; empty means $DISPLAY.
    explicit X11Platform(const QString &display = QString());

    WindowList *windowList() override { return m_windows.get(); }
    DesktopOpener &opener() override { return m_opener; }
    FileTypeIcons &fileIcons() override { return m_icons; }
    FileDialogs &dialogs() override { return m_dialogs; }
    SystemTrayHost &tray() override { return m_tray; }
    const Clock &clock() override { return m_clock; }
    QString programDirectory() override;

private:
    std::unique_ptr<X11WindowList> m_windows;
    DesktopServicesOpener m_opener;
    ThemeFileIcons m_icons;
    QtFileDialogs m_dialogs;
    SystemTrayHost m_tray;
    Clock m_clock;
};
