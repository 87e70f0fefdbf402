// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clsFileGap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <limits>

// Why a metadata file could not be read. The parser finds the ones about the bytes; the ones
// about the file itself come from reading it.
enum class MetProblem {
    None,
    Missing,        // no file of that name
    NoPermission,   // there, but we may not read it
    ReadError,      // there, but reading it failed (detail: errno)
    TooLarge,       // far larger than any metadata file
    UnknownVersion, // detail: the version byte
    CutShort,       // ends before its declared contents
    DamagedTag,     // a tag that cannot be sized or named
    ValueTooLarge,  // a used value does not fit the record
    NoSize,         // size 0 or no size tag
};

// What one metadata file says, as far as the parser got. Sizes, counts and offsets are 64-bit:
// files of 4 GB and more are written in the large-file form (version 0xE2) with 64-bit tags.
struct MetValues {
    quint8 Version = 0;
    QString PartDate;
    QString id;
    qint32 NumberPartialHashes = 0;
    qint32 NumberMetaTags = 0;
    QStringList PartialHashes;
    QString FileName;
    QString FileType;
    QString FileFormat;
    QString TempFileName;
    bool HasTempFileTag = false; // tag 0x12 was met
    qint64 Size = 0;
    qint64 Downloaded = 0; // tag 0x08; 0 without one
    QString Priority;
    QString Status;
    QList<clsFileGap> Gaps;
    // The smallest gap start; 2147483647 when no gap start was read.
    qint64 SmallestGapStart = std::numeric_limits<qint32>::max();
    qint64 MissingTotal = 0;
};

// eDonkey's metadata format (*.part.met), bytes to values; no file is touched. The versions 0xE0
// and 0xE2 (large files) are read, any other fails. Partial hashes are taken only when hashes is
// true, gap tags only when gaps is true.
namespace MetParser {

struct Result {
    MetProblem problem = MetProblem::None;
    int detail = 0; // the version byte for UnknownVersion
    bool ok() const { return problem == MetProblem::None; }
};

// Fills values from the bytes, in file order. On a failure it stops at once: what was read before
// it stays in values, the rest keeps what values held. Size 0 is no failure here (the record
// decides that when it derives its values).
Result Parse(QByteArrayView bytes, bool hashes, bool gaps, MetValues &values);

// The decoders.
// Text value of a tag: UTF-8 when the bytes are valid UTF-8 with at least one multi-byte
// sequence (a byte-order mark dropped), else Windows-1252. NUL bytes are dropped either way.
QString TextOf(QByteArrayView bytes);
// Each byte as two upper-case hexadecimal digits.
QString HexOf(QByteArrayView bytes);
// The priority and status texts of a value, from its first byte: priorities 0 "Niedrig",
// 1 "Normal", 2 "Hoch", 3 "Sehr hoch", 4 "Sehr niedrig", 5 "Auto"; status 0 "Looking...",
// 1 "Paused"; other values "Unknown Priority N" / "Unknown Status N".
QString PriorityOf(QByteArrayView value);
QString StatusOf(QByteArrayView value);

} // namespace MetParser
