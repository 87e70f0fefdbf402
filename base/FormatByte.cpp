// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormatByte.h"

#include <QLocale>

QString FormatByte(qint64 Bytes)
{
    const QLocale locale;
    if (Bytes < 1000)
        return locale.toString(Bytes) + QStringLiteral(" byte");
    // Thresholds are powers of 1000, divisors powers of 1024: the number shown stays below 1000
    // (above 1000 TB it only grows).
    constexpr qint64 Thousand = 1000;
    constexpr double Kibi = 1024.0;
    if (Bytes < Thousand * Thousand)
        return locale.toString(double(Bytes) / Kibi, 'f', 1) + QStringLiteral(" KB");
    if (Bytes < Thousand * Thousand * Thousand)
        return locale.toString(double(Bytes) / (Kibi * Kibi), 'f', 1) + QStringLiteral(" MB");
    if (Bytes < Thousand * Thousand * Thousand * Thousand)
        return locale.toString(double(Bytes) / (Kibi * Kibi * Kibi), 'f', 1) + QStringLiteral(" GB");
    return locale.toString(double(Bytes) / (Kibi * Kibi * Kibi * Kibi), 'f', 1) + QStringLiteral(" TB");
}
