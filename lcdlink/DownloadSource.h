// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtNumeric>
#include <limits>

// What the publisher needs of one download. Positions are 1-based, in the collection's order.
struct DownloadValues {
    QString FileName;
    QString FileFormat;
    QString FileType;
    // Bytes per second and bytes: 64-bit, downloads of 4 GB and more have them.
    qint64 Speed = 0;
    qint64 Size = 0;
    qint64 SizeCopied = 0;
    qint32 PercentComplete = 0;
    QString Status;
    QString Priority;
};

// The publisher reads the downloads through this, so it can be driven by the scan in the program
// and by a plain list in tests. count() is asked afresh at every step: the collection may change
// while the publisher waits for an answer.
class DownloadSource {
public:
    virtual ~DownloadSource() = default;
    virtual qint32 count() const = 0;
    // False when there is no entry at that position (any more).
    virtual bool values(qint32 position, DownloadValues &out) const = 0;
    // The summed speed of every download. A sum past what 64 bits hold (only damaged or hostile
    // metadata files get there) is the largest value, and overflowed says so. A collection that
    // keeps its total as it changes answers from it; by default the speeds are added up here.
    virtual qint64 speedTotal(bool &overflowed) const
    {
        overflowed = false;
        qint64 sum = 0;
        DownloadValues v;
        for (qint32 k = 1; k <= count(); ++k) {
            if (values(k, v) && qAddOverflow(sum, v.Speed, &sum)) {
                overflowed = true;
                return std::numeric_limits<qint64>::max();
            }
        }
        return sum;
    }
};

// The summed speed of every download of source (see DownloadSource::speedTotal).
inline qint64 SumOfSpeeds(const DownloadSource &source, bool &overflowed)
{
    return source.speedTotal(overflowed);
}
