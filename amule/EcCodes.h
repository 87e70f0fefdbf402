// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// The numbers of aMule's External Connections (EC) protocol that this program speaks: protocol
// 0x0204, as aMule 2.3.x has it.
namespace Ec {

constexpr quint16 ProtocolVersion = 0x0204;

// The flags word of a packet's header. 0x20 is always set and 0x40 never; the others say how the
// body is written.
namespace Flag {
constexpr quint32 Base = 0x20;
constexpr quint32 Never = 0x40;
constexpr quint32 Zlib = 0x01;        // the body is one zlib stream
constexpr quint32 Utf8Numbers = 0x02; // opcode, counts, names, types and lengths as UTF-8 sequences
} // namespace Flag

enum class Op : quint8 {
    Noop = 0x01,
    AuthReq = 0x02,
    AuthFail = 0x03,
    AuthOk = 0x04,
    Failed = 0x05,
    GetDloadQueue = 0x0D,
    DloadQueue = 0x1F,
    SharedFiles = 0x22, // the answer to GetUpdate
    AuthSalt = 0x4F,
    AuthPasswd = 0x50,
    GetUpdate = 0x52,
};

// Tag names (16 bits; on the wire shifted left by one, the low bit telling of children).
namespace Tag {
constexpr quint16 String = 0x0000;
constexpr quint16 PasswdHash = 0x0001;
constexpr quint16 ProtocolVersion = 0x0002;
constexpr quint16 DetailLevel = 0x0004;
constexpr quint16 PasswdSalt = 0x000B;
constexpr quint16 CanZlib = 0x000C;
constexpr quint16 CanUtf8Numbers = 0x000D;
constexpr quint16 ClientName = 0x0100;
constexpr quint16 ClientVersion = 0x0101;
constexpr quint16 PartFile = 0x0300; // its value is the download's number on this connection
constexpr quint16 PartFileName = 0x0301;
constexpr quint16 PartFilePartMetId = 0x0302;
constexpr quint16 PartFileSizeFull = 0x0303;
constexpr quint16 PartFileSizeXfer = 0x0304;
constexpr quint16 PartFileSizeDone = 0x0306;
constexpr quint16 PartFileSpeed = 0x0307;
constexpr quint16 PartFileStatus = 0x0308;
constexpr quint16 PartFilePrio = 0x0309;
constexpr quint16 PartFileSourceCount = 0x030A;
constexpr quint16 PartFileSourceCountXfer = 0x030D;
constexpr quint16 PartFileCat = 0x030F;
constexpr quint16 PartFileStopped = 0x0317;
constexpr quint16 PartFileHash = 0x031E;
constexpr quint16 ServerVersion = 0x050B;
} // namespace Tag

enum class Type : quint8 {
    Unknown = 0,
    Custom = 1,
    UInt8 = 2,
    UInt16 = 3,
    UInt32 = 4,
    UInt64 = 5,
    String = 6,
    Double = 7,
    IPv4 = 8,
    Hash16 = 9,
};

// What a request asks for; the incremental form sends only what changed since the last answer on
// the same connection.
enum class Detail : quint8 { Cmd = 0, Web = 1, Full = 2, Update = 3, IncUpdate = 4 };

// A download's state as aMule keeps it (its PS_ values).
enum class FileStatus : quint8 {
    Ready = 0,
    Empty = 1,
    WaitingForHash = 2,
    Hashing = 3,
    Error = 4,
    Insufficient = 5,
    Unknown = 6,
    Paused = 7,
    Completing = 8,
    Complete = 9,
    Allocating = 10,
};

} // namespace Ec
