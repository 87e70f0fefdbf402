// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineConnection.h"

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void setTcpOption(qintptr fd, int name, int value)
{
    // A refused option leaves the kernel's default; the connection works as before, only slower
    // to notice a vanished server.
    ::setsockopt(int(fd), IPPROTO_TCP, name, &value, sizeof value);
}

} // namespace

LineConnection::LineConnection(QObject *parent) : QObject(parent)
{
    // The default bound is handed to Qt here, so it holds even when setMaxBuffer is never called.
    m_socket.setReadBufferSize(m_maxBuffer);
    m_tryTimer.setSingleShot(true);
    // A coarse timer may end a wait up to 5 % early.
    m_tryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tryTimer, &QTimer::timeout, this, &LineConnection::onTryTimeout);
    connect(&m_socket, &QTcpSocket::connected, this, &LineConnection::onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &LineConnection::onReadyRead);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &LineConnection::onError);
    connect(&m_socket, &QTcpSocket::stateChanged, this, &LineConnection::onStateChanged);
    connect(&m_connector, &HostConnector::connected, this, &LineConnection::onConnectorConnected);
    connect(&m_connector, &HostConnector::failed, this, &LineConnection::onConnectorFailed);
}

LineConnection::~LineConnection()
{
    // Nothing is reported any more: whoever listened is going away with us.
    m_socket.disconnect(this);
    m_connector.disconnect(this);
    // abort() below changes the socket's state; were the signals still connected, onStateChanged
    // would emit closed() in the middle of destruction.
    m_connector.cancel();
    m_tryTimer.stop();
    m_socket.abort();
}

void LineConnection::setMaxBuffer(qsizetype bytes)
{
    // Text already held beyond a smaller bound is not cut here; the next arrival in append does
    // that.
    m_maxBuffer = bytes;
    // Qt's own read buffer has the same bound, so a flood never piles up there either.
    m_socket.setReadBufferSize(bytes);
}

// --- connection ---------------------------------------------------------------------------------

QAbstractSocket::SocketState LineConnection::state() const
{
    // Until the connector hands over a descriptor the socket itself is unconnected. Reporting its
    // state would make startNext end waiting exchanges as NotSent instead of holding them.
    if (m_connector.busy())
        return m_connector.lookingUp() ? QAbstractSocket::HostLookupState : QAbstractSocket::ConnectingState;
    return m_socket.state();
}

void LineConnection::connectToHost(const QString &host, quint16 port)
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_socket.connectToHost(host, port); // the socket refuses, with its warning, as it always did
        return;
    }
    m_overflowReported = false;
    m_connector.connectTo(host, port, m_connectLimitMs);
}

void LineConnection::onConnectorConnected(qintptr descriptor)
{
    // A descriptor the socket refuses still belongs to us and has to be closed here, or it would
    // leak.
    if (!m_socket.setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState)) {
        ::close(int(descriptor));
        onConnectorFailed(m_socket.error(), m_socket.errorString());
        return;
    }
    // Adopting a connected descriptor does not make the socket emit connected(), so the setup is
    // called by hand.
    onConnected();
}

void LineConnection::onConnectorFailed(QAbstractSocket::SocketError error, const QString &text)
{
    // As a socket reports a failed connect: the error, then the close.
    m_peerGone = true;
    emit failed(error, text);
    m_peerGone = false;
    // Exchanges queued during the attempt end as NotSent. Their callbacks are posted, so closed()
    // reaches its listeners before them.
    endConnection(true);
    emit closed();
}

void LineConnection::onConnected()
{
    // Small requests, each waiting for its answer: Nagle must not hold them back.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = m_socket.socketDescriptor();
    if (fd >= 0) {
        // The idle time, interval and limit fit together: 10 s of silence plus 4 probes 5 s apart
        // makes 30 s, the same as the limit for unacknowledged data, which is given in
        // milliseconds.
        setTcpOption(fd, TCP_KEEPIDLE, KeepAliveIdleS);
        setTcpOption(fd, TCP_KEEPINTVL, KeepAliveIntervalS);
        setTcpOption(fd, TCP_KEEPCNT, KeepAliveProbes);
        setTcpOption(fd, TCP_USER_TIMEOUT, UnacknowledgedLimitMs);
    }
    // A handler that enqueues here starts the front of the queue, so exchanges queued earlier keep
    // their turn; startNext then finds one current and does nothing.
    emit connected();
    startNext(); // exchanges queued while connecting
}

