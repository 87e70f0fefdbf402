// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QtGlobal>

// The speed of one download, from the byte counts its reads saw and the real time they saw them
// at. A client saves its metadata file only now and then, so reads that see the same count tell
// nothing of the bytes meanwhile: the speed is taken between the reads that saw the count grow,
// over the last Window (a burst does not jump the display). A count that has not grown for
// StillTime is a download that stands: speed 0, and once it grows again the bytes count from the
// last read that saw it stand. When the count grows for the first time after the first read or
// after a stand, nobody knows when in between those bytes came: that first measure stands only
// until the count grows once more, then the speed is taken from the first growth on.
class SpeedMeter {
public:
    static constexpr qint64 Window = 10000;
    static constexpr qint64 StillTime = 30000;

    // A read at now (ms on a steady clock) saw downloaded bytes.
    void add(qint64 now, qint64 downloaded);
    // Bytes per second, whole; 0 until a count has grown.
    double speed() const { return m_speed; }
    bool hasReads() const { return !m_points.isEmpty(); }
    // When a read last saw the count change (or the first read).
    qint64 lastChange() const { return m_lastChange; }
    // Time between the last two reads; 0 before the second.
    qint64 lastInterval() const { return m_interval; }

private:
    // Enough for many reads a second over the window; older points only shorten the window.
    static constexpr qsizetype MaxPoints = 256;

    struct Point {
        qint64 time;
        qint64 bytes;
    };
    QList<Point> m_points;  // the base of the measure, then the reads that saw the count grow
    bool m_weakBase = true; // the base is the first read, or the read that saw the count stand
    qint64 m_lastRead = 0;
    qint64 m_lastChange = 0;
    qint64 m_interval = 0;
    double m_speed = 0;
};
