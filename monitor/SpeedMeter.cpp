// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpeedMeter.h"

#include <cmath>

void SpeedMeter::add(qint64 now, qint64 downloaded)
{
    if (m_points.isEmpty()) {
        m_points.append({now, downloaded});
        m_lastRead = m_lastChange = now;
        m_interval = 0;
        m_speed = 0;
        m_weakBase = true;
        return;
    }
    m_interval = now - m_lastRead;
    m_lastRead = now;
    const Point latest = m_points.constLast();
    if (downloaded < latest.bytes) {
        // The client took bytes back (a part failed its check): measure afresh from here.
        m_points = {{now, downloaded}};
        m_lastChange = now;
        m_speed = 0;
        m_weakBase = true;
        return;
    }
    if (downloaded == latest.bytes) {
        if (now - m_lastChange >= StillTime) {
            m_speed = 0;
            m_points = {{now, downloaded}};
            m_weakBase = true;
        }
        return;
    }
    m_lastChange = now;
    m_points.append({now, downloaded});
    if (m_weakBase && m_points.size() > 2) {
        m_points.removeFirst();
        m_weakBase = false;
    }
    // The base is the newest point at least Window old, so the measure spans the whole window.
    qsizetype drop = 0;
    while (m_points.size() - drop > 2 && m_points.at(drop + 1).time <= now - Window)
        ++drop;
    if (m_points.size() - drop > MaxPoints)
        drop = m_points.size() - MaxPoints;
    m_points.remove(0, drop);
    if (drop)
        m_weakBase = false;
    const Point &base = m_points.constFirst();
    if (now > base.time)
        m_speed = std::floor(double(downloaded - base.bytes) * 1000.0 / double(now - base.time));
}
