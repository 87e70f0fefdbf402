// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcCodec.h"

#include <zlib.h>

namespace {

// Turns EC packets into bytes and back. Encode runs a Writer over the tag tree, compresses the
// body if asked and puts the fixed 8-byte header before it. On the way in, EcReader::next waits
// for a header, has it checked, waits for the body and passes it to DecodeBody, which inflates it
// if needed and walks it with a Reader. Writer and Reader must agree on field order, widths and
// the length rule. A failed EcReader stays failed until clear().
constexpr quint32 KnownFlags = Ec::Flag::Base | Ec::Flag::Zlib | Ec::Flag::Utf8Numbers;
// Header bytes a tag's length counts for each child: name, type, length, and the child count of a
// child that has children itself.
constexpr quint32 ChildHeader = 2 + 1 + 4;
constexpr quint32 ChildCount = 2;

// The tag's own child count is left out here and added by its parent, so a tag with one data byte
// and one childless child of four data bytes has length 1 + 4 + 7 = 12. If that child had
// children, two more bytes would count for it.
quint32 tagLength(const EcTag &tag)
{
    quint64 length = quint64(tag.data.size());
    for (const EcTag &c : tag.children)
        length += tagLength(c) + ChildHeader + (c.children.isEmpty() ? 0 : ChildCount);
    return quint32(length);
}

class Writer {
public:
    explicit Writer(bool utf8) : m_utf8(utf8) {}

    void number(quint32 value, int width)
    {
        if (!m_utf8) {
            for (int i = width - 1; i >= 0; --i)
                m_out.append(char((value >> (8 * i)) & 0xFF));
            return;
        }
        // The UTF-8 form of the value, up to six bytes for 31 bits.
        if (value < 0x80) {
            m_out.append(char(value));
            return;
        }
        // extra is the number of bytes after the lead. 0x102 needs one: the lead is 0xC0 | 4 =
        // 0xC4 and the next byte 0x80 | 2 = 0x82.
        int extra = value < 0x800       ? 1
                    : value < 0x10000   ? 2
                    : value < 0x200000  ? 3
                    : value < 0x4000000 ? 4
                                        : 5;
        static constexpr quint8 Lead[] = {0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        m_out.append(char(Lead[extra] | (value >> (6 * extra))));
        for (int i = extra - 1; i >= 0; --i)
            m_out.append(char(0x80 | ((value >> (6 * i)) & 0x3F)));
    }

    void tag(const EcTag &t)
    {
        number((quint32(t.name) << 1) | (t.children.isEmpty() ? 0 : 1), 2);
        number(quint8(t.type), 1);
        number(tagLength(t), 4);
        if (!t.children.isEmpty()) {
            number(quint32(t.children.size()), 2);
            for (const EcTag &c : t.children)
                tag(c);
        }
        m_out.append(t.data);
    }

    QByteArray &bytes() { return m_out; }

private:
    bool m_utf8;
    QByteArray m_out;
};

class Reader {
public:
    Reader(QByteArrayView bytes, bool utf8, const EcLimits &limits)
        : m_in(bytes), m_utf8(utf8), m_limits(limits)
    {
    }

    EcProblem problem = EcProblem::None;

    // Keeps the first problem and returns false, so callers can write "return failed(...)" and an
    // outer level cannot overwrite the cause found deeper down.
    bool failed(EcProblem p)
    {
        if (problem == EcProblem::None)
            problem = p;
        return false;
    }

