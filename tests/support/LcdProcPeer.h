// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for LCDd on 127.0.0.1 with a port the system picks, for what the real one will not do
// on purpose: refuse commands, flood, fall silent, close in the middle of an update. In Normal mode
// it greets as LCDd 0.5.9 does on a display of Columns x Rows (20x4 unless set) and answers each
// command as LCDd would (screen_set once per option); it can be switched into one kind of trouble
// and back while connections stay. It keeps every line it was sent.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class LcdProcPeer : public QObject {
    Q_OBJECT
public:
    enum Mode {
        Normal,
        Refusing,         // every widget_set answered "huh? ..."
        Chatty,           // unasked lines ("listen", "ignore", "key", "menuevent") before every answer
        FloodLines,       // after the greeting "key" lines, answers as usual
        FloodNoLineEnd,   // after the greeting bytes without a line end
        Silent,           // accepts, never answers
        SilentAfterHello, // greets, then never answers
        CloseMidUpdate,   // closes the connection on the first widget_set of an update
    };
    Q_ENUM(Mode)

    Mode mode = Normal;
    int Columns = 20;
    int Rows = 4;
    // A flood sends FloodBytes, and more while floodHeld is set, so it lasts as long as the test
    // needs it to (a fast machine sends 100 MB in less time than a probe needs for one tick);
    // FloodLimit bounds it all the same.
    qint64 FloodBytes = 100LL * 1024 * 1024;
    qint64 FloodLimit = 4LL * 1024 * 1024 * 1024;
    bool floodHeld = false;

    explicit LcdProcPeer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LcdProcPeer::onNewConnection);
    }
    ~LcdProcPeer() override
    {
        for (const auto &s : m_sockets)
            if (s)
                s->abort();
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    const QList<QByteArray> &lines() const { return m_lines; }
    qint64 floodSent() const { return m_floodSent; }
    bool floodDone() const { return m_floodSent >= FloodBytes && !floodHeld; }

private:
    void onNewConnection()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            ++m_connections;
            m_sockets << QPointer<QTcpSocket>(s);
            m_pending.remove(s); // a new socket may sit where a deleted one was
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void onData(QTcpSocket *s)
    {
        QByteArray &pending = m_pending[s];
        pending += s->readAll();
        qsizetype lf;
        while ((lf = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(lf);
            pending.remove(0, lf + 1);
            m_lines << line;
            if (!answer(s, line))
                return;
        }
    }

    // False when the socket is gone.
    bool answer(QTcpSocket *s, const QByteArray &line)
    {
        if (mode == Silent || (mode == SilentAfterHello && line != "hello"))
            return true;
        if (line == "hello") {
            s->write("connect LCDproc 0.5.9 protocol 0.3 lcd wid " + QByteArray::number(Columns) + " hgt " +
                     QByteArray::number(Rows) + " cellwid 5 cellhgt 8\n");
            if (mode == FloodLines || mode == FloodNoLineEnd)
                startFlood(s);
            return true;
        }
        if (mode == CloseMidUpdate && line.startsWith("widget_set")) {
            s->write("succ");
            s->close();
            return false;
        }
        if (mode == Chatty)
            s->write("listen download\nkey Down\nignore overview\nmenuevent select m1\n");
        if (mode == Refusing && line.startsWith("widget_set")) {
            s->write("huh? Unknown widget id\n");
            return true;
        }
        int answers = 1;
        if (line.startsWith("screen_set")) {
            answers = 0;
            for (const QByteArray &word : line.split(' '))
                answers += word.startsWith('-') ? 1 : 0;
        }
        for (int i = 0; i < answers; ++i)
            s->write("success\n");
        return true;
    }

    void startFlood(QTcpSocket *s)
    {
        const Mode kind = mode;
        auto more = [this, s, kind] {
            if (floodDone() || m_floodSent >= FloodLimit || s->state() != QAbstractSocket::ConnectedState ||
                s->bytesToWrite() > (1 << 20))
                return;
            QByteArray chunk =
                kind == FloodLines ? QByteArray("key A\n").repeated(10000) : QByteArray(64 * 1024, 'x');
            m_floodSent += chunk.size();
            s->write(chunk);
        };
        connect(s, &QTcpSocket::bytesWritten, this, more);
        more();
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QByteArray> m_lines;
    int m_connections = 0;
    qint64 m_floodSent = 0;
};
