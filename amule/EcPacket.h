// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcCodes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One tag of an EC packet: a name, a type, its data and the tags inside it.
struct EcTag {
    quint16 name = 0;
    Ec::Type type = Ec::Type::Custom;
    QByteArray data;
    QList<EcTag> children;

    // An integer in the smallest width that holds it, as aMule writes them.
    static EcTag number(quint16 name, quint64 value);
    // A number of exactly the type's width (UInt8..UInt64).
    static EcTag number(quint16 name, quint64 value, Ec::Type type);
    // UTF-8 text with its closing NUL.
    static EcTag text(quint16 name, const QString &value);
    static EcTag hash(quint16 name, const QByteArray &sixteenBytes);
    static EcTag empty(quint16 name);

    // The value of an integer tag of any width; nothing for another type or a data size that
    // does not fit the type.
    std::optional<quint64> toNumber() const;
    // The text of a string tag (up to its first NUL); a null string for another type.
    QString toText() const;
    // The first child of that name, or nullptr.
    const EcTag *child(quint16 childName) const;
};

// A packet: an opcode and its tags.
struct EcPacket {
    Ec::Op op = Ec::Op::Noop;
    QList<EcTag> tags;

    const EcTag *tag(quint16 name) const;
};
