// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ed2kServerStandin.h"

#include <QtEndian>

#include <utility>

namespace {

// The multi-byte integers this file writes around these values are little-endian, and IPv4
// addresses are the exception (see ipBytes).
constexpr quint8 ProtocolEd2k = 0xE3;
constexpr int HeaderSize = 6; // protocol, length (4), opcode

constexpr quint8 OpLogin = 0x01;
constexpr quint8 OpGetSources = 0x19;
constexpr quint8 OpGetSourcesObfuscated = 0x23;
constexpr quint8 OpServerStatus = 0x34;
constexpr quint8 OpServerMessage = 0x38;
constexpr quint8 OpIdChange = 0x40;
constexpr quint8 OpFoundSources = 0x42;

constexpr int HashSize = 16;

void appendLe16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

Ed2kServerStandin::Ed2kServerStandin(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &Ed2kServerStandin::onNewConnection);
}

// The list is emptied first, and each socket is cut off from this object before abort(). Otherwise
// abort() would run the disconnected handler, which emits event() and edits m_clients in the
// middle of the teardown.
Ed2kServerStandin::~Ed2kServerStandin()
{
    // Quietly: whoever listened to the events may be gone already.
    const QList<Client> clients = std::exchange(m_clients, {});
    for (const Client &c : clients) {
        if (c.socket) {
            c.socket->disconnect(this);
            c.socket->abort();
        }
    }
}

// The protocol check also turns away a null address. IPv4 matters because login IDs and source
// entries have room for just four address bytes. The error pointer may be null, in which case the
// reason is dropped.
bool Ed2kServerStandin::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        if (error)
            *error =
                QStringLiteral("an eD2k server listens on an IPv4 address, not %1").arg(address.toString());
        return false;
    }
    if (!m_server.listen(address, port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    return true;
}

void Ed2kServerStandin::addSource(const QHostAddress &address, quint16 port)
{
    m_sources.append({address, port});
}

QByteArray Ed2kServerStandin::packet(quint8 opcode, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(HeaderSize + payload.size());
    out.append(char(ProtocolEd2k));
    // The length counts the opcode but not itself or the protocol byte. An 8-byte payload gives
    // length 9 and 14 bytes in all: 1 + 4 + 1 + 8.
    appendLe32(out, quint32(payload.size() + 1));
    out.append(char(opcode));
    out.append(payload);
    return out;
}

QByteArray Ed2kServerStandin::ipBytes(const QHostAddress &address)
{
    char b[4];
    // Address a.b.c.d becomes the bytes a, b, c, d. Read back as a little-endian ID, d is the top
    // byte, so any address with d above 0 gives at least 2^24.
    qToBigEndian(address.toIPv4Address(), b);
    return QByteArray(b, 4);
}

void Ed2kServerStandin::onNewConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is drained
    // until it returns null.
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        Client c;
        c.socket = s;
        c.peer = QStringLiteral("%1:%2")
                     .arg(QHostAddress(s->peerAddress().toIPv4Address()).toString())
                     .arg(s->peerPort());
        m_clients.append(c);
        emit event(QStringLiteral("connection from ") + c.peer);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        // The entry is looked up by socket because its index shifts as other clients leave.
        // deleteLater() is needed since this runs inside the socket's own signal, possibly from
        // within an abort() in onReadyRead.
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            for (qsizetype i = 0; i < m_clients.size(); ++i) {
                if (m_clients[i].socket == s) {
                    emit event(QStringLiteral("closed ") + m_clients[i].peer);
                    m_clients.removeAt(i);
                    break;
                }
            }
            s->deleteLater();
        });
    }
}

// The pointer leads into m_clients and holds until that list changes. Callers look the client up
// again after anything that may add or remove entries.
Ed2kServerStandin::Client *Ed2kServerStandin::find(QTcpSocket *socket)
{
    for (Client &c : m_clients)
        if (c.socket == socket)
            return &c;
    return nullptr;
}

