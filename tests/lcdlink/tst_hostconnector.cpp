// SPDX-License-Identifier: GPL-3.0-or-later
// Connecting to a host by each of its addresses: a first address that drops packets does not hold
// the connection up, a refusing one is passed at once, and when none answers the last one's error
// is reported. The addresses come from a resolver of the test's own, all of them on 127.0.0.1.
#include "HeldPort.h"
#include "HostConnector.h"
#include "UnansweredPort.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// A resolver that gives these endpoints for any name, from the event loop as a real lookup does.
HostConnector::Resolver fixed(const QList<HostConnector::Endpoint> &endpoints, const QString &error = {})
{
    return [endpoints,
            error](const QString &, quint16, QObject *context,
                   std::function<void(const QList<HostConnector::Endpoint> &, const QString &)> done) {
        QMetaObject::invokeMethod(
            context, [=] { done(endpoints, error); }, Qt::QueuedConnection);
    };
}

} // namespace

class tst_HostConnector : public QObject {
    Q_OBJECT
private slots:
    void eachAddressInTurn_data();
    void eachAddressInTurn();
    void unknownName();
    void cancelledAttemptSaysNothing();
};

// addresses: the host's addresses in order, "live" (a server that accepts), "dead" (a port whose
// SYNs go unanswered) or "refused" (a port nobody listens on). limitMs: each address's own time.
void tst_HostConnector::eachAddressInTurn_data()
{
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QAbstractSocket::SocketError>("error");
    const auto none = QAbstractSocket::UnknownSocketError;
    // A dead address would hold the attempt for a minute if the next one waited for it.
    QTest::newRow("live") << "live" << 60000 << true << none;
    QTest::newRow("dead, live") << "dead live" << 60000 << true << none;
    QTest::newRow("refused, live") << "refused live" << 60000 << true << none;
    QTest::newRow("dead, dead, refused, live") << "dead dead refused live" << 60000 << true << none;
    QTest::newRow("live, dead") << "live dead" << 60000 << true << none;
    QTest::newRow("refused, refused")
        << "refused refused" << 60000 << false << QAbstractSocket::ConnectionRefusedError;
    QTest::newRow("dead, dead: each its own time")
        << "dead dead" << 1500 << false << QAbstractSocket::SocketTimeoutError;
    QTest::newRow("refused, then dead")
        << "refused dead" << 1500 << false << QAbstractSocket::SocketTimeoutError;
}

void tst_HostConnector::eachAddressInTurn()
{
    QFETCH(QString, addresses);
    QFETCH(int, limitMs);
    QFETCH(bool, connects);
    QFETCH(QAbstractSocket::SocketError, error);

    QTcpServer live;
    QVERIFY(live.listen(QHostAddress::LocalHost, 0));
    UnansweredPort dead;
    HeldPort refused;
    QVERIFY(dead.port() != 0 && refused.port() != 0);
    QList<HostConnector::Endpoint> endpoints;
    for (const QString &a : addresses.split(u' ')) {
        const quint16 port = a == QLatin1String("live")   ? live.serverPort()
                             : a == QLatin1String("dead") ? dead.port()
                                                          : refused.port();
        endpoints << HostConnector::Endpoint{QHostAddress(QHostAddress::LocalHost), port};
    }

    HostConnector connector;
    connector.setResolver(fixed(endpoints));
    QSignalSpy connected(&connector, &HostConnector::connected);
    QSignalSpy failed(&connector, &HostConnector::failed);
    connector.connectTo(QStringLiteral("zwei.test"), 9825, limitMs);
    QVERIFY(connector.busy());
    QVERIFY(connected.isEmpty() && failed.isEmpty()); // nothing from inside the call
    QTRY_VERIFY_WITH_TIMEOUT(connected.size() + failed.size() > 0, 20000);
    QVERIFY(!connector.busy());
    if (!connects) {
        QCOMPARE(connected.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).value<QAbstractSocket::SocketError>(), error);
        return;
    }
    QCOMPARE(failed.size(), 0);
    QCOMPARE(connected.size(), 1);
    // The descriptor is a connection of its own to the live server, and it is the caller's.
    QTcpSocket socket;
    QVERIFY(socket.setSocketDescriptor(connected.first().at(0).value<qintptr>()));
    QCOMPARE(socket.peerPort(), live.serverPort());
    QTRY_VERIFY(live.hasPendingConnections());
    QTcpSocket *accepted = live.nextPendingConnection();
    socket.write("hallo\n");
    QTRY_VERIFY(accepted->canReadLine());
    QCOMPARE(accepted->readLine(), QByteArray("hallo\n"));
    // The attempts that lost are gone: nothing more arrives at the live server, nothing is reported.
    QTest::qWait(300);
    QVERIFY(!live.hasPendingConnections());
    QCOMPARE(connected.size() + failed.size(), 1);
}

void tst_HostConnector::unknownName()
{
    HostConnector connector;
    connector.setResolver(fixed({}, QStringLiteral("Host not found")));
    QSignalSpy failed(&connector, &HostConnector::failed);
    connector.connectTo(QStringLiteral("gibt.es.nicht"), 9825, 1000);
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).value<QAbstractSocket::SocketError>(), QAbstractSocket::HostNotFoundError);
    QVERIFY(!connector.busy());
}

void tst_HostConnector::cancelledAttemptSaysNothing()
{
    UnansweredPort dead;
    QTcpServer live;
    QVERIFY(live.listen(QHostAddress::LocalHost, 0));
    HostConnector connector;
    connector.setResolver(fixed({{QHostAddress(QHostAddress::LocalHost), dead.port()},
                                 {QHostAddress(QHostAddress::LocalHost), live.serverPort()}}));
    QSignalSpy connected(&connector, &HostConnector::connected);
    QSignalSpy failed(&connector, &HostConnector::failed);
    connector.connectTo(QStringLiteral("zwei.test"), 9825, 500);
    QTest::qWait(50); // looked up, the first attempt under way
    connector.cancel();
    QVERIFY(!connector.busy());
    QTest::qWait(1000); // past the stagger and the first address's time
    QCOMPARE(connected.size() + failed.size(), 0);
    QVERIFY(!live.hasPendingConnections());
}

QTEST_GUILESS_MAIN(tst_HostConnector)
#include "tst_hostconnector.moc"
