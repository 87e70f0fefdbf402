// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayRotation.h"

#include "DownloadSource.h"
#include "FormatByte.h"

#include <algorithm>

namespace {

// Turns the list into one DisplayContent per call, keeping two positions from tick to tick; an
// empty list resets them, so showing starts again at position 1.
QString speedText(qint64 bytesPerSecond)
{
    return FormatByte(std::max<qint64>(0, bytesPerSecond)) + QStringLiteral("/s");
}

// Also catches a position left over from a longer list: with count 3, 2 gives 3, while 3 and 5
// give 1.
qint32 following(qint32 position, qint32 count)
{
    return position >= 1 && position < count ? position + 1 : 1;
}

} // namespace

std::optional<DisplayContent> DisplayRotation::next(const DownloadSource &source, int slotCount)
{
    const qint32 count = source.count();
    if (count <= 0) {
        m_current = 0;
        m_firstSlot = 0;
        m_speedTotalOverflowed = false;
        return std::nullopt;
    }
    m_current = following(m_current, count);
    // While every download has a slot they keep their places; once there are more, the list moves.
    m_firstSlot = count > slotCount ? following(m_firstSlot, count) : 0;

    DisplayContent c;
    DownloadValues v;
    if (source.values(m_current, v)) {
        c.Name = v.FileName;
        c.Percent = QString::number(v.PercentComplete);
        c.Status = v.Status;
        c.Speed = speedText(v.Speed);
    }
    // m_firstSlot is 0 while all fit, hence the 1. With 5 downloads, 3 slots and m_firstSlot 4,
    // positions 4, 5, 1 are shown.
    qint32 position = std::max<qint32>(1, m_firstSlot);
    for (int s = 0; s < slotCount; ++s) {
        DownloadValues slot;
        const bool shown = s < count && source.values(position, slot);
        c.Slots << (shown ? slot.FileName : QString());
        position = following(position, count);
    }
    c.SpeedTotal = speedText(SumOfSpeeds(source, m_speedTotalOverflowed));
    return c;
}