void LineConnection::close()
{
    if (m_connector.busy()) {
        // An attempt that has not connected yet ends as a socket's would when it is aborted.
        m_connector.cancel();
        m_closing = true;
        endConnection(false);
        m_closing = false;
        emit closed();
        return;
    }
    m_closing = true;
    // abort() discards Qt's write buffer, so flush() first gives the kernel what it accepts
    // without blocking.
    if (m_socket.state() == QAbstractSocket::ConnectedState && m_socket.bytesToWrite() > 0)
        m_socket.flush();
    m_socket.abort(); // runs onStateChanged, which ends the exchanges
    // Aborting an unconnected socket changes no state, so onStateChanged has not run and the
    // exchanges must be ended here.
    if (busy())
        endConnection(m_peerGone); // it was closed already
    m_closing = false;
}

void LineConnection::onError(QAbstractSocket::SocketError error)
{
    // Set only while the handlers of failed() run. If one of them calls close(), the flag still
    // lets the last text in the buffer count as the answer.
    m_peerGone = true;
    emit failed(error, m_socket.errorString());
    m_peerGone = false;
}

void LineConnection::onStateChanged(QAbstractSocket::SocketState state)
{
    if (state != QAbstractSocket::UnconnectedState)
        return;
    // False only for a close() of our own outside an error; a peer's close, or close() called from
    // a failed() handler, gives true.
    endConnection(!m_closing || m_peerGone);
    emit closed();
}

void LineConnection::endConnection(bool peerGone)
{
    m_tryTimer.stop();
    if (m_current) {
        Pending p = std::move(*m_current);
        m_current.reset();
        // The peer may have said something before it went: that counts as the answer. A close
        // from this side cuts the exchange off without one.
        const AnswerRule &rule = p.exchange.answer ? p.exchange.answer : m_answerRule;
        const qsizetype n = peerGone && rule ? rule(m_buffer, true) : 0;
        if (n > 0) {
            const QByteArray answer = m_buffer.left(n);
            m_buffer.remove(0, n);
            finishLater(std::move(p), Outcome::Answered, answer, false);
        } else {
            // The try that was cut off is reported through unanswered before finished, as after a
            // timeout.
            finishLater(std::move(p), Outcome::NoAnswer, {}, true);
        }
    }
    // These were never started, so their request function is not called and no try is reported.
    // They are posted after the current one, in queue order.
    while (!m_queue.empty()) {
        Pending p{std::move(m_queue.front()), {}, 0, 0};
        m_queue.pop_front();
        finishLater(std::move(p), Outcome::NotSent, {}, false);
    }
}

// --- receiving ----------------------------------------------------------------------------------

void LineConnection::append(const QByteArray &bytes)
{
    m_buffer += bytes;
    if (m_buffer.size() <= m_maxBuffer)
        return;
    const qsizetype endSize = m_lineEnd.size();
    qsizetype cut = m_buffer.size() - m_maxBuffer;
    // The search starts one line end before the cut, so a cut that already falls on a line start
    // stays. With a bound of 10, 14 bytes and "\r\n", cut is 4: a line end at 2 keeps it at 4, one
    // at 6 moves it to 8. A line end at 12 would empty the buffer, so the plain cut of 4 is used.
    const qsizetype lineStart = m_buffer.indexOf(m_lineEnd, cut > endSize ? cut - endSize : 0);
    if (lineStart >= 0 && lineStart + endSize < m_buffer.size())
        cut = lineStart + endSize;
    m_buffer.remove(0, cut);
    if (!m_overflowReported) {
        m_overflowReported = true;
        emit overflowed();
    }
}

void LineConnection::takeUnsolicitedLines()
{
    if (!m_unsolicitedRule)
        return;
    // Lines are collected first and emitted after the scan, because a handler may clear or change
    // the buffer and make the positions wrong.
    QList<QByteArray> taken;
    qsizetype start = 0;
    while (start < m_buffer.size()) {
        const qsizetype eol = m_buffer.indexOf(m_lineEnd, start);
        if (eol < 0)
            break; // a line still arriving is judged when the rest has come
        const QByteArray line = m_buffer.mid(start, eol - start);
        if (m_unsolicitedRule(line)) {
            taken.append(line);
            // start stays put, as the next line moves up to it. In "A\r\nB\r\nC" taking B removes
            // 3 bytes at 3 and leaves "A\r\nC".
            m_buffer.remove(start, eol + m_lineEnd.size() - start);
        } else {
            start = eol + m_lineEnd.size();
        }
    }
    for (const QByteArray &line : taken)
        emit unsolicited(line);
}

void LineConnection::onReadyRead()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        const QByteArray bytes = m_socket.readAll();
        if (!bytes.isEmpty())
            append(bytes);
    }
    takeUnsolicitedLines();
    // Asked again because a handler of unsolicited() may have closed the connection.
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        takeAnswer(false);
}

