// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SteadyClock.h"

// A steady clock that moves only when the test moves it.
class ManualClock : public SteadyClock {
public:
    qint64 now = 1000000;

    qint64 msecs() const override { return now; }
    void advance(qint64 ms) { now += ms; }
};
