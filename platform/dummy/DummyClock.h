// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clock.h"

// A clock that stands still at `time` (the system's time while `time` is not set).
class DummyClock : public Clock {
public:
    QDateTime time;

    QDateTime now() const override { return time.isValid() ? time : Clock::now(); }
};
