// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormatByte.h"

#include <QLocale>
#include <algorithm>

QString FormatByte(qint32 Bytes)
{
    const QLocale locale;
    if (Bytes < 1000)
        return locale.toString(Bytes) + QStringLiteral(" byte");
    // Thresholds are powers of 1000, divisors powers of 1024: the number shown stays below 1000.
    if (Bytes < 1000 * 1000)
        return locale.toString(Bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (Bytes < 1000 * 1000 * 1000)
        return locale.toString(Bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return locale.toString(Bytes / (1024.0 * 1024.0 * 1024.0), 'f', 1) + QStringLiteral(" GB");
}

