#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// One top-level window of the desktop as the detection sees it.
struct TopLevelWindow {
    quint32 Handle = 0;
    QString Caption;
    // A dialog: window type dialog, or transient for another window.
    bool IsDialog = false;
};

// The desktop's list of top-level windows, topmost first. The X11 one reads it through libxcb;
// tests hand in a fixed list.
class WindowList {
public:
    virtual ~WindowList() = default;
    virtual QList<TopLevelWindow> TopLevelWindows() = 0;
};

// A fixed list, for tests and for desktops we cannot ask.
class FixedWindowList : public WindowList {
public:
    QList<TopLevelWindow> Windows;
    QList<TopLevelWindow> TopLevelWindows() override { return Windows; }
};

namespace basWindows {

// The X11 window list, or null when there is no X display to ask (no DISPLAY, the offscreen
// platform, Wayland without XWayland, or the connection fails). display empty = $DISPLAY.
std::shared_ptr<WindowList> CreateDesktopWindowList(const QString &display = QString());

// "*" stands for any run of characters (none included); everything else for itself, case counts.
bool CaptionFits(const QString &caption, const QString &pattern);

// Appends every window whose caption fits pattern, in list order, to handles and captions
// (both numbered from 1 by their users, i.e. index 0 is the first match). True when one matched.
// On X11 there is one list for the whole screen, so `start` only names where the caller stands.
bool FindWindows(WindowList &list, quint32 start, const QString &pattern, QList<quint32> &handles,
                 QStringList &captions);

// jaLCDs counts as ready when a non-dialog window's caption fits "jaLCDs *" and no dialog is
// captioned exactly "jaLCDs", wherever it stands in the list.
bool jaLCDsWindowsReady(WindowList &list);

} // namespace basWindows
