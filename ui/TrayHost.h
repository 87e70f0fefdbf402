#pragma once

// The desktop's notification area, as far as the tray icon needs to know it.
namespace TrayHost {

enum class Kind {
    // No notification area at the moment.
    None,
    // A panel that docks the icon's own window (XEmbed): the icon sees every click, a double click
    // as a single click followed by a double click.
    XEmbed,
    // A host on the session bus (StatusNotifierItem: KDE Plasma, GNOME with the AppIndicator
    // extension, most Wayland panels): it reports one activation per click and no double click.
    StatusNotifier,
};

// The kind of notification area that shows a tray icon made now. Qt chooses between the two when
// it makes an icon, and this asks what Qt asks: on X11 the session bus's StatusNotifierWatcher
// with a host registered wins over a docking panel; elsewhere there is only the session bus.
Kind Detect();

// Whether an icon made while the desktop had this kind hears of a click only once. An icon made
// without a notification area waits for one of the kind Qt would use: on X11 a docking panel.
bool ReportsSingleActivations(Kind kind);

} // namespace TrayHost
