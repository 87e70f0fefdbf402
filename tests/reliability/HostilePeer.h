// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An LCD server that misbehaves on purpose, on 127.0.0.1 with a port the system picks. It speaks
// the normal greeting and answers in Normal mode and can be switched into one kind of trouble at a
// time, and back, while connections stay open.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

class HostilePeer : public QObject {
    Q_OBJECT
public:
    enum Mode {
        Normal,
        JunkGreeting,   // binary junk and no version as the greeting
        GreetingNoCrLf, // the version, but never a line end
        Flood,          // after the greeting, FloodBytes without a line end, as fast as it goes
        Silent,         // greets, then never answers
        OneBytePerSec,  // greets, then answers one byte per second
        CloseMidTick,   // answers CutAfter lines of a connection, then closes it (FIN)
        ResetMidTick,   // answers CutAfter lines of a connection, then resets it (RST)
        Unsolicited,    // "terminate" and "configchange:" glued to the answers, sometimes split
    };
    Q_ENUM(Mode)

    Mode mode = Normal;
    qint64 FloodBytes = 100LL * 1024 * 1024;
    int CutAfter = 5;

    explicit HostilePeer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &HostilePeer::onNewConnection);
        m_slow.setInterval(1000);
        connect(&m_slow, &QTimer::timeout, this, &HostilePeer::slowByte);
    }
    ~HostilePeer() override
    {
        for (auto &c : m_clients)
            if (c.socket)
                c.socket->abort();
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

    // Every connection made, also the link's short "is it there" probes.
    int connections() const { return m_connections; }
    // Connections that sent at least one request line.
    int talkingConnections() const
    {
        int n = 0;
        for (const auto &c : m_clients)
            n += c.lines > 0;
        return n;
    }
    const QList<QByteArray> &lines() const { return m_lines; }
    const QByteArray &rawBytes() const { return m_raw; }
    qint64 floodSent() const { return m_floodSent; }
    bool floodDone() const { return m_floodSent >= FloodBytes; }
    void clearLines()
    {
        m_lines.clear();
        m_raw.clear();
    }
    // Lines received on the newest connection that talks.
    int linesOnLatest() const
    {
        for (auto it = m_clients.crbegin(); it != m_clients.crend(); ++it)
            if (it->lines > 0)
                return it->lines;
        return 0;
    }

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray pending;
        int lines = 0;
        qint64 flood = 0;
    };

    Client *find(QTcpSocket *s)
    {
        for (auto &c : m_clients)
            if (c.socket == s)
                return &c;
        return nullptr;
    }

    void onNewConnection()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            ++m_connections;
            m_clients.append({s, {}, 0, 0});
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
            connect(s, &QTcpSocket::bytesWritten, this, [this, s] { feedFlood(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            switch (mode) {
            case JunkGreeting:
                s->write(QByteArray("\x01\xfe\xff\x7f garbage \xa7\xa7 no digits here\r\n", 32));
                break;
            case GreetingNoCrLf:
                s->write("jaLCDs version 3.02.000");
                break;
            default:
                s->write("jaLCDs version 3.02.000\r\n");
                break;
            }
            if (mode == Flood)
                feedFlood(s);
        }
    }

    // Keeps at most a megabyte queued, so the flood costs this process no memory to speak of.
    void feedFlood(QTcpSocket *s)
    {
        Client *c = find(s);
        if (!c || mode != Flood || s->state() != QAbstractSocket::ConnectedState)
            return;
        static const QByteArray chunk(256 * 1024, 'X');
        while (m_floodSent < FloodBytes && s->bytesToWrite() < 1024 * 1024) {
            const qint64 n = qMin<qint64>(chunk.size(), FloodBytes - m_floodSent);
            s->write(chunk.constData(), n);
            m_floodSent += n;
        }
    }

    void onReadyRead(QTcpSocket *s)
    {
        Client *c = find(s);
        if (!c)
            return;
        const QByteArray bytes = s->readAll();
        m_raw += bytes;
        c->pending += bytes;
        qsizetype eol;
        while ((eol = c->pending.indexOf("\r\n")) >= 0) {
            const QByteArray line = c->pending.left(eol);
            c->pending.remove(0, eol + 2);
            m_lines.append(line);
            ++c->lines;
            answer(*c, line);
            if (!c->socket)
                return;
        }
    }

    void answer(Client &c, const QByteArray &line)
    {
        QTcpSocket *s = c.socket;
        const QByteArray ok =
            line.startsWith("lcdsize") ? QByteArray("00 lcdsize=20x04\r\n") : QByteArray("00 OK\r\n");
        switch (mode) {
        case Normal:
        case Flood: // the flood itself carries no line end; requests still get answers
        case JunkGreeting:
        case GreetingNoCrLf:
            s->write(ok);
            break;
        case Silent:
            break;
        case OneBytePerSec:
            m_slowQueue.append({s, ok});
            if (!m_slow.isActive())
                m_slow.start();
            break;
        case CloseMidTick:
        case ResetMidTick:
            if (c.lines > CutAfter) {
                if (mode == ResetMidTick) {
                    // Linger 0: the close is an RST, not a FIN.
                    const linger l{1, 0};
                    ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
                    s->abort();
                } else {
                    s->disconnectFromHost();
                }
                return;
            }
            s->write(ok);
            break;
        case Unsolicited:
            switch (c.lines % 5) {
            case 0:
                s->write("configchange:screen" + QByteArray::number(c.lines) + "\r\n" + ok);
                break;
            case 1:
                s->write(ok + "terminate\r\n");
                break;
            case 2:
                s->write("TERMINATE\r\n" + ok + "ConfigChange:x\r\n");
                break;
            case 3: // split inside the unsolicited line
                s->write("configch");
                s->flush();
                QTimer::singleShot(30, s, [s, ok] { s->write("ange:later\r\n" + ok); });
                break;
            default:
                s->write(ok);
                break;
            }
            break;
        }
    }

    void slowByte()
    {
        // A server that behaves again answers at once; it does not go on dribbling old answers.
        if (mode != OneBytePerSec) {
            m_slowQueue.clear();
            m_slow.stop();
            return;
        }
        while (!m_slowQueue.isEmpty() && (!m_slowQueue.first().socket || m_slowQueue.first().bytes.isEmpty()))
            m_slowQueue.removeFirst();
        if (m_slowQueue.isEmpty()) {
            m_slow.stop();
            return;
        }
        auto &next = m_slowQueue.first();
        next.socket->write(next.bytes.left(1));
        next.bytes.remove(0, 1);
    }

    struct SlowAnswer {
        QPointer<QTcpSocket> socket;
        QByteArray bytes;
    };

    QTcpServer m_server;
    QList<Client> m_clients;
    QList<QByteArray> m_lines;
    QByteArray m_raw;
    QList<SlowAnswer> m_slowQueue;
    QTimer m_slow;
    int m_connections = 0;
    qint64 m_floodSent = 0;
};
