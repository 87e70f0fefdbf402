// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// One missing byte range of a download, as the gap tags of its metadata file describe it.
class clsFileGap {
public:
    qint32 GapNumber() const { return m_GapNumber; }
    void setGapNumber(qint32 vData) { m_GapNumber = vData; }
    qint64 GapBytesMissing() const { return m_GapBytesMissing; }
    void setGapBytesMissing(qint64 vData) { m_GapBytesMissing = vData; }
    qint64 GapEnd() const { return m_GapEnd; }
    void setGapEnd(qint64 vData) { m_GapEnd = vData; }
    qint64 GapStart() const { return m_GapStart; }
    void setGapStart(qint64 vData) { m_GapStart = vData; }

private:
    // Byte offsets and counts: 64-bit, as files of 4 GB and more have them.
    qint64 m_GapStart = 0;
    qint64 m_GapEnd = 0;
    qint64 m_GapBytesMissing = 0;
    qint32 m_GapNumber = 0;
};
