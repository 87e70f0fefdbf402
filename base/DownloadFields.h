// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <Qt>
#include <array>

// The nine things the program shows of a download, written down once: as a column of the
// download list (key, caption, width, alignment, in the list's order) and as an LCD variable (its
// name and its line in the options window's list, in the order of the variable bits). The list,
// the publisher and the options window all read this table.
namespace DownloadFields {

enum class Field {
    FileName,
    FileFormat,
    FileType,
    Speed,
    SizeCopied,
    Size,
    PercentComplete,
    Status,
    Priority
};

struct Info {
    Field field;
    QString Key;     // column key of the download list
    QString Caption; // column caption
    int Width;       // column width in pixels at 96 dpi
    Qt::Alignment Alignment;
    int VariableIndex;   // 0..8: bit 1 + index chooses the single variable, bit 10 + index the four slots
    QString Variable;    // name of the LCD variable; the slots append 1 to 4
    QString Description; // the options window's words for it
};

constexpr int Count = 9;

// The fields in the order of the list's columns.
const std::array<Info, Count> &Columns();
// The field whose variable has the given index (0..8), in the order the variables are sent.
const Info &Variable(int index);
// Column position of a key, -1 for a key that names no column.
int ColumnOfKey(const QString &key);

// The summed speed of all downloads, sent beside the nine (bit 19).
QString SpeedTotalVariable();
QString SpeedTotalDescription();

} // namespace DownloadFields
