// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// A stand-in eD2k server, as little of one as a real client needs to count itself connected and to
// learn where a file is:
//   - a login (0x01) is answered with a server message (0x38), an ID change (0x40) that gives the
//     client its own IPv4 address as a high ID, and a server status (0x34);
//   - "get sources" (0x19, also its obfuscated form 0x23) is answered with "found sources" (0x42)
//     naming the sources set with addSource(), whatever the file (the asking client itself left out);
//   - everything else the client sends (its shared files, a request for the server list) is
//     read and let be.
// Every packet is 0xE3, its length (4 bytes, little-endian, counting the opcode), the opcode and
// the payload. A packet of another protocol is skipped whole; one longer than MaxPacket closes the
// connection. What happens is reported through event(), one line each.
class Ed2kServerStandin : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 MaxPacket = 4 * 1024 * 1024;

    explicit Ed2kServerStandin(QObject *parent = nullptr);
    ~Ed2kServerStandin() override;

    // Listens on address (IPv4); port 0 picks a free one. False with the reason in error.
    bool listen(const QHostAddress &address, quint16 port = 0, QString *error = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }

    // A client at address:port that has the files asked for (an IPv4 address: it becomes the
    // source's high ID).
    void addSource(const QHostAddress &address, quint16 port);

    int logins() const { return m_logins; }
    int sourceAnswers() const { return m_sourceAnswers; }

    // The packets as they go on the wire (for the tests of the stand-in itself).
    static QByteArray packet(quint8 opcode, const QByteArray &payload);
    // A client's IPv4 address as eD2k writes an ID or a source: its four bytes in network order.
    static QByteArray ipBytes(const QHostAddress &address);

signals:
    void event(const QString &line);

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray pending;
        QString peer; // "address:port", for the events
    };
    struct Source {
        QHostAddress address;
        quint16 port = 0;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(Client &client, quint8 protocol, quint8 opcode, const QByteArray &payload);
    void answerLogin(Client &client);
    void answerSources(Client &client, const QByteArray &payload);
    Client *find(QTcpSocket *socket);

    QTcpServer m_server;
    QList<Client> m_clients;
    QList<Source> m_sources;
    int m_logins = 0;
    int m_sourceAnswers = 0;
};
