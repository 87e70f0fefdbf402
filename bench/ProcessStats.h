// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the long-running benchmark programs sample of their own process: resident memory and the
// CPU time used so far.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/resource.h>

// Resident size in kB from /proc/self/status, -1 where it cannot be read.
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

// User and system CPU time of the process, in seconds.
inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
