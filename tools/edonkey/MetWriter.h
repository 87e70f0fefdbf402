// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// Writes eDonkey's metadata files (*.met) for downloads: header, partial hashes and a tag list.
// A builder: set what a download has, add whatever unusual tags a case needs, then take the bytes
// or write them to a file (whole or cut short).
class MetWriter {
public:
    // Tag types of the format.
    enum TagType : quint8 {
        Hash = 0x01,
        Text = 0x02,
        UInt32 = 0x03,
        Float = 0x04,
        Bool = 0x05,
        BoolArray = 0x06,
        Blob = 0x07,
        UInt16 = 0x08,
        UInt8 = 0x09,
        Bsob = 0x0A,
        UInt64 = 0x0B,
    };
    // One-byte tag names the reader knows.
    enum TagName : quint8 {
        NameFileName = 0x01,
        NameSize = 0x02,
        NameFileType = 0x03,
        NameFileFormat = 0x04,
        NameTransferred = 0x08,
        NameTempFile = 0x12,
        NamePriority = 0x13,
        NameStatus = 0x14,
    };

    MetWriter();

    MetWriter &version(quint8 v);
    MetWriter &date(quint32 d);
    MetWriter &fileHash(const QByteArray &sixteenBytes);
    // Appends n partial hashes (distinct, recognisable bytes).
    MetWriter &partialHashes(int n);
    MetWriter &partialHash(const QByteArray &sixteenBytes);

    // The usual tags. Texts are written as UTF-8; use textTag with raw bytes for other encodings.
    MetWriter &fileName(const QString &name);
    MetWriter &fileType(const QString &type);
    MetWriter &fileFormat(const QString &format);
    MetWriter &tempFileName(const QString &name);
    MetWriter &size(quint32 bytes);
    MetWriter &downloaded(quint32 bytes);
    MetWriter &priority(quint8 b);
    MetWriter &status(quint8 b);
    // Gap tags: names 0x09/0x0A followed by the number in decimal digits.
    MetWriter &gapStart(int number, quint32 offset);
    MetWriter &gapEnd(int number, quint32 offset);
    // A complete gap [start, end).
    MetWriter &gap(int number, quint32 start, quint32 end);
    // The same as 64-bit tags (type 0x0B), as the large-file form (version 0xE2) has them.
    MetWriter &size64(quint64 bytes);
    MetWriter &downloaded64(quint64 bytes);
    MetWriter &gap64(int number, quint64 start, quint64 end);

    // Raw tags: a one-byte name or a name of any length.
    MetWriter &textTag(quint8 name, const QByteArray &bytes);
    MetWriter &intTag(quint8 name, quint32 value);
    MetWriter &intTag(const QByteArray &name, quint32 value);
    MetWriter &int64Tag(const QByteArray &name, quint64 value);
    MetWriter &textTag(const QByteArray &name, const QByteArray &bytes);
    // Any type with its value bytes exactly as they follow the name (length fields included).
    MetWriter &rawTag(quint8 type, const QByteArray &name, const QByteArray &valueBytes);
    // A tag given whole, as it stands in the file (for malformed or exotic tags).
    MetWriter &rawBytes(const QByteArray &tagBytes);
    // Compact form: type | 0x80, one name byte without length field, then valueBytes.
    MetWriter &compactTag(quint8 type, quint8 name, const QByteArray &valueBytes);
    // n tags the reader does not use (a mix of text and integer tags with long names).
    MetWriter &fillerTags(int n);

    // Declares a tag count different from the number of tags added.
    MetWriter &declaredTagCount(quint32 m);
    // Declares a partial-hash count different from the number added.
    MetWriter &declaredHashCount(quint16 n);

    int tagCount() const { return int(m_tags.size()); }
    QByteArray bytes() const;
    // Writes the file, replacing one that is there. truncateAt >= 0 writes only that many bytes.
    bool writeTo(const QString &path, qint64 truncateAt = -1) const;
    // Saves the file as aMule does: deletes it, then writes it again in many small writes
    // (pieceSize bytes each) and closes it. betweenPieces, when given, runs after every piece.
    bool saveInPieces(const QString &path, int pieceSize = 4,
                      const std::function<void()> &betweenPieces = {}) const;

    static QByteArray le16(quint16 v);
    static QByteArray le32(quint32 v);
    static QByteArray le64(quint64 v);

private:
    quint8 m_version = 0xE0;
    quint32 m_date = 0;
    QByteArray m_fileHash;
    QList<QByteArray> m_hashes;
    QList<QByteArray> m_tags;
    qint64 m_declaredTags = -1;
    qint32 m_declaredHashes = -1;
};
