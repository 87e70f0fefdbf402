// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadFields.h"

namespace DownloadFields {

// Holds one constant table of the download fields and serves it in two orders. Columns() gives the
// rows in list order, Variable() reaches the same rows through an index built from VariableIndex
// on first use, and ColumnOfKey() searches them by key. The summed speed has no row, so its name
// and description come from functions of their own.
const std::array<Info, Count> &Columns()
{
    using F = Field;
    // The two orders differ: SizeCopied stands at column 4 with variable index 5, Size at column 5
    // with index 4. The VariableIndex values must stay a permutation of 0..8, or Variable() would
    // find an empty slot.
    static const std::array<Info, Count> columns{{
        {F::FileName, QStringLiteral("FileName"), QStringLiteral("Datei"), 267, Qt::AlignLeft, 0,
         QStringLiteral("LCDfilename"), QStringLiteral("Dateiname")},
        {F::FileFormat, QStringLiteral("FileFormat"), QStringLiteral("Format"), 47, Qt::AlignHCenter, 1,
         QStringLiteral("LCDformat"), QStringLiteral("Dateiformat")},
        {F::FileType, QStringLiteral("FileType"), QStringLiteral("Typ"), 47, Qt::AlignHCenter, 2,
         QStringLiteral("LCDtype"), QStringLiteral("Dateityp")},
        {F::Speed, QStringLiteral("Speed"), QStringLiteral("Speed"), 67, Qt::AlignRight, 3,
         QStringLiteral("LCDspeed"), QStringLiteral("Downloadgeschwindigkeit")},
        {F::SizeCopied, QStringLiteral("SizeCopied"), QStringLiteral("Kopiert"), 67, Qt::AlignRight, 5,
         QStringLiteral("LCDsizecopied"), QStringLiteral("Dateigröße kopiert")},
        {F::Size, QStringLiteral("Size"), QStringLiteral("Größe"), 67, Qt::AlignRight, 4,
         QStringLiteral("LCDsize"), QStringLiteral("Dateigröße")},
        {F::PercentComplete, QStringLiteral("PercentComplete"), QStringLiteral("Prozent"), 50, Qt::AlignRight,
         6, QStringLiteral("LCDpercent"), QStringLiteral("Prozent down")},
        {F::Status, QStringLiteral("Status"), QStringLiteral("Status"), 67, Qt::AlignLeft, 7,
         QStringLiteral("LCDstatus"), QStringLiteral("Downloadstatus")},
        {F::Priority, QStringLiteral("Priority"), QStringLiteral("Priorität"), 67, Qt::AlignLeft, 8,
         QStringLiteral("LCDpriority"), QStringLiteral("Downloadpriorität")},
    }};
    return columns;
}

const Info &Variable(int index)
{
    // The pointers stay valid because they refer to the static table inside Columns().
    static const std::array<const Info *, Count> byIndex = [] {
        std::array<const Info *, Count> order{};
        for (const Info &info : Columns())
            order[size_t(info.VariableIndex)] = &info;
        return order;
    }();
    // An index out of range is clamped, not reported: -1 gives FileName and 9 gives Priority.
    return *byIndex[size_t(qBound(0, index, Count - 1))];
}

// The match is exact, including case: "Size" gives 5, "size" gives -1.
int ColumnOfKey(const QString &key)
{
    const auto &columns = Columns();
    for (int c = 0; c < Count; ++c) {
        if (columns[size_t(c)].Key == key)
            return c;
    }
    return -1;
}

QString SpeedTotalVariable()
{
    return QStringLiteral("LCDspeedtotal");
}

QString SpeedTotalDescription()
{
    return QStringLiteral("kummulierte Downloadgeschwindigkeit");
}

} // namespace DownloadFields
