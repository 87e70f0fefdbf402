// SPDX-License-Identifier: GPL-3.0-or-later
// The line connection on its own, over real loopback TCP: framing, answer rules of two protocols,
// the queue of exchanges with its tries and limits, and how exchanges end.

#include "LineConnection.h"
#include "PacedServer.h"

#include <QSignalSpy>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

using Outcome = LineConnection::Outcome;

// The first complete line is the answer; without one there is none, also when the try is over.
qsizetype firstLine(const QByteArray &buffer, bool)
{
    // The return value is how many bytes of the buffer form the answer, with 0 for none yet.
    // "success\nkey A\n" gives 7 + 1 = 8, so the line end belongs to the answer and "key A" does
    // not.
    const qsizetype eol = buffer.indexOf('\n');
    return eol < 0 ? 0 : eol + 1;
}

// Every complete line, and what has come when the try is over.
qsizetype whatCame(const QByteArray &buffer, bool tryOver)
{
    // "welcome 1.0\r\nsecond line\r\n" counts whole, 24 + 2 = 26 bytes. "su" has no line end and
    // counts 0 during a try but 2 once it is over. A tail behind a complete line is left out in
    // both cases.
    const qsizetype last = buffer.lastIndexOf("\r\n");
    return last >= 0 ? last + 2 : (tryOver ? buffer.size() : 0);
}

// What one exchange went through.
struct Record {
    QList<int> unanswered;
    // A count and not a flag, so that an exchange reported twice is noticed.
    int finishedCount = 0;
    // Starts as a real outcome, so it says nothing until finishedCount is 1.
    Outcome outcome = Outcome::Ended;
    QByteArray answer;
};

// The callbacks write through a reference to r, so r must stay alive and in place until the
// exchange has finished.
LineConnection::Exchange exchange(const QByteArray &request, Record &r, int tries = 1, int limitMs = 2000)
{
    LineConnection::Exchange e;
    // The request is copied into the closure because the parameter may be bound to a temporary, as
    // with the literals the tests pass.
    e.request = [request] { return request; };
    e.tries = tries;
    e.tryLimitMs = limitMs;
    e.unanswered = [&r](int n) { r.unanswered.append(n); };
    e.finished = [&r](Outcome o, const QByteArray &a) {
        ++r.finishedCount;
        r.outcome = o;
        r.answer = a;
    };
    return e;
}

bool connectTo(LineConnection &line, const PacedServer &server)
{
    line.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    // Waiting runs the event loop, which the socket needs to connect. After 5 s without a
    // connection the result is false, so callers wrap the call in QVERIFY.
    return QTest::qWaitFor([&] { return line.state() == QAbstractSocket::ConnectedState; }, 5000);
}

} // namespace

// The slots share no members: each builds its own line, and a server where it needs one, so a test
// can run alone or in any order.
class tst_LineConnection : public QObject {
    Q_OBJECT
private slots:
    void anotherProtocolsRules();
    void oneExchangeOnTheWireAtATime();
    void triesThenNoAnswer();
    void waitingTextIsTakenAfterTheSend();
    void endAllEndsEveryExchangeAtOnce();
    void closeEndsTheExchanges();
    // Supplies the rows for the slot of the same name, which runs once per row.
    void peerGoneWithPartialText_data();
    void peerGoneWithPartialText();
    void notConnectedIsNotSent();
    void waitsForTheConnection();
    void greetingWithoutRequest();
    void boundedBuffer();
    void deadPeerDetection();
};

