// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the EC packet reader over arbitrary bytes, as the client meets them on the
// socket (header and body through the stream reader, in two pieces), and the body decoder alone
// under every combination of the flags it knows, with small limits so deep and wide inputs are
// reached quickly.
#include "EcCodec.h"

#include <QByteArray>
#include <cstdint>

namespace {

void touch(const EcTag &t, quint64 &sink, int depth)
{
    sink += t.name + quint8(t.type) + quint64(t.data.size()) + t.toNumber().value_or(0) + t.toText().size();
    if (depth < 64)
        for (const EcTag &c : t.children)
            touch(c, sink, depth + 1);
}

void touch(const EcPacket &p)
{
    quint64 sink = quint8(p.op);
    for (const EcTag &t : p.tags)
        touch(t, sink, 0);
    static volatile quint64 keep;
    keep = sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    EcLimits limits;
    limits.maxWireBody = 1 << 20;
    limits.maxBody = 4 << 20;
    limits.maxTags = 100000;

    EcReader reader(limits);
    const qsizetype half = bytes.size() / 2;
    reader.append(bytes.first(half));
    EcPacket p;
    while (reader.next(p) == EcReader::Result::Packet)
        touch(p);
    reader.append(bytes.sliced(half));
    while (reader.next(p) == EcReader::Result::Packet)
        touch(p);

    for (quint32 flags : {0x20u, 0x21u, 0x22u, 0x23u}) {
        EcPacket body;
        if (EcCodec::DecodeBody(flags, bytes, body, limits) == EcProblem::None)
            touch(body);
    }
    return 0;
}
