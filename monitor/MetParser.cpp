// SPDX-License-Identifier: GPL-3.0-or-later
#include "MetParser.h"

#include "AnsiText.h"

#include <QStringDecoder>
#include <QtNumeric>

namespace {

constexpr quint8 PartFileVersion = 0xE0;
constexpr quint8 LargeFileVersion = 0xE2; // the same layout, with 64-bit sizes where they need it

// Checked access to the bytes of one metadata file. Every take fails, instead of inventing
// bytes, when the file ends before the declared contents: eDonkey rewrites these files while we
// read them, so cut-short files are routine.
class Bytes {
public:
    explicit Bytes(QByteArrayView data) : m_data(data) {}

    bool skip(qint64 n)
    {
        if (n < 0 || n > remaining())
            return false;
        m_pos += n;
        return true;
    }
    bool take(qint64 n, QByteArrayView &out)
    {
        if (n < 0 || n > remaining())
            return false;
        out = m_data.sliced(m_pos, n);
        m_pos += n;
        return true;
    }
    bool u8(quint32 &v) { return fixed(1, v); }
    bool u16(quint32 &v) { return fixed(2, v); }
    bool u32(quint32 &v) { return fixed(4, v); }
    qint64 remaining() const { return m_data.size() - m_pos; }

private:
    bool fixed(int n, quint32 &v)
    {
        if (n > remaining())
            return false;
        v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | quint8(m_data[m_pos + i]);
        m_pos += n;
        return true;
    }

