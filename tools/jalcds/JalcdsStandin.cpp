// SPDX-License-Identifier: GPL-3.0-or-later
#include "JalcdsStandin.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimer>
#include <cstdio>

JalcdsStandin::JalcdsStandin(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &JalcdsStandin::onNewConnection);
}

JalcdsStandin::~JalcdsStandin()
{
    for (Client &c : m_clients)
        if (c.socket) {
            // abort() emits disconnected at once, and the handler from onNewConnection() would
            // then remove the entry from the list this loop walks through. Cutting the connections
            // first prevents that.
            c.socket->disconnect(this);
            c.socket->abort();
            delete c.socket;
        }
}

bool JalcdsStandin::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

// Forgets what was recorded, not the clients: open connections, their unfinished lines and their
// line counts stay, so options such as CloseAfter go on counting from where they were.
void JalcdsStandin::clear()
{
    m_lines.clear();
    m_bytes.clear();
    m_vars.clear();
}

QString JalcdsStandin::Decode(const QByteArray &bytes)
{
    // Whether Qt knows this code page depends on its build. The Latin-1 fallback differs in
    // 0x80..0x9F: byte 0x80 becomes U+0080 instead of the euro sign.
    QStringDecoder dec("windows-1252");
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    return dec.decode(bytes);
}

// The pointer leads into m_clients and holds only until that list changes, so look the client up
// again after anything that may add or remove one.
JalcdsStandin::Client *JalcdsStandin::find(QTcpSocket *s)
{
    for (Client &c : m_clients)
        if (c.socket == s)
            return &c;
    return nullptr;
}

void JalcdsStandin::sendToAll(const QByteArray &bytes)
{
    for (Client &c : m_clients)
        if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState)
            c.socket->write(bytes);
}

void JalcdsStandin::closeAll()
{
    for (Client &c : m_clients)
        if (c.socket)
            c.socket->disconnectFromHost();
}

void JalcdsStandin::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied until it gives
    // null.
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        ++m_totalConnections;
        // The client must be listed before its data is handled, because onReadyRead() ignores a
        // socket that find() does not know.
        m_clients.append(Client{s, {}, 0, m_totalConnections});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        // The entry goes first, so connectionCount() is already lower when clientDisconnected is
        // emitted. The socket is the sender of this signal and must outlive it, hence
        // deleteLater().
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            for (qsizetype i = 0; i < m_clients.size(); ++i)
                if (m_clients[i].socket == s) {
                    m_clients.removeAt(i);
                    break;
                }
            s->deleteLater();
            emit clientDisconnected();
        });
        if (options.SendGreeting) {
            const QByteArray greeting = options.Greeting.isEmpty()
                                            ? "jaLCDs version " + options.Version.toLatin1() + "\r\n"
                                            : options.Greeting;
            if (options.SplitGreeting && greeting.size() > 1) {
                // The default greeting has 25 bytes, so 12 go first ("jaLCDs versi") and 13
                // follow. flush() pushes the first part out now instead of leaving it in the
                // buffer.
                const qsizetype half = greeting.size() / 2;
                s->write(greeting.left(half));
                s->flush();
                // Becomes null if the client leaves and the socket is deleted before the timer
                // fires.
                QPointer<QTcpSocket> ps(s);
                const QByteArray rest = greeting.mid(half);
                QTimer::singleShot(50, this, [ps, rest] {
                    if (ps)
                        ps->write(rest);
                });
            } else {
                s->write(greeting);
            }
        }
        if (options.FloodBytes > 0) {
            QByteArray junk;
            const QByteArray line(62, 'x');
            // Adds whole lines of 64 bytes, so the amount is rounded up: FloodBytes 100 sends 128.
            while (junk.size() < options.FloodBytes)
                junk += line + "\r\n";
            s->write(junk);
        }
        emit clientConnected();
    }
}

void JalcdsStandin::onReadyRead(QTcpSocket *s)
{
    Client *c = find(s);
    if (!c)
        return;
    const QByteArray data = s->readAll();
    m_bytes += data;
    c->pending += data;
    qsizetype eol;
    // TCP keeps no line borders: a read may bring part of a line or several. After "lcds" and then
    // "ize\r\nset", "lcdsize" is handled and "set" waits in pending.
    while (c && (eol = c->pending.indexOf("\r\n")) >= 0) {
        const QByteArray raw = c->pending.left(eol);
        c->pending.remove(0, eol + 2);
        handleLine(*c, raw);
        c = find(s); // the line may have closed the connection
    }
}

void JalcdsStandin::reply(QTcpSocket *s, const QByteArray &bytes, int delayMs)
{
    if (delayMs <= 0) {
        s->write(bytes);
        return;
    }
    QPointer<QTcpSocket> ps(s);
    // The answer is dropped without notice if the connection has ended or is closing when the
    // delay is over.
    QTimer::singleShot(delayMs, this, [ps, bytes] {
        if (ps && ps->state() == QAbstractSocket::ConnectedState)
            ps->write(bytes);
    });
}

void JalcdsStandin::handleLine(Client &c, const QByteArray &raw)
{
    const QString line = Decode(raw);
    // Counted before the comparisons below, so a connection's first line is number 1 and the
    // default of -1 never matches.
    const int number = ++c.lines;
    m_lines.append(line);
    if (m_print) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        std::fprintf(stdout, "%s \xC2\xBB %s\n", qPrintable(stamp), line.toUtf8().constData());
        std::fflush(stdout);
    }
    const int connection = c.number;
    emit lineReceived(line);
    emit lineReceivedOn(connection, line);

    QTcpSocket *s = c.socket;
    if (!s)
        return;
    // The line has been recorded and announced by now, but gets no answer, and a "setvar" in it is
    // not stored. abort() drops unsent output, while disconnectFromHost() below sends it first. If
    // both options name the same line, the reset wins.
    if (number == options.ResetAfter) {
        s->abort();
        return;
    }
    if (number == options.CloseAfter) {
        s->disconnectFromHost();
        return;
    }

    QByteArray answer;
    if (line == QLatin1String("lcdsize")) {
        // The width is filled up to two digits: 8 gives "00 lcdsize=08x04".
        answer = QStringLiteral("00 lcdsize=%1x04\r\n").arg(options.Width, 2, 10, QChar(u'0')).toLatin1();
    } else if (line.startsWith(QLatin1String("setvar "))) {
        const QString rest = line.mid(7);
        // Only the first blank separates: "setvar LCDstatus a b" stores "a b". Without a blank the
        // name is kept with an empty value.
        const qsizetype sp = rest.indexOf(u' ');
        m_vars.insert(sp < 0 ? rest : rest.left(sp), sp < 0 ? QString() : rest.mid(sp + 1));
        answer = "00 OK\r\n";
    } else {
        answer = "01 unknown command\r\n";
    }
    if (options.Answer)
        reply(s, answer, options.AnswerDelayMs);
    // Goes by the lines received, so it is sent even when Answer is off.
    if (number == options.TerminateAfter)
        reply(s, "terminate\r\n", options.AnswerDelayMs);
    if (number == options.ConfigChangeAfter)
        reply(s, "configchange:screen 2\r\n", options.AnswerDelayMs);
}