// TCP keeps no packet borders, so bytes gather in pending and the loop takes out as many whole
// packets as are there. A remainder stays for the next readyRead.
void Ed2kServerStandin::onReadyRead(QTcpSocket *socket)
{
    Client *c = find(socket);
    if (!c)
        return;
    c->pending += socket->readAll();
    while (c->pending.size() >= HeaderSize) {
        const quint8 protocol = quint8(c->pending.at(0));
        const quint32 length = qFromLittleEndian<quint32>(c->pending.constData() + 1);
        // Length 0 leaves no room for an opcode and would make the payload size below -1, which
        // mid() takes as "everything left". The upper bound limits how much pending has to hold
        // for one packet.
        if (length == 0 || length > MaxPacket) {
            emit event(
                QStringLiteral("packet of %1 bytes from %2: connection closed").arg(length).arg(c->peer));
            // abort() runs the disconnected handler, which removes this client, so c must not be
            // used afterwards.
            socket->abort();
            return;
        }
        // A whole packet takes 5 + length bytes. With length 17, 22 bytes are needed: 5 in front,
        // the opcode and a 16-byte payload. The 64-bit sum keeps signed and unsigned sizes from
        // mixing.
        if (quint64(c->pending.size()) < quint64(HeaderSize - 1) + length)
            return; // the rest is still on its way
        const quint8 opcode = quint8(c->pending.at(5));
        const QByteArray payload = c->pending.mid(HeaderSize, qsizetype(length) - 1);
        // The packet leaves the buffer before it is handled, so handle() works on its own copy of
        // the payload and the next round starts at a packet border.
        c->pending.remove(0, qsizetype(HeaderSize - 1 + length));
        handle(*c, protocol, opcode, payload);
        c = find(socket); // an answer may have failed and closed it
        if (!c)
            return;
    }
}

void Ed2kServerStandin::handle(Client &client, quint8 protocol, quint8 opcode, const QByteArray &payload)
{
    if (protocol != ProtocolEd2k) {
        emit event(QStringLiteral("%1: packet of protocol 0x%2 skipped")
                       .arg(client.peer)
                       .arg(protocol, 2, 16, QLatin1Char('0')));
        return;
    }
    switch (opcode) {
    case OpLogin:
        answerLogin(client);
        break;
    case OpGetSources:
    case OpGetSourcesObfuscated:
        answerSources(client, payload);
        break;
    default:
        emit event(QStringLiteral("%1: opcode 0x%2 (%3 bytes) let be")
                       .arg(client.peer)
                       .arg(opcode, 2, 16, QLatin1Char('0'))
                       .arg(payload.size()));
        break;
    }
}

// The login's payload is not looked at: every login gets the same three packets, and a repeated
// one is answered and counted again.
void Ed2kServerStandin::answerLogin(Client &client)
{
    QTcpSocket *s = client.socket;
    const QHostAddress peer(s->peerAddress().toIPv4Address());

    const QByteArray text = QByteArrayLiteral("server version 17.15\r\nVellamor test server");
    QByteArray message;
    // The text goes out with a 16-bit byte count in front: 42 bytes here, sent as 2A 00.
    appendLe16(message, quint16(text.size()));
    message.append(text);

    // The client's own address as its ID: above 2^24, so a high ID (directly reachable). No TCP
    // flags: no compression, no obfuscation, nothing the stand-in would have to speak.
    QByteArray id = ipBytes(peer);
    appendLe32(id, 0);

    QByteArray status;
    // The user count is the sources plus the client logging in, so two sources give 3.
    appendLe32(status, quint32(m_sources.size() + 1)); // users
    appendLe32(status, 1);                             // files

    s->write(packet(OpServerMessage, message) + packet(OpIdChange, id) + packet(OpServerStatus, status));
    ++m_logins;
    emit event(QStringLiteral("login from %1: high ID %2").arg(client.peer, peer.toString()));
}

void Ed2kServerStandin::answerSources(Client &client, const QByteArray &payload)
{
    if (payload.size() < HashSize) {
        emit event(QStringLiteral("%1: get sources without a file hash").arg(client.peer));
        return;
    }
    const QByteArray hash = payload.left(HashSize);
    const QHostAddress asking(client.socket->peerAddress().toIPv4Address());
    QByteArray list;
    quint8 count = 0;
    QStringList named;
    for (const Source &src : std::as_const(m_sources)) {
        // Only the address is compared, so every source at the asking client's address is left
        // out, whatever its port. The stop at 255 keeps the count within its single byte; further
        // sources are dropped.
        if (src.address == asking || count == 255)
            continue;
        list += ipBytes(src.address);
        appendLe16(list, src.port);
        ++count;
        named << QStringLiteral("%1:%2").arg(src.address.toString()).arg(src.port);
    }
    // The payload is the hash, the count and 6 bytes per source. Two sources make 16 + 1 + 12 = 29
    // bytes. With none to name, the answer still goes out with count 0.
    client.socket->write(packet(OpFoundSources, hash + char(count) + list));
    ++m_sourceAnswers;
    emit event(QStringLiteral("sources for %1 to %2: %3")
                   .arg(QString::fromLatin1(hash.toHex().toUpper()), client.peer,
                        named.isEmpty() ? QStringLiteral("none") : named.join(QStringLiteral(", "))));
}
