// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A line server of the tests' own on 127.0.0.1: greets, answers each request line by a rule of
// the test's after a delay, and counts every request that arrives while the answer to an earlier
// one is still due (a client that does not wait for its answers).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

class PacedServer : public QObject {
public:
    QByteArray lineEnd = "\r\n";
    QByteArray greeting;
    int delayMs = 0;
    // The bytes to send for a request line; empty: no answer.
    std::function<QByteArray(const QByteArray &line)> reply = [](const QByteArray &) {
        return QByteArray("00 OK\r\n");
    };

    QList<QByteArray> lines;
    int overlaps = 0;

    PacedServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_clients.append(s);
                if (!greeting.isEmpty())
                    s->write(greeting);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
            }
        });
    }
    ~PacedServer() override
    {
        for (const QPointer<QTcpSocket> &s : m_clients)
            if (s)
                s->abort();
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    void sendToAll(const QByteArray &bytes)
    {
        for (const QPointer<QTcpSocket> &s : m_clients)
            if (s)
                s->write(bytes);
    }
    void closeAll()
    {
        for (const QPointer<QTcpSocket> &s : m_clients)
            if (s)
                s->disconnectFromHost();
    }

private:
    void onReadyRead(QTcpSocket *s)
    {
        m_pending += s->readAll();
        qsizetype eol;
        while ((eol = m_pending.indexOf(lineEnd)) >= 0) {
            const QByteArray line = m_pending.left(eol);
            m_pending.remove(0, eol + lineEnd.size());
            if (m_due > 0)
                ++overlaps;
            lines.append(line);
            const QByteArray answer = reply(line);
            if (answer.isEmpty())
                continue;
            ++m_due;
            QPointer<QTcpSocket> ps(s);
            QTimer::singleShot(delayMs, this, [this, ps, answer] {
                --m_due;
                if (ps)
                    ps->write(answer);
            });
        }
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    QByteArray m_pending;
    int m_due = 0;
};