// An LCDproc-like server: lines end in LF, "success" or "huh? ..." answer, "listen"/"ignore"/"key"
// lines come unasked, also in the middle of answers.
void tst_LineConnection::anotherProtocolsRules()
{
    PacedServer server;
    server.lineEnd = "\n";
    server.reply = [](const QByteArray &line) -> QByteArray {
        if (line == "hello")
            return "connect LCDproc 0.5.9 protocol 0.3 lcd wid 20 hgt 4 cellwid 5 cellhgt 8\n";
        // The unasked line comes ahead of the answer here and behind it in the widget_set case, so
        // both positions are covered.
        if (line == "screen_add s1")
            return "listen s1\nsuccess\n";
        if (line.startsWith("widget_set"))
            return "success\nkey A\n";
        return "huh? Invalid command \"" + line + "\"\n";
    };
    QVERIFY(server.listen());
    LineConnection line;
    line.setLineEnd("\n");
    line.setAnswerRule(firstLine);
    // Without this rule firstLine would take "listen s1\n" as the answer to screen_add, and each
    // later answer would be off by one.
    line.setUnsolicitedRule([](const QByteArray &l) {
        return l.startsWith("listen ") || l.startsWith("ignore ") || l.startsWith("key ");
    });
    QSignalSpy unasked(&line, &LineConnection::unsolicited);
    QVERIFY(connectTo(line, server));

    Record r[4];
    const QByteArray requests[4] = {"hello\n", "screen_add s1\n", "widget_set s1 w 1 1 {x}\n", "bogus\n"};
    for (int k = 0; k < 4; ++k)
        line.enqueue(exchange(requests[k], r[k]));
    // The exchanges finish in the order they were queued, so once the last is done the others can
    // be compared without waiting.
    QTRY_COMPARE(r[3].finishedCount, 1);
    QCOMPARE(r[0].answer,
             QByteArray("connect LCDproc 0.5.9 protocol 0.3 lcd wid 20 hgt 4 cellwid 5 cellhgt 8\n"));
    QCOMPARE(r[1].answer, QByteArray("success\n"));
    QCOMPARE(r[2].answer, QByteArray("success\n"));
    QCOMPARE(r[3].answer, QByteArray("huh? Invalid command \"bogus\"\n"));
    for (const Record &x : r) {
        QCOMPARE(x.outcome, Outcome::Answered);
        QCOMPARE(x.finishedCount, 1);
    }
    QCOMPARE(unasked.count(), 2);
    QCOMPARE(unasked.at(0).at(0).toByteArray(), QByteArray("listen s1"));
    QCOMPARE(unasked.at(1).at(0).toByteArray(), QByteArray("key A"));
    QVERIFY(line.buffer().isEmpty());
    QCOMPARE(server.overlaps, 0);
}

void tst_LineConnection::oneExchangeOnTheWireAtATime()
{
    PacedServer server;
    server.delayMs = 20;
    server.reply = [](const QByteArray &l) { return "ok " + l + "\r\n"; };
    QVERIFY(server.listen());
    LineConnection line;
    line.setAnswerRule(whatCame);
    QVERIFY(connectTo(line, server));

    // Each request is built when its turn comes: by then every earlier one has its answer.
    constexpr int N = 6;
    Record r[N];
    int answered = 0;
    QList<int> answeredWhenBuilt;
    for (int k = 0; k < N; ++k) {
        LineConnection::Exchange e = exchange({}, r[k]);
        // k is captured by value because the loop has moved on when this runs; answered is
        // captured by reference so that it is read at the moment the request is built.
        e.request = [&answeredWhenBuilt, &answered, k] {
            answeredWhenBuilt.append(answered);
            return "req " + QByteArray::number(k) + "\r\n";
        };
        // Replaces the callback set by exchange(), as this one must also raise the shared count
        // that the request builders read.
        e.finished = [&r, &answered, k](Outcome o, const QByteArray &a) {
            ++answered;
            ++r[k].finishedCount;
            r[k].outcome = o;
            r[k].answer = a;
        };
        line.enqueue(std::move(e));
    }
    QVERIFY(line.busy());
    QTRY_COMPARE(answered, N);
    QVERIFY(!line.busy());
    QCOMPARE(server.overlaps, 0);
    // Request k is built with k answers in. Building them all on enqueue would give six zeros.
    QCOMPARE(answeredWhenBuilt, (QList<int>{0, 1, 2, 3, 4, 5}));
    for (int k = 0; k < N; ++k) {
        // value() yields an empty entry for a missing line, so a short list fails the comparison
        // instead of asserting.
        QCOMPARE(server.lines.value(k), "req " + QByteArray::number(k));
        QCOMPARE(r[k].answer, "ok req " + QByteArray::number(k) + "\r\n");
    }
}

