// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the metadata parser over arbitrary bytes, as the scan reads (no partial
// hashes, no gap tags) and with both, then the text decoder on its own.
#include "MetParser.h"

#include <QByteArray>
#include <cstdint>

namespace {

void touch(const MetParser::Result &result, const MetValues &v)
{
    // Use every value the record takes, so nothing is left unchecked (summed unsigned: the sum of
    // two large values may wrap, which is no finding).
    quint64 sink = quint64(int(result.problem) + result.detail);
    for (qint64 x : {qint64(v.Version), qint64(v.NumberPartialHashes), qint64(v.NumberMetaTags), v.Size,
                     v.Downloaded, v.SmallestGapStart, v.MissingTotal})
        sink += quint64(x);
    sink += v.FileName.size() + v.FileType.size() + v.FileFormat.size() + v.TempFileName.size() +
            v.Status.size() + v.Priority.size() + v.id.size() + v.PartDate.size() + v.PartialHashes.size() +
            v.HasTempFileTag;
    for (const clsFileGap &g : v.Gaps)
        sink += quint64(g.GapStart()) + quint64(g.GapEnd()) + quint64(g.GapBytesMissing()) +
                quint64(g.GapNumber());
    static volatile quint64 keep;
    keep = sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool all : {false, true}) {
        MetValues values;
        const MetParser::Result result = MetParser::Parse(bytes, all, all, values);
        touch(result, values);
    }
    (void)MetParser::TextOf(bytes);
    return 0;
}
