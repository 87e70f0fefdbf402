// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What a character display shows of the downloads at one moment, before it is laid out for a
// display size: the download of the moment and the slots side by side. Texts are as the user
// would read them; the layout cuts and pads them, an output encodes them.
struct DisplayContent {
    // The download of the moment.
    QString Name;
    QString Percent; // the number as text, without "%"; empty: no bar and no percent
    QString Status;
    QString Speed; // "12,3 KB/s"

    // One name per slot, in slot order; an empty name leaves its slot blank.
    QStringList Slots;
    QString SpeedTotal; // ends the last slot's row; empty: that row shows the name only

    friend bool operator==(const DisplayContent &, const DisplayContent &) = default;
};
