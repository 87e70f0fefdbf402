// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

// Where the program reads the date and time. This one is the system's local time; a test hands
// in one of its own that says what it was set to.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    QDate today() const { return now().date(); }
    // The system's clock; it keeps no state.
    static const Clock &system()
    {
        static const Clock clock;
        return clock;
    }
};
