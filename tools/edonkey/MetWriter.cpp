// SPDX-License-Identifier: GPL-3.0-or-later
#include "MetWriter.h"

#include <QFile>

// Builds a download's metadata file in memory, numbers in little-endian order, and can write it to
// disk whole, cut short or in pieces. Setters return the object for chaining; tag setters turn
// their value into finished bytes at once and append them to m_tags, so tags keep the order of the
// calls and a repeated call adds a second tag instead of replacing the first. bytes() then joins
// header, hashes and tags.
MetWriter::MetWriter() : m_fileHash(16, '\0')
{
    // Unless fileHash() is called, the hash reads A0, A1 and so on up to AF.
    for (int i = 0; i < 16; ++i)
        m_fileHash[i] = char(0xA0 + i);
}

QByteArray MetWriter::le16(quint16 v)
{
    // Built by shifting, so the result does not depend on the machine's byte order: 0x1234 gives
    // 34 12.
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}

QByteArray MetWriter::le32(quint32 v)
{
    QByteArray b(4, '\0');
    // Lowest byte first: 9,728,000 is 0x00947000 and gives 00 70 94 00.
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

MetWriter &MetWriter::version(quint8 v)
{
    m_version = v;
    return *this;
}
MetWriter &MetWriter::date(quint32 d)
{
    m_date = d;
    return *this;
}

MetWriter &MetWriter::fileHash(const QByteArray &sixteenBytes)
{
    // The hash has no length field in the file, so it must be exactly 16 bytes: longer input is
    // cut, shorter input filled up with zeros.
    m_fileHash = sixteenBytes.left(16).leftJustified(16, '\0');
    return *this;
}

MetWriter &MetWriter::partialHashes(int n)
{
    for (int i = 0; i < n; ++i) {
        QByteArray h(16, '\0');
        // Counts on from the hashes already there: the first is 00 to 0F, the second 10 to 1F.
        // Values wrap at 256, so the 17th equals the first.
        for (int j = 0; j < 16; ++j)
            h[j] = char((m_hashes.size() * 16 + j) & 0xFF);
        m_hashes.append(h);
    }
    return *this;
}

MetWriter &MetWriter::partialHash(const QByteArray &sixteenBytes)
{
    m_hashes.append(sixteenBytes.left(16).leftJustified(16, '\0'));
    return *this;
}

QByteArray MetWriter::le64(quint64 v)
{
    // The low half comes first: 4,294,967,296 gives 00 00 00 00 01 00 00 00.
    return le32(quint32(v)) + le32(quint32(v >> 32));
}

MetWriter &MetWriter::rawTag(quint8 type, const QByteArray &name, const QByteArray &valueBytes)
{
    // Layout is the type byte, a 16-bit name length, the name, then the value as given. A value
    // that needs its own length must bring it along, as textTag() does.
    m_tags.append(QByteArray(1, char(type)) + le16(quint16(name.size())) + name + valueBytes);
    return *this;
}

MetWriter &MetWriter::rawBytes(const QByteArray &tagBytes)
{
    // Counts as one tag in the header, however many the bytes hold.
    m_tags.append(tagBytes);
    return *this;
}

MetWriter &MetWriter::compactTag(quint8 type, quint8 name, const QByteArray &valueBytes)
{
    // The high bit of the type marks a one-byte name with no length before it: type 0x02 is
    // written as 0x82.
    m_tags.append(QByteArray(1, char(type | 0x80)) + QByteArray(1, char(name)) + valueBytes);
    return *this;
}

MetWriter &MetWriter::textTag(const QByteArray &name, const QByteArray &bytes)
{
    // The length counts bytes, not characters: "Größe" in UTF-8 has length 7.
    return rawTag(Text, name, le16(quint16(bytes.size())) + bytes);
}

MetWriter &MetWriter::intTag(const QByteArray &name, quint32 value)
{
    return rawTag(UInt32, name, le32(value));
}

MetWriter &MetWriter::textTag(quint8 name, const QByteArray &bytes)
{
    // Still the long form, with a name length of 1, unlike compactTag().
    return textTag(QByteArray(1, char(name)), bytes);
}

MetWriter &MetWriter::intTag(quint8 name, quint32 value)
{
    return intTag(QByteArray(1, char(name)), value);
}

MetWriter &MetWriter::int64Tag(const QByteArray &name, quint64 value)
{
    return rawTag(UInt64, name, le64(value));
}

MetWriter &MetWriter::size64(quint64 bytes)
{
    // Same tag name as size() but a 64-bit value; calling both writes two tags.
    return int64Tag(QByteArray(1, char(NameSize)), bytes);
}

MetWriter &MetWriter::downloaded64(quint64 bytes)
{
    return int64Tag(QByteArray(1, char(NameTransferred)), bytes);
}

MetWriter &MetWriter::gap64(int number, quint64 start, quint64 end)
{
    // The gap number follows the marker byte as decimal text, so gap 12 has a name of three bytes.
    // The same number ties start and end together.
    int64Tag(QByteArray(1, char(0x09)) + QByteArray::number(number), start);
    return int64Tag(QByteArray(1, char(0x0A)) + QByteArray::number(number), end);
}

MetWriter &MetWriter::fileName(const QString &name)
{
    // Always UTF-8. For a name in another encoding, pass the encoded bytes to textTag(), as
    // DownloadSimulator::MetBytes() does.
    return textTag(NameFileName, name.toUtf8());
}
MetWriter &MetWriter::fileType(const QString &type)
{
    return textTag(NameFileType, type.toUtf8());
}
MetWriter &MetWriter::fileFormat(const QString &format)
{
    return textTag(NameFileFormat, format.toUtf8());
}
MetWriter &MetWriter::tempFileName(const QString &name)
{
    return textTag(NameTempFile, name.toUtf8());
}
MetWriter &MetWriter::size(quint32 bytes)
{
    return intTag(NameSize, bytes);
}
MetWriter &MetWriter::downloaded(quint32 bytes)
{
    return intTag(NameTransferred, bytes);
}
MetWriter &MetWriter::priority(quint8 b)
{
    // The byte is widened to a 32-bit value, as intTag() writes no smaller one.
    return intTag(NamePriority, b);
}
MetWriter &MetWriter::status(quint8 b)
{
    return intTag(NameStatus, b);
}

MetWriter &MetWriter::gapStart(int number, quint32 offset)
{
    return intTag(QByteArray(1, char(0x09)) + QByteArray::number(number), offset);
}

MetWriter &MetWriter::gapEnd(int number, quint32 offset)
{
    return intTag(QByteArray(1, char(0x0A)) + QByteArray::number(number), offset);
}

MetWriter &MetWriter::gap(int number, quint32 start, quint32 end)
{
    // MetBytes() passes the file size as end, so end is the offset just past the last missing
    // byte.
    return gapStart(number, start).gapEnd(number, end);
}

MetWriter &MetWriter::fillerTags(int n)
{
    // Alternates text and number tags: "comment0" with "filler value 0", then "counter1" with
    // 1000. Numbering starts at 0 on each call, so a second call repeats the names.
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0)
            textTag(QByteArray("comment") + QByteArray::number(i),
                    QByteArray("filler value ") + QByteArray::number(i));
        else
            intTag(QByteArray("counter") + QByteArray::number(i), quint32(i) * 1000u);
    }
    return *this;
}