    bool number(int width, quint32 &value)
    {
        if (!m_utf8) {
            if (m_in.size() - m_pos < width)
                return failed(EcProblem::CutShort);
            value = 0;
            for (int i = 0; i < width; ++i)
                value = (value << 8) | quint8(m_in[m_pos++]);
            return true;
        }
        if (m_pos >= m_in.size())
            return failed(EcProblem::CutShort);
        const quint8 lead = quint8(m_in[m_pos]);
        int extra = 0;
        quint32 v = 0;
        // The lead byte tells how many bytes follow, and the mask keeps its value bits: 0xC4 gives
        // extra 1 and 0xC4 & 0x1F = 4. A continuation byte (0x80 to 0xBF) or 0xFE and 0xFF cannot
        // start a number.
        if (lead < 0x80) {
            v = lead;
        } else if (lead >= 0xC0 && lead < 0xFE) {
            extra = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
            v = lead & (0x3F >> extra);
        } else {
            return failed(EcProblem::BadNumber);
        }
        if (m_in.size() - m_pos - 1 < extra)
            return failed(EcProblem::CutShort);
        for (int i = 1; i <= extra; ++i) {
            const quint8 c = quint8(m_in[m_pos + i]);
            if ((c & 0xC0) != 0x80)
                return failed(EcProblem::BadNumber);
            v = (v << 6) | (c & 0x3F);
        }
        // The shortest form only, and a value that fits its field.
        static constexpr quint32 Smallest[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
        // 0xC0 0x80 decodes to 0, which is below Smallest[1], so it is refused.
        if (v < Smallest[extra])
            return failed(EcProblem::BadNumber);
        // The width test comes first because shifting a 32-bit value by 32 is undefined. 0x100 in
        // a one-byte field leaves 1 after the shift and is refused.
        if (width < 4 && v >> (8 * width))
            return failed(EcProblem::BadNumber);
        m_pos += 1 + extra;
        value = v;
        return true;
    }

    // One tag; length is the length it declared.
    bool tag(EcTag &out, quint32 &length, int depth)
    {
        // Top-level tags have depth 1, so a maxDepth of 16 allows 15 levels below them. This
        // bounds the recursion.
        if (depth > m_limits.maxDepth)
            return failed(EcProblem::TooDeep);
        if (++m_tags > m_limits.maxTags)
            return failed(EcProblem::TooManyTags);
        quint32 name = 0, type = 0;
        if (!number(2, name) || !number(1, type) || !number(4, length))
            return false;
        out.name = quint16(name >> 1);
        out.type = Ec::Type(type);
        // 64 bits, since up to 65535 children may each declare nearly 2^32 and the sum must not
        // wrap past the BadLength check.
        quint64 childrenLength = 0;
        if (name & 1) {
            quint32 count = 0;
            if (!number(2, count))
                return false;
            // Every tag takes three bytes at least: no count can ask for more than what is left.
            out.children.reserve(qMin<qsizetype>(count, (m_in.size() - m_pos) / 3 + 1));
            for (quint32 i = 0; i < count; ++i) {
                EcTag child;
                quint32 childLength = 0;
                if (!tag(child, childLength, depth + 1))
                    return false;
                // The same sum as in tagLength, made from declared lengths and not from bytes
                // consumed, which can differ with UTF-8 numbers.
                childrenLength +=
                    quint64(childLength) + ChildHeader + (child.children.isEmpty() ? 0 : ChildCount);
                out.children.append(std::move(child));
            }
        }
        if (childrenLength > length)
            return failed(EcProblem::BadLength);
        const quint64 dataLength = length - childrenLength;
        if (dataLength > quint64(m_in.size() - m_pos))
            return failed(EcProblem::CutShort);
        // A deep copy, so the tags stay valid after the buffer behind m_in is gone.
        out.data = m_in.sliced(m_pos, qsizetype(dataLength)).toByteArray();
        m_pos += qsizetype(dataLength);
        return true;
    }

    bool packet(EcPacket &out)
    {
        quint32 op = 0, count = 0;
        if (!number(1, op) || !number(2, count))
            return false;
        out.op = Ec::Op(op);
        // Empties a packet the caller reuses. If a later tag fails, out keeps the opcode and the
        // tags read so far, so it is a whole packet only when this returns true.
        out.tags.clear();
        out.tags.reserve(qMin<qsizetype>(count, (m_in.size() - m_pos) / 3 + 1));
        for (quint32 i = 0; i < count; ++i) {
            EcTag t;
            quint32 length = 0;
            if (!tag(t, length, 1))
                return false;
            out.tags.append(std::move(t));
        }
        if (m_pos != m_in.size())
            return failed(EcProblem::TrailingBytes);
        return true;
    }

private:
    QByteArrayView m_in;
    qsizetype m_pos = 0;
    bool m_utf8;
    const EcLimits &m_limits;
    qsizetype m_tags = 0;
};

// The zlib stream to its end, into at most limit bytes.
EcProblem inflateBody(QByteArrayView in, qsizetype limit, QByteArray &out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return EcProblem::BadCompression;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = uInt(in.size());
    out.clear();
    int result = Z_OK;
    EcProblem problem = EcProblem::None;
    while (result == Z_OK) {
        const qsizetype have = out.size();
        if (have >= limit) {
            problem = EcProblem::TooLarge;
            break;
        }
        // The buffer doubles: 16384 bytes, 16384 more, then 32768, with the last chunk cut to what
        // the limit still allows. Memory stays bounded however far the input expands.
        const qsizetype chunk = qMin<qsizetype>(qMax<qsizetype>(have, 16384), limit - have);
        out.resize(have + chunk);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + have);
        z.avail_out = uInt(chunk);
        result = inflate(&z, Z_NO_FLUSH);
        out.resize(have + chunk - qsizetype(z.avail_out));
        if (result == Z_BUF_ERROR && z.avail_out != 0)
            break; // no progress possible: the input ended before the stream did
        if (result == Z_BUF_ERROR)
            result = Z_OK;
    }
    // A stream cut short ends with Z_BUF_ERROR, and bytes after the end of the stream leave
    // avail_in above zero; both count as bad compression.
    if (problem == EcProblem::None && (result != Z_STREAM_END || z.avail_in != 0))
        problem = EcProblem::BadCompression;
    inflateEnd(&z);
    return problem;
}

} // namespace

QByteArray EcCodec::Encode(const EcPacket &packet, quint32 flags)
{
    Writer w((flags & Ec::Flag::Utf8Numbers) != 0);
    w.number(quint8(packet.op), 1);
    w.number(quint32(packet.tags.size()), 2);
    for (const EcTag &t : packet.tags)
        w.tag(t);
    QByteArray body = std::move(w.bytes());
    if (flags & Ec::Flag::Zlib) {
        uLongf size = compressBound(uLong(body.size()));
        QByteArray packed(qsizetype(size), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
                  reinterpret_cast<const Bytef *>(body.constData()), uLong(body.size()), Z_BEST_COMPRESSION);
        packed.resize(qsizetype(size));
        body = std::move(packed);
    }
    QByteArray out;
    out.reserve(HeaderSize + body.size());
    const quint32 length = quint32(body.size());
    // The header keeps its fixed big-endian form even with UTF-8 numbers, since a reader needs the
    // flags to know the form. A length of 300 becomes 00 00 01 2C.
    for (quint32 v : {flags, length})
        for (int i = 3; i >= 0; --i)
            out.append(char((v >> (8 * i)) & 0xFF));
    out.append(body);
    return out;
}

EcProblem EcCodec::CheckHeader(quint32 flags, quint32 length, const EcLimits &limits)
{
    // The mask tests two bits at once: 0x23 passes, 0x60 fails for Never, 0x03 for the missing
    // Base, and 0x24 for the unknown bit 0x04.
    if ((flags & (Ec::Flag::Base | Ec::Flag::Never)) != Ec::Flag::Base || (flags & ~KnownFlags))
        return EcProblem::BadFlags;
    if (length > limits.maxWireBody)
        return EcProblem::TooLarge;
    return EcProblem::None;
}

EcProblem EcCodec::DecodeBody(quint32 flags, QByteArrayView body, EcPacket &out, const EcLimits &limits)
{
    // The clamp keeps a size above 32 bits from wrapping to a small length that would pass.
    if (const EcProblem p = CheckHeader(flags, quint32(qMin<qsizetype>(body.size(), 0xFFFFFFFF)), limits);
        p != EcProblem::None)
        return p;
    // Declared outside the branch because body becomes a view into it, and the Reader works on
    // that view until the end.
    QByteArray inflated;
    if (flags & Ec::Flag::Zlib) {
        if (const EcProblem p = inflateBody(body, limits.maxBody, inflated); p != EcProblem::None)
            return p;
        body = inflated;
    } else if (body.size() > limits.maxBody) {
        return EcProblem::TooLarge;
    }
    Reader r(body, (flags & Ec::Flag::Utf8Numbers) != 0, limits);
    // Each false from the Reader has gone through failed() and set a problem, so CutShort is only
    // a fallback.
    if (!r.packet(out))
        return r.problem == EcProblem::None ? EcProblem::CutShort : r.problem;
    return EcProblem::None;
}

QString EcCodec::ProblemText(EcProblem problem)
{
    switch (problem) {
    case EcProblem::None:
        return QString();
    case EcProblem::BadFlags:
        return QStringLiteral("unbekannte Paketkennung");
    case EcProblem::TooLarge:
        return QStringLiteral("Antwort zu groß");
    case EcProblem::BadCompression:
        return QStringLiteral("beschädigte komprimierte Antwort");
    case EcProblem::CutShort:
        return QStringLiteral("unvollständige Antwort");
    case EcProblem::BadNumber:
        return QStringLiteral("ungültige Zahl in der Antwort");
    case EcProblem::TooDeep:
        return QStringLiteral("zu tief verschachtelte Antwort");
    case EcProblem::TooManyTags:
        return QStringLiteral("zu viele Einträge in der Antwort");
    case EcProblem::BadLength:
        return QStringLiteral("ungültige Längenangabe in der Antwort");
    case EcProblem::TrailingBytes:
        return QStringLiteral("überzählige Bytes in der Antwort");
    }
    return QString();
}

EcReader::Result EcReader::next(EcPacket &out)
{
    if (m_problem != EcProblem::None)
        return Result::Failed;
    const qsizetype have = m_buffer.size() - m_read;
    if (have < EcCodec::HeaderSize)
        return Result::NeedMore;
    auto word = [&](qsizetype at) {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | quint8(m_buffer[m_read + at + i]);
        return v;
    };
    const quint32 flags = word(0);
    const quint32 length = word(4);
    // Judged before the body arrives, so an oversized announcement fails at once and not after it
    // has been buffered.
    m_problem = EcCodec::CheckHeader(flags, length, m_limits);
    if (m_problem != EcProblem::None)
        return Result::Failed;
    if (have - EcCodec::HeaderSize < qsizetype(length))
        return Result::NeedMore;
    m_problem = EcCodec::DecodeBody(
        flags, QByteArrayView(m_buffer).sliced(m_read + EcCodec::HeaderSize, qsizetype(length)), out,
        m_limits);
    if (m_problem != EcProblem::None)
        return Result::Failed;
    // Only a decoded packet moves m_read. More whole packets may follow in the buffer, so next()
    // has to be called again until it returns NeedMore.
    m_read += EcCodec::HeaderSize + qsizetype(length);
    // Drop what was read once it is the larger part of the buffer.
    if (m_read > m_buffer.size() / 2) {
        m_buffer.remove(0, m_read);
        m_read = 0;
    }
    return Result::Packet;
}

void EcReader::clear()
{
    m_buffer.clear();
    m_read = 0;
    m_problem = EcProblem::None;
}
