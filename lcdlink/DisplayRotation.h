// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DisplayContent.h"

#include <optional>

class DownloadSource;

// What a display shows of the downloads from one publishing tick to the next, as the jaLCDs
// variables move: the download of the moment steps on by one position per tick (1, 2, ... n, 1,
// ...); the slots show positions 1 to n while they all fit, and when there are more downloads than
// slots the first slot steps on by one per tick, the others following it around the list.
class DisplayRotation {
public:
    // The content for this tick with slotCount slots; none when there is no download. Each call
    // is one tick.
    std::optional<DisplayContent> next(const DownloadSource &source, int slotCount);
    // The last tick's total speed overflowed and shows the largest value.
    bool speedTotalOverflowed() const { return m_speedTotalOverflowed; }

private:
    qint32 m_current = 0;   // position shown as the download of the moment in the last tick
    qint32 m_firstSlot = 0; // position in the first slot in the last tick
    bool m_speedTotalOverflowed = false;
};
