// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <chrono>

// Milliseconds on a clock that only goes forward (not the time of day, which can jump). Whoever
// measures time spans takes one; a test hands in one that it moves by hand.
class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    virtual qint64 msecs() const
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    // The machine's clock; it keeps no state.
    static const SteadyClock &system()
    {
        static const SteadyClock clock;
        return clock;
    }
};
