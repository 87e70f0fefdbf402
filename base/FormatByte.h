// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A byte count as a short text in byte, KB, MB, GB or TB, with the grouping and decimal characters
// of the default QLocale (the user's locale unless a caller set another default).
// Speeds are shown as this text followed by "/s"; the callers append it.
QString FormatByte(qint64 Bytes);
