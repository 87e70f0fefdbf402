// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Measurements the reliability tests share: how long a posted event waits while the program is in
// trouble, and the process's resident memory.

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Every 50 ms posts a zero-time event and records how long it waited to be handled, and how late
// the 50 ms timer itself came (a blocked loop shows up in either). A sampler can run on each tick.
class ResponsivenessProbe : public QObject {
public:
    std::function<void()> sample;
    qint64 maxLatencyMs = 0; // posted event -> handled
    qint64 maxGapMs = 0;     // between two ticks of the 50 ms timer
    int handled = 0;

    void start()
    {
        maxLatencyMs = maxGapMs = 0;
        handled = 0;
        m_sinceTick.start();
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            maxGapMs = qMax(maxGapMs, m_sinceTick.restart());
            auto posted = std::make_shared<QElapsedTimer>();
            posted->start();
            QTimer::singleShot(0, this, [this, posted] {
                maxLatencyMs = qMax(maxLatencyMs, posted->elapsed());
                ++handled;
            });
            if (sample)
                sample();
        });
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
};

inline qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Heap bytes in use (in kB): what the program keeps, without what the allocator holds on to. Under
// AddressSanitizer freed memory sits in quarantine, so its resident size says little there.
inline qint64 heapInUseKb()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 m = mallinfo2();
    return qint64((m.uordblks + m.hblkhd) / 1024);
#endif
}

constexpr bool ResidentSizeMeaningful =
#if defined(__SANITIZE_ADDRESS__)
    false;
#else
    true;
#endif

// The longest the event loop may stand still while a peer misbehaves. A freeze is seconds; the
// sanitizers make every step several times slower, so a busy machine's sanitizer run gets more.
constexpr qint64 LoopGapLimitMs =
#if defined(__SANITIZE_ADDRESS__)
    1000;
#else
    300;
#endif
