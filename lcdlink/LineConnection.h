// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HostConnector.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

// One TCP connection to a server that speaks in lines and answers each request: the socket, a
// receive buffer that new data is appended to and that has a bound, and a queue of exchanges of
// which exactly one is on the wire at a time (its request goes out only when the one before has
// ended, so requests and answers never interleave). What an answer is and which lines come
// unasked belong to the protocol: they are set as rules, and an exchange may bring its own.
//
// Nothing here waits. An exchange moves on from the socket's data, its try timer or the end of
// the connection. Its end is reported through `finished`, exactly once; an end that a call of
// yours causes (enqueue, close, endAll) is reported from the event loop afterwards, never from
// inside that call, so a caller never finds its own state changed under it.
class LineConnection : public QObject {
    Q_OBJECT
public:
    // A server that goes away without closing (cable, power) is noticed by TCP itself: keep-alive
    // probes after 10 s of silence, every 5 s, and data or probes left unacknowledged for 30 s end
    // the connection with an error. A server that is slow to answer still acknowledges at TCP
    // level, so it keeps its connection.
    static constexpr int KeepAliveIdleS = 10;
    static constexpr int KeepAliveIntervalS = 5;
    static constexpr int KeepAliveProbes = 4;
    static constexpr int UnacknowledgedLimitMs = 30000;

    enum class Outcome {
        Answered, // the answer rule found the answer
        NoAnswer, // every try ran out, or the connection ended during a try
        NotSent,  // the connection was not up when the exchange's turn came, or went before it
        Ended,    // endAll(): given up without a word
    };

    // How much of the buffer's start is an answer; 0 while there is none yet. `tryOver` is true
    // when the try's time has run out or the peer has gone: whatever is to count must count now.
    using AnswerRule = std::function<qsizetype(const QByteArray &buffer, bool tryOver)>;

    struct Exchange {
        // Built right before it is sent, so it carries the values of that moment. Empty: nothing
        // is sent and the exchange only waits for what the peer sends by itself (a greeting).
        std::function<QByteArray()> request;
        int tries = 1;         // sends before giving up; at least one
        int tryLimitMs = 2000; // wait for the answer after each send
        AnswerRule answer;     // empty: the connection's rule
        // After each try that got no answer, with its number (1 for the first).
        std::function<void(int tryNumber)> unanswered;
        // Once, at the end, with what was taken from the buffer as the answer.
        std::function<void(Outcome outcome, const QByteArray &answer)> finished;
    };

    explicit LineConnection(QObject *parent = nullptr);
    ~LineConnection() override;

    // --- rules ---------------------------------------------------------------------------------
    void setLineEnd(const QByteArray &lineEnd) { m_lineEnd = lineEnd; }
    const QByteArray &lineEnd() const { return m_lineEnd; }
    // The buffer never holds more; when an arrival would push it past, the oldest text goes (cut
    // at a line start where there is one) and overflowed() is emitted, once per connection.
    void setMaxBuffer(qsizetype bytes);
    qsizetype maxBuffer() const { return m_maxBuffer; }
    // A complete line for which this is true belongs to no exchange: it is taken out of the buffer
    // wherever it stands and reported by unsolicited(). Judged on every arrival, before answers.
    void setUnsolicitedRule(std::function<bool(const QByteArray &line)> rule)
    {
        m_unsolicitedRule = std::move(rule);
    }
    void setAnswerRule(AnswerRule rule) { m_answerRule = std::move(rule); }

    // --- connection ----------------------------------------------------------------------------
    QTcpSocket &socket() { return m_socket; }
    const QTcpSocket &socket() const { return m_socket; }
    // The socket's state; while connectToHost() tries the host's addresses, looking up or connecting.
    QAbstractSocket::SocketState state() const;
    // Every address of host in turn (HostConnector), each with connectLimitMs to connect; the
    // connection that wins becomes the socket's. Failing them all is failed() with the last
    // address's error, then closed(), as for any socket that failed to connect.
    void connectToHost(const QString &host, quint16 port);
    void setConnectLimit(int ms) { m_connectLimitMs = ms; }
    // How host names are looked up; tests hand in their own.
    void setResolver(HostConnector::Resolver resolver) { m_connector.setResolver(std::move(resolver)); }
    // Closes from this side: what is still to be written goes out first; the exchange on the wire
    // ends without an answer for its try, the queued ones unsent.
    void close();

    // --- receive buffer -----------------------------------------------------------------------
    const QByteArray &buffer() const { return m_buffer; }
    void clearBuffer() { m_buffer.clear(); }

    // --- exchanges ----------------------------------------------------------------------------
    void enqueue(Exchange exchange);
    // An exchange is on the wire or waiting for its turn.
    bool busy() const { return m_current || !m_queue.empty(); }
    // Every exchange ends at once (Ended); nothing more of them is sent.
    void endAll();

signals:
    void connected();
    // A socket error, or the peer's close (QAbstractSocket::RemoteHostClosedError). The exchange
    // on the wire ends after the handlers ran: with what the buffer holds, if anything.
    void failed(QAbstractSocket::SocketError error, const QString &text);
    // The socket is closed now, for whatever reason.
    void closed();
    // A line the unsolicited rule took out of the buffer, in the order received.
    void unsolicited(const QByteArray &line);
    void overflowed();

private:
    struct Pending {
        Exchange exchange;
        QByteArray request;
        int tryNumber = 0;
        quint64 id = 0;
    };
    void onConnected();
    void onConnectorConnected(qintptr descriptor);
    void onConnectorFailed(QAbstractSocket::SocketError error, const QString &text);
    void onReadyRead();
    void onError(QAbstractSocket::SocketError error);
    void onStateChanged(QAbstractSocket::SocketState state);
    void onTryTimeout();
    void append(const QByteArray &bytes);
    void takeUnsolicitedLines();
    bool takeAnswer(bool tryOver);
    void startNext();
    void startTry();
    void endConnection(bool peerGone);
    void finishLater(Pending &&p, Outcome outcome, const QByteArray &answer, bool unansweredTry);

    QTcpSocket m_socket;
    HostConnector m_connector;
    // A socket's own default for one address: what Qt waits before it tries the next.
    int m_connectLimitMs = 30000;
    QTimer m_tryTimer;
    QByteArray m_lineEnd = "\r\n";
    qsizetype m_maxBuffer = 64 * 1024;
    std::function<bool(const QByteArray &)> m_unsolicitedRule;
    AnswerRule m_answerRule;
    QByteArray m_buffer;
    bool m_overflowReported = false;
    bool m_closing = false;  // inside close(): the socket's own signals are ours
    bool m_peerGone = false; // an error or the peer's close is being handled
    std::unique_ptr<Pending> m_current;
    quint64 m_started = 0; // exchanges put on the wire so far; names the current one
    std::deque<Exchange> m_queue;
};
