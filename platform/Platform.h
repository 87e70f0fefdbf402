// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

class Clock;
class DesktopOpener;
class FileDialogs;
class FileTypeIcons;
class TrayHost;
class WindowList;

// The desktop services the program uses, one small interface each. The windows are handed one
// Platform at construction; the program gets the real one from CreatePlatform, tests construct a
// DummyPlatform and set its answers.
class Platform {
public:
    virtual ~Platform() = default;

    // Null when the desktop does not list its windows (no X display, the offscreen platform,
    // Wayland without XWayland).
    virtual WindowList *windowList() = 0;
    virtual DesktopOpener &opener() = 0;
    virtual FileTypeIcons &fileIcons() = 0;
    virtual FileDialogs &dialogs() = 0;
    virtual TrayHost &tray() = 0;
    virtual const Clock &clock() = 0;
    // The folder the program runs from; its guide is looked for beside it.
    virtual QString programDirectory() = 0;
};

// The implementation the build chose (x11, or dummy for a build without a desktop).
std::unique_ptr<Platform> CreatePlatform();
