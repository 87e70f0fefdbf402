// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcPacket.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Why bytes from the peer are no EC packet. Any of these ends the connection.
enum class EcProblem {
    None,
    BadFlags,       // 0x20 missing, 0x40 set, or a flag nobody knows
    TooLarge,       // a body longer than the limits allow, announced or inflated
    BadCompression, // a zlib body that does not inflate to its end
    CutShort,       // the body ends inside a tag
    BadNumber,      // a number that is no valid UTF-8 sequence or does not fit its field
    TooDeep,        // tags nested deeper than the limit
    TooManyTags,    // more tags in one packet than the limit
    BadLength,      // a tag shorter than its children
    TrailingBytes,  // bytes after the last tag
};

// Bounds on what the peer may make us hold.
struct EcLimits {
    quint32 maxWireBody = 16 * 1024 * 1024; // as announced in the header
    qsizetype maxBody = 64 * 1024 * 1024;   // after inflating
    int maxDepth = 16;
    qsizetype maxTags = 1000000;
};

// EC packets to bytes and back, without any I/O. A packet is an 8-byte header (flags word and
// body length, both big-endian) and a body: the opcode, the tag count and the tags. A tag is its
// name (shifted left by one, the low bit set when children follow), its type and its length,
// then the child count and the children, then its data. The length counts the data and the
// children as if every number were written in its full width; with UTF-8 numbers the bytes on
// the wire differ, so tags are read by walking into them, never skipped by their length.
namespace EcCodec {

constexpr int HeaderSize = 8;

// The whole packet. flags may add Ec::Flag::Utf8Numbers and Ec::Flag::Zlib to Ec::Flag::Base.
QByteArray Encode(const EcPacket &packet, quint32 flags = Ec::Flag::Base);

// Whether a header with these values may be followed by its body.
EcProblem CheckHeader(quint32 flags, quint32 length, const EcLimits &limits = {});
// The body that followed a header with these flags.
EcProblem DecodeBody(quint32 flags, QByteArrayView body, EcPacket &out, const EcLimits &limits = {});

// German, for the activity log.
QString ProblemText(EcProblem problem);

} // namespace EcCodec

// Cuts a byte stream into packets, checking each header as soon as it is complete.
class EcReader {
public:
    explicit EcReader(const EcLimits &limits = {}) : m_limits(limits) {}

    enum class Result { NeedMore, Packet, Failed };

    void append(QByteArrayView bytes) { m_buffer.append(bytes); }
    // The next whole packet, if there is one. After Failed, problem() says why and the stream is
    // not to be read further.
    Result next(EcPacket &out);
    EcProblem problem() const { return m_problem; }
    // Bytes held that no packet has taken yet.
    qsizetype pending() const { return m_buffer.size() - m_read; }
    void clear();

private:
    EcLimits m_limits;
    QByteArray m_buffer;
    qsizetype m_read = 0;
    EcProblem m_problem = EcProblem::None;
};