    QByteArrayView m_data;
    qint64 m_pos = 0;
};

using Result = MetParser::Result;

Result fail(MetProblem problem, int detail = 0)
{
    return Result{problem, detail};
}

// The little-endian bytes of an unsigned integer value (1, 2, 4 or 8 of them); false when it is
// 2^63 or more, which no byte count reaches and the record cannot hold.
bool integerValue(QByteArrayView bytes, qint64 &value)
{
    quint64 v = 0;
    for (qsizetype b = bytes.size() - 1; b >= 0; --b)
        v = (v << 8) | quint8(bytes[b]);
    if (v > quint64(std::numeric_limits<qint64>::max()))
        return false;
    value = qint64(v);
    return true;
}

// The integer types: 32-bit (3), 16-bit (8), 8-bit (9) and 64-bit (0x0B).
bool isIntegerType(quint32 type)
{
    return type == 3 || type == 8 || type == 9 || type == 0x0B;
}

bool isGapNumber(QByteArrayView digits, qint32 &number)
{
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

// A text tag with a one-byte name the reader uses.
void takeText(quint8 name, QByteArrayView value, MetValues &v)
{
    switch (name) {
    case 0x01:
        v.FileName = MetParser::TextOf(value);
        break;
    case 0x03:
        v.FileType = MetParser::TextOf(value);
        break;
    case 0x04:
        v.FileFormat = MetParser::TextOf(value);
        break;
    case 0x12:
        v.TempFileName = MetParser::TextOf(value);
        v.HasTempFileTag = true;
        break;
    default:
        break;
    }
}

class TagReader {
public:
    TagReader(Bytes &in, bool gaps, MetValues &v) : m_in(in), m_gaps(gaps), m_v(v) {}

    Result readAll()
    {
        for (qint32 t = 0; t < m_v.NumberMetaTags; ++t) {
            const Result r = readOne();
            if (!r.ok())
                return r;
        }
        return {};
    }

private:
    Result readOne()
    {
        quint32 type = 0;
        QByteArrayView name;
        if (!m_in.u8(type))
            return fail(MetProblem::CutShort);
        if (type & 0x80) {
            // Compact form: one name byte, no length field.
            type &= 0x7F;
            if (!m_in.take(1, name))
                return fail(MetProblem::CutShort);
        } else {
            quint32 k = 0;
            if (!m_in.u16(k))
                return fail(MetProblem::CutShort);
            if (k == 0)
                return fail(MetProblem::DamagedTag);
            if (!m_in.take(k, name))
                return fail(MetProblem::CutShort);
        }

        quint32 n = 0;
        QByteArrayView value;
        switch (type) {
        case 2: // text
            if (!m_in.u16(n) || !m_in.take(n, value))
                return fail(MetProblem::CutShort);
            if (name.size() == 1)
                takeText(quint8(name[0]), value, m_v);
            return {};
        case 3: // 32-bit integer
            n = 4;
            break;
        // Types the original client does not write here; sized so the next tag is found.
        case 1: // hash
            n = 16;
            break;
        case 4: // float
            n = 4;
            break;
        case 5: // bool
        case 9: // 8-bit integer
            n = 1;
            break;
        case 8: // 16-bit integer
            n = 2;
            break;
        case 0x0B: // 64-bit integer
            n = 8;
            break;
        case 6: // bool array: bit count, then the bits
            if (!m_in.u16(n))
                return fail(MetProblem::CutShort);
            n = (n + 7) / 8;
            break;
        case 7: // blob
            if (!m_in.u32(n))
                return fail(MetProblem::CutShort);
            break;
        case 0x0A: // short blob
            if (!m_in.u8(n))
                return fail(MetProblem::CutShort);
            break;
        default:
            if (type >= 0x11 && type <= 0x20) { // short string of fixed length
                n = type - 0x10;
                break;
            }
            return fail(MetProblem::DamagedTag); // cannot be sized: reading on would be guesswork
        }
        // aMule writes priority and status as 8-bit tags, and sizes, counts and gaps of large
        // files as 64-bit tags; short strings may carry the names.
        if (isIntegerType(type)) {
            if (!m_in.take(n, value))
                return fail(MetProblem::CutShort);
            return integer(name, value);
        }
        if (name.size() == 1 && type >= 0x11) {
            if (!m_in.take(n, value))
                return fail(MetProblem::CutShort);
            takeText(quint8(name[0]), value, m_v);
            return {};
        }
        if (!m_in.skip(n))
            return fail(MetProblem::CutShort);
        return {};
    }

    // An integer tag of any width.
    Result integer(QByteArrayView name, QByteArrayView value)
    {
        if (name.size() == 1) {
            bool ok = true;
            switch (quint8(name[0])) {
            case 0x02:
                ok = integerValue(value, m_v.Size);
                break;
            case 0x08:
                ok = integerValue(value, m_v.Downloaded);
                break;
            case 0x13: // only the first byte counts
                m_v.Priority = MetParser::PriorityOf(value.first(1));
                break;
            case 0x14:
                m_v.Status = MetParser::StatusOf(value.first(1));
                break;
            default:
                break;
            }
            return ok ? Result{} : fail(MetProblem::ValueTooLarge);
        }
        if (!m_gaps)
            return {};
        if (quint8(name[0]) == 0x09) {
            qint64 start = 0;
            qint32 number = 0;
            if (!integerValue(value, start))
                return fail(MetProblem::ValueTooLarge);
            if (!isGapNumber(name.sliced(1), number))
                return fail(MetProblem::DamagedTag);
            m_current = clsFileGap();
            m_current.setGapStart(start);
            m_current.setGapNumber(number);
            m_gapOpen = true;
            m_latestStart = start;
            m_v.SmallestGapStart = m_anyStart ? qMin(m_v.SmallestGapStart, start) : start;
            m_anyStart = true;
        } else if (quint8(name[0]) == 0x0A) {
            qint64 end = 0;
            if (!integerValue(value, end))
                return fail(MetProblem::ValueTooLarge);
            // An end with no start before it closes nothing.
            if (m_gapOpen) {
                // Both are below 2^63, so their difference fits; the total may not.
                const qint64 missing = end - m_latestStart;
                qint64 total = 0;
                if (qAddOverflow(m_v.MissingTotal, missing, &total))
                    return fail(MetProblem::ValueTooLarge);
                m_current.setGapEnd(end);
                m_current.setGapBytesMissing(missing);
                m_v.MissingTotal = total;
                m_v.Gaps.append(m_current);
                m_gapOpen = false;
            }
        }
        return {};
    }

    Bytes &m_in;
    const bool m_gaps;
    MetValues &m_v;
    qint64 m_latestStart = 0;
    bool m_gapOpen = false;
    bool m_anyStart = false; // the smallest start is the sentinel until one is read
    clsFileGap m_current;
};

} // namespace

MetParser::Result MetParser::Parse(QByteArrayView bytes, bool hashes, bool gaps, MetValues &v)
{
    Bytes in(bytes);
    quint32 n = 0;
    QByteArrayView field;

    if (!in.u8(n))
        return fail(MetProblem::CutShort);
    v.Version = quint8(n);
    if (n != PartFileVersion && n != LargeFileVersion)
        return fail(MetProblem::UnknownVersion, int(n));
    if (!in.take(4, field))
        return fail(MetProblem::CutShort);
    v.PartDate = HexOf(field);
    if (!in.take(16, field))
        return fail(MetProblem::CutShort);
    v.id = HexOf(field);
    if (!in.u16(n))
        return fail(MetProblem::CutShort);
    v.NumberPartialHashes = qint32(n);
    if (hashes) {
        for (quint32 i = 0; i < n; ++i) {
            if (!in.take(16, field))
                return fail(MetProblem::CutShort);
            v.PartialHashes.append(HexOf(field));
        }
    } else if (!in.skip(qint64(16) * n)) {
        return fail(MetProblem::CutShort);
    }
    if (!in.u32(n))
        return fail(MetProblem::CutShort);
    // No file holds that many tags: it would be longer than any file we read.
    if (n > quint32(std::numeric_limits<qint32>::max()))
        return fail(MetProblem::CutShort);
    v.NumberMetaTags = qint32(n);
    return TagReader(in, gaps, v).readAll();
}

QString MetParser::TextOf(QByteArrayView bytes)
{
    bool high = false;
    bool nul = false;
    for (char c : bytes) {
        high |= quint8(c) >= 0x80;
        nul |= c == '\0';
    }
    // Plain ASCII reads the same in both encodings; names usually are.
    if (!high && !nul)
        return QString::fromLatin1(bytes);

    QByteArray b = bytes.toByteArray();
    if (nul)
        b.removeIf([](char c) { return c == '\0'; });
    if (!high)
        return QString::fromLatin1(b);

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(b);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    return AnsiText::Decode(b);
}

QString MetParser::HexOf(QByteArrayView bytes)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    QString text(bytes.size() * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes) {
        const auto b = quint8(c);
        *out++ = QChar(Digits[b >> 4]);
        *out++ = QChar(Digits[b & 0x0F]);
    }
    return text;
}

QString MetParser::PriorityOf(QByteArrayView value)
{
    const int b = value.isEmpty() ? 0 : quint8(value[0]);
    switch (b) {
    case 0:
        return QStringLiteral("Niedrig");
    case 1:
        return QStringLiteral("Normal");
    case 2:
        return QStringLiteral("Hoch");
    // The values today's clients write besides (aMule's default is 5, "auto").
    case 3:
        return QStringLiteral("Sehr hoch");
    case 4:
        return QStringLiteral("Sehr niedrig");
    case 5:
        return QStringLiteral("Auto");
    default:
        return QStringLiteral("Unknown Priority ") + QString::number(b);
    }
}

QString MetParser::StatusOf(QByteArrayView value)
{
    const int b = value.isEmpty() ? 0 : quint8(value[0]);
    switch (b) {
    case 0:
        return QStringLiteral("Looking...");
    case 1:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Unknown Status ") + QString::number(b);
    }
}
