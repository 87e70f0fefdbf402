// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;

// The desktop's notification area and the program's one icon in it. The icon is made even while
// no notification area is there; it shows as soon as one appears.
class TrayHost : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        // No notification area at the moment.
        None,
        // A panel that docks the icon's own window (XEmbed): the icon sees every click, a double
        // click as a single click followed by a double click.
        XEmbed,
        // A host on the session bus (StatusNotifierItem: KDE Plasma, GNOME with the AppIndicator
        // extension, most Wayland panels): it reports one activation per click and no double click.
        StatusNotifier,
    };
    Q_ENUM(Kind)

    // What the user did to the icon.
    enum class Activation { Trigger, DoubleClick, MiddleClick, Context };
    Q_ENUM(Activation)

    using QObject::QObject;

    // Whether a notification area is there to show the icon now.
    virtual bool available() = 0;
    // The kind of notification area that would show an icon made now.
    virtual Kind kind() = 0;
    // Whether an icon made now hears of a click only once (no double clicks): under a
    // status-notifier host, and where only such hosts exist.
    virtual bool reportsSingleActivations() = 0;

    virtual bool hasIcon() const = 0;
    // Makes and shows the icon with its picture, tooltip and context menu (not owned); false when
    // there is one already.
    virtual bool addIcon(const QIcon &icon, const QString &tip, QMenu *menu) = 0;
    // New picture and tooltip for the icon there; false when there is none.
    virtual bool modifyIcon(const QIcon &icon, const QString &tip) = 0;
    // Removes the icon; false when there was none. Safe while its menu runs the action that asked.
    virtual bool removeIcon() = 0;

signals:
    void activated(TrayHost::Activation activation);
};
