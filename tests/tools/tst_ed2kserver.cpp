// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in eD2k server speaks what a real client reads: a login gets a server message, an ID
// change with the client's own address as its ID and a server status; "get sources" gets the
// sources for that file without the asking client; packets may come in any pieces, and a packet
// longer than the bound or of another protocol does not take the server down.
#include "Ed2kServerStandin.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

namespace {

struct Packet {
    quint8 Protocol = 0;
    quint8 Opcode = 0;
    QByteArray Payload;
};

// The next whole packet the server sent, waiting for it with the event loop running.
bool readPacket(QTcpSocket &s, QByteArray &pending, Packet *out, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (pending.size() >= 6) {
            const quint32 length = qFromLittleEndian<quint32>(pending.constData() + 1);
            if (quint64(pending.size()) >= 5 + quint64(length)) {
                out->Protocol = quint8(pending.at(0));
                out->Opcode = quint8(pending.at(5));
                out->Payload = pending.mid(6, qsizetype(length) - 1);
                pending.remove(0, qsizetype(5 + length));
                return true;
            }
        }
        if (deadline.hasExpired() || s.state() != QAbstractSocket::ConnectedState)
            return false;
        QTest::qWait(20); // the server runs in this thread
        pending += s.readAll();
    }
}

QByteArray hashOf(char c)
{
    return QByteArray(16, c);
}

QByteArray getSources(const QByteArray &hash)
{
    QByteArray payload = hash;
    payload.append("\x40\x42\x0f\x00", 4); // the size, as aMule adds it
    return Ed2kServerStandin::packet(0x19, payload);
}

} // namespace

class tst_Ed2kServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void loginGetsAHighId();
    void sourcesLeaveOutTheAsker();
    void packetsInPieces();
    void oddPacketsLeaveTheServerUp_data();
    void oddPacketsLeaveTheServerUp();

private:
    std::unique_ptr<Ed2kServerStandin> m_server;
    QTcpSocket m_client;
    QByteArray m_pending;
};

void tst_Ed2kServer::init()
{
    m_client.abort();
    m_pending.clear();
    m_server = std::make_unique<Ed2kServerStandin>();
    QString error;
    QVERIFY2(m_server->listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
    m_client.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(m_client.waitForConnected(5000));
}

void tst_Ed2kServer::loginGetsAHighId()
{
    // What a client sends is not looked at beyond the opcode.
    m_client.write(Ed2kServerStandin::packet(0x01, QByteArray(16, 'u') + QByteArray(10, '\0')));
    Packet message, id, status;
    QVERIFY(readPacket(m_client, m_pending, &message));
    QVERIFY(readPacket(m_client, m_pending, &id));
    QVERIFY(readPacket(m_client, m_pending, &status));
    QCOMPARE(message.Protocol, quint8(0xE3));
    QCOMPARE(message.Opcode, quint8(0x38));
    QCOMPARE(qFromLittleEndian<quint16>(message.Payload.constData()), quint16(message.Payload.size() - 2));
    QCOMPARE(id.Opcode, quint8(0x40));
    // 127.0.0.1 in network order, then no TCP flags.
    QCOMPARE(id.Payload.toHex(), QByteArray("7f00000100000000"));
    QCOMPARE(status.Opcode, quint8(0x34));
    QCOMPARE(status.Payload.size(), 8);
    QCOMPARE(m_server->logins(), 1);
}

void tst_Ed2kServer::sourcesLeaveOutTheAsker()
{
    m_server->addSource(QHostAddress(QStringLiteral("10.99.0.1")), 4662);
    m_server->addSource(QHostAddress::LocalHost, 4672); // the asking client itself
    m_server->addSource(QHostAddress(QStringLiteral("192.168.7.9")), 0x1234);
    m_client.write(getSources(hashOf('A')));
    Packet found;
    QVERIFY(readPacket(m_client, m_pending, &found));
    QCOMPARE(found.Opcode, quint8(0x42));
    QCOMPARE(found.Payload.toHex(), (hashOf('A') + QByteArray::fromHex("02"
                                                                       "0a630001"
                                                                       "3612"
                                                                       "c0a80709"
                                                                       "3412"))
                                        .toHex());
}

void tst_Ed2kServer::packetsInPieces()
{
    // Two requests and a login, cut at odd places and sent a piece at a time.
    m_server->addSource(QHostAddress(QStringLiteral("10.99.0.1")), 4662);
    const QByteArray all = getSources(hashOf('B')) + getSources(hashOf('C')) +
                           Ed2kServerStandin::packet(0x01, QByteArray(30, 'x'));
    for (qsizetype at = 0; at < all.size(); at += 7) {
        m_client.write(all.mid(at, 7));
        m_client.flush();
        QTest::qWait(2);
    }
    QList<quint8> opcodes;
    QByteArrayList hashes;
    Packet p;
    while (opcodes.size() < 5 && readPacket(m_client, m_pending, &p)) {
        opcodes << p.Opcode;
        if (p.Opcode == 0x42)
            hashes << p.Payload.left(16);
    }
    QCOMPARE(opcodes, (QList<quint8>{0x42, 0x42, 0x38, 0x40, 0x34}));
    QCOMPARE(hashes, (QByteArrayList{hashOf('B'), hashOf('C')}));
}

void tst_Ed2kServer::oddPacketsLeaveTheServerUp_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closes");
    QByteArray tooLong("\xE3", 1);
    char length[4];
    qToLittleEndian<quint32>(Ed2kServerStandin::MaxPacket + 1, length);
    tooLong.append(length, 4).append('\x01');
    QTest::newRow("longer than the bound") << tooLong << true;
    QTest::newRow("length 0") << QByteArray("\xE3\0\0\0\0\x01", 6) << true;
    QByteArray packed = Ed2kServerStandin::packet(0x01, "zzzz");
    packed[0] = char(0xD4);
    QTest::newRow("another protocol") << packed << false;
    QTest::newRow("get sources without a hash") << Ed2kServerStandin::packet(0x19, "short") << false;
    QTest::newRow("unknown opcode") << Ed2kServerStandin::packet(0x77, "?") << false;
}

void tst_Ed2kServer::oddPacketsLeaveTheServerUp()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closes);
    m_client.write(bytes + getSources(hashOf('D')));
    Packet p;
    const bool answered = readPacket(m_client, m_pending, &p, 2000);
    if (closes) {
        // That connection goes, unanswered; the server takes the next one.
        QVERIFY(!answered);
        QTRY_COMPARE_WITH_TIMEOUT(m_client.state(), QAbstractSocket::UnconnectedState, 5000);
        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(next.waitForConnected(5000));
        next.write(getSources(hashOf('E')));
        QByteArray pending;
        QVERIFY(readPacket(next, pending, &p));
        QCOMPARE(p.Payload.left(16), hashOf('E'));
    } else {
        QVERIFY(answered);
        QCOMPARE(p.Opcode, quint8(0x42));
        QCOMPARE(p.Payload.left(16), hashOf('D'));
    }
}

QTEST_GUILESS_MAIN(tst_Ed2kServer)
#include "tst_ed2kserver.moc"