bool LineConnection::takeAnswer(bool tryOver)
{
    if (!m_current)
        return false;
    const AnswerRule &rule = m_current->exchange.answer ? m_current->exchange.answer : m_answerRule;
    const qsizetype n = rule ? rule(m_buffer, tryOver) : 0;
    if (n <= 0)
        return false;
    const QByteArray answer = m_buffer.left(n);
    m_buffer.remove(0, n);
    m_tryTimer.stop();
    // The exchange leaves m_current before its callback runs, so the callback may enqueue, close
    // or end everything. The rule reference above points into it and must not be used from here
    // on.
    Pending p = std::move(*m_current);
    m_current.reset();
    if (p.exchange.finished)
        p.exchange.finished(Outcome::Answered, answer);
    startNext();
    return true;
}

// --- exchanges ----------------------------------------------------------------------------------

void LineConnection::enqueue(Exchange exchange)
{
    m_queue.push_back(std::move(exchange));
    startNext();
}

void LineConnection::startNext()
{
    while (!m_current && !m_queue.empty()) {
        const QAbstractSocket::SocketState s = state();
        if (s == QAbstractSocket::HostLookupState || s == QAbstractSocket::ConnectingState)
            return; // their turn comes with the connection
        Pending p{std::move(m_queue.front()), {}, 0, 0};
        m_queue.pop_front();
        if (s != QAbstractSocket::ConnectedState) {
            finishLater(std::move(p), Outcome::NotSent, {}, false);
            continue;
        }
        // Built once per exchange; later tries send the same bytes again.
        if (p.exchange.request)
            p.request = p.exchange.request();
        p.id = ++m_started;
        m_current = std::make_unique<Pending>(std::move(p));
        startTry();
    }
}

void LineConnection::startTry()
{
    ++m_current->tryNumber;
    if (!m_current->request.isEmpty())
        m_socket.write(m_current->request);
    m_tryTimer.start(std::max(0, m_current->exchange.tryLimitMs));
    // Text already waiting may be the answer; it is judged from the event loop, as any arrival.
    if (!m_buffer.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // By now the connection may be down or another exchange current; takeAnswer judges
                // whichever is current then.
                if (m_socket.state() == QAbstractSocket::ConnectedState)
                    takeAnswer(false);
            },
            Qt::QueuedConnection);
}

void LineConnection::onTryTimeout()
{
    // The rule gets a last look with tryOver true, so text it held back as incomplete can still
    // count.
    if (!m_current || takeAnswer(true))
        return;
    const int tryNumber = m_current->tryNumber;
    // The handler below may end this exchange and start another, so a current exchange alone
    // proves nothing; the number tells them apart.
    const quint64 id = m_current->id;
    if (m_current->exchange.unanswered)
        m_current->exchange.unanswered(tryNumber);
    if (!m_current || m_current->id != id)
        return; // the exchange ended meanwhile
    // With tries at 3, tries 1 and 2 lead to another send and the third ends it; 0 or less counts
    // as one.
    if (tryNumber < std::max(1, m_current->exchange.tries)) {
        startTry();
        return;
    }
    Pending p = std::move(*m_current);
    m_current.reset();
    if (p.exchange.finished)
        p.exchange.finished(Outcome::NoAnswer, {});
    startNext();
}

// Only the exchanges end: the connection stays up and the buffer keeps its text. The try in
// progress is not reported as unanswered.
void LineConnection::endAll()
{
    m_tryTimer.stop();
    if (m_current) {
        Pending p = std::move(*m_current);
        m_current.reset();
        finishLater(std::move(p), Outcome::Ended, {}, false);
    }
    while (!m_queue.empty()) {
        Pending p{std::move(m_queue.front()), {}, 0, 0};
        m_queue.pop_front();
        finishLater(std::move(p), Outcome::Ended, {}, false);
    }
}

void LineConnection::finishLater(Pending &&p, Outcome outcome, const QByteArray &answer, bool unansweredTry)
{
    // Shared ownership keeps the callbacks alive until the event loop runs the call, after
    // m_current and the queue have let go of them.
    auto ending = std::make_shared<Pending>(std::move(p));
    QMetaObject::invokeMethod(
        this,
        [ending, outcome, answer, unansweredTry] {
            if (unansweredTry && ending->exchange.unanswered)
                ending->exchange.unanswered(ending->tryNumber);
            if (ending->exchange.finished)
                ending->exchange.finished(outcome, answer);
        },
        Qt::QueuedConnection);
}