void tst_LineConnection::triesThenNoAnswer()
{
    PacedServer server;
    // An empty reply leaves the request unanswered, so "quiet" runs into its limit on every try.
    server.reply = [](const QByteArray &l) { return l == "quiet" ? QByteArray() : QByteArray("00 OK\r\n"); };
    QVERIFY(server.listen());
    LineConnection line;
    line.setAnswerRule(whatCame);
    QVERIFY(connectTo(line, server));

    Record quiet, next;
    // Three tries of 100 ms hold the queue for about 300 ms, well inside the time QTRY_COMPARE
    // waits for the next exchange.
    line.enqueue(exchange("quiet\r\n", quiet, 3, 100));
    line.enqueue(exchange("next\r\n", next));
    QTRY_COMPARE(next.finishedCount, 1);
    // Each try is reported by its number, counted from 1, and the last one is reported as well
    // before the exchange ends with NoAnswer.
    QCOMPARE(quiet.unanswered, (QList<int>{1, 2, 3}));
    QCOMPARE(quiet.finishedCount, 1);
    QCOMPARE(quiet.outcome, Outcome::NoAnswer);
    QCOMPARE(next.outcome, Outcome::Answered);
    QCOMPARE(server.lines, (QList<QByteArray>{"quiet", "quiet", "quiet", "next"}));
}

void tst_LineConnection::waitingTextIsTakenAfterTheSend()
{
    PacedServer server;
    server.reply = [](const QByteArray &) { return QByteArray(); };
    QVERIFY(server.listen());
    LineConnection line;
    line.setAnswerRule(whatCame);
    QVERIFY(connectTo(line, server));
    server.sendToAll("99 left over\r\n");
    // No exchange is queued, so the text stays in the buffer. It must have arrived before the
    // request is queued, or this would be an ordinary late answer.
    QTRY_VERIFY(!line.buffer().isEmpty());

    Record r;
    line.enqueue(exchange("ask\r\n", r));
    QCOMPARE(r.finishedCount, 0); // never inside the call
    QTRY_COMPARE(r.finishedCount, 1);
    QCOMPARE(r.outcome, Outcome::Answered);
    QCOMPARE(r.answer, QByteArray("99 left over\r\n"));
    // This waits because the exchange can finish from the buffered text before the server has read
    // the request.
    QTRY_COMPARE(server.lines, QList<QByteArray>{"ask"}); // it was sent all the same
}

void tst_LineConnection::endAllEndsEveryExchangeAtOnce()
{
    PacedServer server;
    server.reply = [](const QByteArray &) { return QByteArray(); };
    QVERIFY(server.listen());
    LineConnection line;
    line.setAnswerRule(whatCame);
    QVERIFY(connectTo(line, server));

    Record r[3];
    for (Record &x : r)
        line.enqueue(exchange("x\r\n", x, 5, 150));
    // All three are queued but only the first is on the wire, so endAll meets both a running
    // exchange and waiting ones.
    QTRY_COMPARE(server.lines.size(), 1);
    line.endAll();
    QVERIFY(!line.busy());
    for (const Record &x : r)
        QCOMPARE(x.finishedCount, 0); // reported from the event loop, not inside endAll
    QTRY_COMPARE(r[2].finishedCount, 1);
    for (const Record &x : r) {
        QCOMPARE(x.finishedCount, 1);
        QCOMPARE(x.outcome, Outcome::Ended);
        // A try cut off by endAll is not reported as unanswered, whereas one cut off by close()
        // is.
        QVERIFY(x.unanswered.isEmpty());
    }
    // Past the try limit: no second try went out, nor the queued ones.
    QTest::qWait(300);
    QCOMPARE(server.lines.size(), 1);
    // endAll ends the exchanges only; the connection stays open.
    QCOMPARE(line.state(), QAbstractSocket::ConnectedState);
}