MetWriter &MetWriter::declaredTagCount(quint32 m)
{
    // Changes only the count in the header; bytes() still writes each tag that was added.
    m_declaredTags = m;
    return *this;
}
MetWriter &MetWriter::declaredHashCount(quint16 n)
{
    m_declaredHashes = n;
    return *this;
}

QByteArray MetWriter::bytes() const
{
    QByteArray out;
    out.append(char(m_version));
    out.append(le32(m_date));
    out.append(m_fileHash);
    // A declared count wins over the real one: with 5 declared and 2 added, the file says 5 and
    // holds 2. A negative value means none was declared.
    out.append(le16(quint16(m_declaredHashes >= 0 ? m_declaredHashes : m_hashes.size())));
    for (const QByteArray &h : m_hashes)
        out.append(h);
    out.append(le32(m_declaredTags >= 0 ? quint32(m_declaredTags) : quint32(m_tags.size())));
    for (const QByteArray &t : m_tags)
        out.append(t);
    return out;
}

bool MetWriter::writeTo(const QString &path, qint64 truncateAt) const
{
    QByteArray data = bytes();
    // 0 leaves an empty file, a negative value writes everything, and a value past the end cuts
    // nothing.
    if (truncateAt >= 0)
        data.truncate(truncateAt);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size();
}

bool MetWriter::saveInPieces(const QString &path, int pieceSize,
                             const std::function<void()> &betweenPieces) const
{
    // Taken once before the first piece, so tags added from betweenPieces do not change this save.
    const QByteArray data = bytes();
    QFile::remove(path);
    QFile file(path);
    // A piece size below 1 would keep the loop from moving forward.
    if (pieceSize < 1 || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    for (qsizetype at = 0; at < data.size(); at += pieceSize) {
        const QByteArray piece = data.mid(at, pieceSize);
        if (file.write(piece) != piece.size())
            return false;
        // Called after the last piece too, with the file still open: 10 bytes in pieces of 4 make
        // three calls. Unbuffered writing lets the callback read what has been written so far.
        if (betweenPieces)
            betweenPieces();
    }
    return true;
}
