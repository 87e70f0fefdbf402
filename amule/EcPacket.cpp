// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcPacket.h"

namespace {

// Builds EC tags and reads their values back. The factories store integers as big-endian bytes and
// text as UTF-8 with a closing NUL; toNumber and toText reverse that after checking the type.
// widthOf ties the integer types to their byte counts for both directions and gives 0 for other
// types, and child and tag share one linear search by name.
int widthOf(Ec::Type type)
{
    switch (type) {
    case Ec::Type::UInt8:
        return 1;
    case Ec::Type::UInt16:
        return 2;
    case Ec::Type::UInt32:
        return 4;
    case Ec::Type::UInt64:
        return 8;
    default:
        return 0;
    }
}

// The pointer leads into the list itself, so it holds only while that list is unchanged.
const EcTag *findIn(const QList<EcTag> &tags, quint16 name)
{
    for (const EcTag &t : tags)
        if (t.name == name)
            return &t;
    return nullptr;
}

} // namespace

EcTag EcTag::number(quint16 name, quint64 value)
{
    Ec::Type type = Ec::Type::UInt64;
    if (value <= 0xFF)
        type = Ec::Type::UInt8;
    else if (value <= 0xFFFF)
        type = Ec::Type::UInt16;
    else if (value <= 0xFFFFFFFFu)
        type = Ec::Type::UInt32;
    return number(name, value, type);
}

EcTag EcTag::number(quint16 name, quint64 value, Ec::Type type)
{
    EcTag t;
    t.name = name;
    t.type = type;
    const int width = widthOf(type);
    t.data.resize(width);
    // Fills from the last byte backwards: 0x0102 as UInt16 gives 01 02. Bits above the width are
    // dropped, and a non-integer type leaves data empty.
    for (int i = width - 1; i >= 0; --i) {
        t.data[i] = char(value & 0xFF);
        value >>= 8;
    }
    return t;
}

EcTag EcTag::text(quint16 name, const QString &value)
{
    EcTag t;
    t.name = name;
    t.type = Ec::Type::String;
    t.data = value.toUtf8();
    t.data.append('\0');
    return t;
}

EcTag EcTag::hash(quint16 name, const QByteArray &sixteenBytes)
{
    EcTag t;
    t.name = name;
    t.type = Ec::Type::Hash16;
    t.data = sixteenBytes;
    return t;
}

EcTag EcTag::empty(quint16 name)
{
    EcTag t;
    t.name = name;
    t.type = Ec::Type::Custom;
    return t;
}

std::optional<quint64> EcTag::toNumber() const
{
    const int width = widthOf(type);
    // The size must match exactly, so a shortened field is not read as a smaller number.
    if (width == 0 || data.size() != width)
        return std::nullopt;
    quint64 value = 0;
    for (char c : data)
        value = (value << 8) | quint8(c);
    return value;
}

QString EcTag::toText() const
{
    if (type != Ec::Type::String)
        return QString();
    const qsizetype end = data.indexOf('\0');
    return QString::fromUtf8(data.constData(), end < 0 ? data.size() : end);
}

const EcTag *EcTag::child(quint16 childName) const
{
    return findIn(children, childName);
}

const EcTag *EcPacket::tag(quint16 name) const
{
    return findIn(tags, name);
}