void tst_LineConnection::closeEndsTheExchanges()
{
    PacedServer server;
    server.reply = [](const QByteArray &) { return QByteArray(); };
    QVERIFY(server.listen());
    LineConnection line;
    line.setAnswerRule(whatCame);
    QSignalSpy failed(&line, &LineConnection::failed);
    QVERIFY(connectTo(line, server));

    Record onWire, queued;
    line.enqueue(exchange("first\r\n", onWire, 5));
    line.enqueue(exchange("second\r\n", queued, 5));
    QTRY_COMPARE(server.lines.size(), 1);
    server.sendToAll("half an ans"); // cut off by our close: not an answer
    // The partial text has to be in the buffer when close() runs. whatCame would accept its 11
    // bytes at the end of a try, so NoAnswer below shows that a close on our side does not count
    // them.
    QTRY_VERIFY(!line.buffer().isEmpty());
    line.close();
    QCOMPARE(onWire.finishedCount + queued.finishedCount, 0);
    QTRY_COMPARE(queued.finishedCount, 1);
    QCOMPARE(onWire.finishedCount, 1);
    // The first request had gone out, so its one try counts as unanswered although four were left.
    // The second never left the queue and is NotSent with no try reported.
    QCOMPARE(onWire.outcome, Outcome::NoAnswer);
    QCOMPARE(onWire.unanswered, QList<int>{1});
    QCOMPARE(queued.outcome, Outcome::NotSent);
    QVERIFY(queued.unanswered.isEmpty());
    // Closing on our own side is not a failure, so no signal is expected.
    QCOMPARE(failed.count(), 0);
    QCOMPARE(server.lines.size(), 1);
}

void tst_LineConnection::peerGoneWithPartialText_data()
{
    QTest::addColumn<bool>("whatCameCounts");
    QTest::newRow("what came counts") << true;
    QTest::newRow("only whole lines count") << false;
}

void tst_LineConnection::peerGoneWithPartialText()
{
    QFETCH(bool, whatCameCounts);
    PacedServer server;
    server.reply = [](const QByteArray &) { return QByteArray(); };
    QVERIFY(server.listen());
    LineConnection line;
    // For "su" the two rules differ only when the try is over: whatCame then gives 2, firstLine
    // still 0.
    line.setAnswerRule([whatCameCounts](const QByteArray &b, bool tryOver) {
        return whatCameCounts ? whatCame(b, tryOver) : firstLine(b, tryOver);
    });
    // The handler of the peer's close runs before the exchange ends, and may close on its side.
    QList<QAbstractSocket::SocketError> errors;
    Record r;
    connect(&line, &LineConnection::failed, this, [&](QAbstractSocket::SocketError e) {
        errors.append(e);
        // A failing QCOMPARE returns from this lambda only; the test function runs on but is
        // marked as failed.
        QCOMPARE(r.finishedCount, 0);
        // Closing here must not change how the exchange ends: "su" still counts in the first row,
        // though a close with no peer gone would give NoAnswer.
        line.close();
    });
    QVERIFY(connectTo(line, server));
    line.enqueue(exchange("ask\r\n", r, 5));
    QTRY_COMPARE(server.lines.size(), 1);
    server.sendToAll("su");
    QTRY_VERIFY(!line.buffer().isEmpty());
    server.closeAll();
    QTRY_COMPARE(r.finishedCount, 1);
    // Exactly one error: the close inside the handler must not raise a second.
    QCOMPARE(errors, QList<QAbstractSocket::SocketError>{QAbstractSocket::RemoteHostClosedError});
    if (whatCameCounts) {
        QCOMPARE(r.outcome, Outcome::Answered);
        QCOMPARE(r.answer, QByteArray("su"));
        QVERIFY(r.unanswered.isEmpty());
    } else {
        QCOMPARE(r.outcome, Outcome::NoAnswer);
        // Five tries were allowed, but none follows the first once the peer is gone.
        QCOMPARE(r.unanswered, QList<int>{1});
    }
    QCOMPARE(server.lines.size(), 1);
}

void tst_LineConnection::notConnectedIsNotSent()
{
    LineConnection line;
    Record r;
    // connectToHost was never called, so there is no connection to wait for and the exchange is
    // turned away, though still only from the event loop.
    line.enqueue(exchange("x\r\n", r));
    QCOMPARE(r.finishedCount, 0);
    QVERIFY(!line.busy());
    QTRY_COMPARE(r.finishedCount, 1);
    QCOMPARE(r.outcome, Outcome::NotSent);
}

void tst_LineConnection::waitsForTheConnection()
{
    PacedServer server;
    QVERIFY(server.listen());
    LineConnection line;
    line.setAnswerRule(whatCame);
    line.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    Record r;
    // Queued without waiting for the connection: while connecting is under way the exchange is
    // held, not refused as NotSent.
    line.enqueue(exchange("early\r\n", r));
    QTRY_COMPARE(r.finishedCount, 1);
    QCOMPARE(r.outcome, Outcome::Answered);
    QCOMPARE(server.lines, QList<QByteArray>{"early"});
}

void tst_LineConnection::greetingWithoutRequest()
{
    PacedServer server;
    server.greeting = "welcome 1.0\r\nsecond line\r\n";
    QVERIFY(server.listen());
    LineConnection line;
    line.setAnswerRule(whatCame);
    Record r;
    // An empty request sends nothing and just waits for text. The slot is connected before
    // connectToHost so that the signal cannot be missed.
    connect(&line, &LineConnection::connected, this, [&] { line.enqueue(exchange({}, r, 1, 3000)); });
    line.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QTRY_COMPARE(r.finishedCount, 1);
    QCOMPARE(r.outcome, Outcome::Answered);
    QCOMPARE(r.answer, QByteArray("welcome 1.0\r\nsecond line\r\n"));
    QVERIFY(server.lines.isEmpty());
}

void tst_LineConnection::boundedBuffer()
{
    PacedServer server;
    QVERIFY(server.listen());
    LineConnection line;
    // The 2000 flood lines make 20890 bytes, about five times this limit, and no exchange is
    // queued that would take text out.
    line.setMaxBuffer(4096);
    QSignalSpy overflowed(&line, &LineConnection::overflowed);
    QVERIFY(connectTo(line, server));
    QByteArray flood;
    for (int k = 0; k < 2000; ++k)
        flood += "line " + QByteArray::number(k) + "\r\n";
    server.sendToAll(flood);
    server.sendToAll("the end\r\n");
    qsizetype largest = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The size is sampled at each poll, so a buffer that grows past the limit on the way
            // can be seen, not just its final size.
            largest = std::max(largest, line.buffer().size());
            // The last line sent must survive, so it is the oldest text that gets dropped.
            return line.buffer().endsWith("the end\r\n");
        },
        5000));
    QVERIFY(largest <= 4096);
    // One signal for the whole flood, however much of it was dropped.
    QCOMPARE(overflowed.count(), 1);
    QVERIFY(line.buffer().startsWith("line ")); // cut at a line start
}

void tst_LineConnection::deadPeerDetection()
{
    PacedServer server;
    QVERIFY(server.listen());
    LineConnection line;
    QVERIFY(connectTo(line, server));
    // The descriptor exists only once the socket is connected. It still belongs to the socket and
    // must not be closed here.
    const int fd = int(line.socket().socketDescriptor());
    auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        // A failed query gives -1, which cannot pass for a switched-on option.
        return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
    };
    QCOMPARE(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    QCOMPARE(option(IPPROTO_TCP, TCP_NODELAY), 1);
    // Keep-alive probes find a dead peer on an idle connection. Idle time and interval are in
    // seconds.
    QCOMPARE(option(IPPROTO_TCP, TCP_KEEPIDLE), LineConnection::KeepAliveIdleS);
    QCOMPARE(option(IPPROTO_TCP, TCP_KEEPINTVL), LineConnection::KeepAliveIntervalS);
    QCOMPARE(option(IPPROTO_TCP, TCP_KEEPCNT), LineConnection::KeepAliveProbes);
    // This covers sent data that is never acknowledged, and unlike the keep-alive times it is in
    // milliseconds.
    QCOMPARE(option(IPPROTO_TCP, TCP_USER_TIMEOUT), LineConnection::UnacknowledgedLimitMs);
}

// Runs with a QCoreApplication, so there is an event loop for the sockets but no display is
// needed.
QTEST_GUILESS_MAIN(tst_LineConnection)
#include "tst_lineconnection.moc"
