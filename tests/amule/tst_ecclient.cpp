// SPDX-License-Identifier: GPL-3.0-or-later
// The EC client against a stand-in daemon on 127.0.0.1 (a real socket, our codec): the login with
// the salted password, the queue in the incremental form, a refused login that is not tried again,
// and the faults of a daemon that refuses, freezes, floods or talks nonsense, each ending in a
// closed connection and one new try per reconnect delay.
#include "EcStandIn.h"
#include "HeldPort.h"

#include <QSignalSpy>
#include <QTest>

using namespace EcStandInData;

namespace {

void fast(EcClient &c)
{
    c.setTimings(50, 400, 300);
}

} // namespace

class TestEcClient : public QObject {
    Q_OBJECT

private slots:
    void loginAndIncrementalQueue_data();
    void loginAndIncrementalQueue();
    void wrongPasswordIsFinal();
    void faults_data();
    void faults();
    void refusedPort();
    void fullQueueWhenIncrementalRefused();
    void saltedAnswer();
};

void TestEcClient::loginAndIncrementalQueue_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::newRow("plain") << quint32(Ec::Flag::Base);
    QTest::newRow("UTF-8 numbers") << quint32(Ec::Flag::Base | Ec::Flag::Utf8Numbers);
    QTest::newRow("zlib") << quint32(Ec::Flag::Base | Ec::Flag::Zlib);
}

void TestEcClient::loginAndIncrementalQueue()
{
    QFETCH(quint32, flags);
    StandIn daemon;
    daemon.flags = flags;
    daemon.queue = [](int n) {
        EcPacket p{Ec::Op::SharedFiles, {}};
        if (n == 0) {
            p.tags = {fullFile(7, QStringLiteral("Grüße.mkv"), 5000000000ULL, 1000, 0, 12),
                      fullFile(9, QStringLiteral("b.avi"), 300, 300, 7, 2), EcTag::empty(0x0600)};
        } else if (n == 1) {
            // Only what changed: the first got bytes, the second nothing.
            p.tags = {file(7, {EcTag::number(Ec::Tag::PartFileSizeDone, 4000000000ULL),
                               EcTag::number(Ec::Tag::PartFileSpeed, 51200)}),
                      file(9, {})};
        } else {
            p.tags = {file(7, {})}; // the second has left the queue
        }
        return p;
    };
    EcClient client;
    fast(client);
    QSignalSpy updates(&client, &EcClient::downloadsUpdated);
    client.start(QStringLiteral("127.0.0.1"), daemon.port(), EcClient::PasswordHash(Password));
    QTRY_COMPARE(client.state(), EcClient::State::Connected);
    QCOMPARE(client.serverVersion(), QStringLiteral("2.3.3"));
    QTRY_VERIFY(updates.size() >= 1);
    QCOMPARE(client.downloads().size(), 2);
    QCOMPARE(client.downloads()[0].name, QStringLiteral("Grüße.mkv"));
    QCOMPARE(client.downloads()[0].size, 5000000000LL);
    QCOMPARE(client.downloads()[0].priority, quint8(12));
    QCOMPARE(client.downloads()[1].status, Ec::FileStatus::Paused);
    QCOMPARE(client.downloads()[1].hash, QByteArray(16, char(9)));
    QTRY_VERIFY(updates.size() >= 2);
    QCOMPARE(client.downloads()[0].done, 4000000000LL);
    QCOMPARE(client.downloads()[0].speed, 51200);
    QCOMPARE(client.downloads()[0].name, QStringLiteral("Grüße.mkv")); // kept from the first answer
    QCOMPARE(client.downloads()[1].done, 300);
    QTRY_VERIFY(updates.size() >= 3);
    QCOMPARE(client.downloads().size(), 1);
    // Only requests aMule answers: the login, then the incremental queue, one at a time.
    QCOMPARE(daemon.requests.mid(0, 3),
             (QList<Ec::Op>{Ec::Op::AuthReq, Ec::Op::AuthPasswd, Ec::Op::GetUpdate}));
    QVERIFY(!daemon.requests.mid(2).contains(Ec::Op::AuthReq));
    QCOMPARE(daemon.connections, 1);
}

void TestEcClient::wrongPasswordIsFinal()
{
    StandIn daemon;
    EcClient client;
    fast(client);
    client.start(QStringLiteral("127.0.0.1"), daemon.port(),
                 EcClient::PasswordHash(QStringLiteral("falsch")));
    QTRY_COMPARE(client.state(), EcClient::State::Refused);
    QCOMPARE(client.problem(), QStringLiteral("falsches Passwort"));
    // Several reconnect delays later it has not tried again.
    QTest::qWait(1500);
    QCOMPARE(daemon.connections, 1);
    QCOMPARE(client.state(), EcClient::State::Refused);
    // A new start (the user entered the password) tries once more.
    client.start(QStringLiteral("127.0.0.1"), daemon.port(), EcClient::PasswordHash(Password));
    QTRY_COMPARE(client.state(), EcClient::State::Connected);
    QCOMPARE(daemon.connections, 2);
}

void TestEcClient::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("problem");
    QTest::newRow("frozen: accepts, never answers")
        << 0 << QStringLiteral("keine Antwort innerhalb von 0.4 s");
    QTest::newRow("header announcing 100 MB") << 1 << QStringLiteral("Antwort zu groß");
    QTest::newRow("not EC at all") << 2 << QStringLiteral("unbekannte Paketkennung");
    QTest::newRow("closes after the salt") << 3 << QStringLiteral("Verbindung von aMule getrennt");
    QTest::newRow("a zlib bomb") << 4 << QStringLiteral("Antwort zu groß");
}

void TestEcClient::faults()
{
    QFETCH(int, fault);
    QFETCH(QString, problem);
    StandIn daemon;
    switch (fault) {
    case 0:
        daemon.answer = [](const EcPacket &) { return std::nullopt; };
        break;
    case 1:
        daemon.rawAnswer = [](const EcPacket &) { return QByteArray::fromHex("0000002006400000"); };
        break;
    case 2:
        daemon.rawAnswer = [](const EcPacket &) { return QByteArray("HTTP/1.0 400 Bad Request\r\n\r\n"); };
        break;
    case 3:
        daemon.answer = [&daemon](const EcPacket &p) -> std::optional<EcPacket> {
            if (p.op == Ec::Op::AuthPasswd) {
                QMetaObject::invokeMethod(
                    &daemon, [&daemon] { daemon.dropAll(); }, Qt::QueuedConnection);
                return std::nullopt;
            }
            return daemon.normal(p);
        };
        break;
    case 4: {
        // 80 MB of zeros deflate to about 80 KB: within the wire limit, past the inflated one.
        EcTag big = EcTag::empty(0x0301);
        big.data = QByteArray(80 * 1024 * 1024, '\0');
        const QByteArray bomb =
            EcCodec::Encode(EcPacket{Ec::Op::SharedFiles, {big}}, Ec::Flag::Base | Ec::Flag::Zlib);
        QVERIFY(bomb.size() < 1024 * 1024);
        daemon.rawAnswer = [bomb](const EcPacket &p) {
            return p.op == Ec::Op::GetUpdate ? bomb : QByteArray();
        };
        break;
    }
    }
    EcClient client;
    fast(client);
    client.start(QStringLiteral("127.0.0.1"), daemon.port(), EcClient::PasswordHash(Password));
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), EcClient::State::Waiting, 10000);
    QCOMPARE(client.problem(), problem);
    QCOMPARE(daemon.connections, 1);
    // One new try per reconnect delay, no storm.
    QTRY_COMPARE_WITH_TIMEOUT(daemon.connections, 2, 10000);
    QTest::qWait(150);
    QCOMPARE(daemon.connections, 2);
    client.stop();
    QCOMPARE(client.state(), EcClient::State::Off);
}

void TestEcClient::refusedPort()
{
    HeldPort closed; // bound, not listening: connections are refused
    QVERIFY(closed.port());
    EcClient client;
    fast(client);
    client.start(QStringLiteral("127.0.0.1"), closed.port(), EcClient::PasswordHash(Password));
    QTRY_COMPARE(client.state(), EcClient::State::Waiting);
    QCOMPARE(client.problem(), QStringLiteral("Verbindung abgelehnt"));
    // It keeps trying, once per delay.
    QSignalSpy states(&client, &EcClient::stateChanged);
    QTRY_VERIFY_WITH_TIMEOUT(states.count() >= 2, 3000);
    QCOMPARE(client.state(), EcClient::State::Waiting);
}

void TestEcClient::fullQueueWhenIncrementalRefused()
{
    // A daemon that answers the incremental request with FAILED gets the full queue request.
    StandIn daemon;
    daemon.answer = [&daemon](const EcPacket &p) -> std::optional<EcPacket> {
        if (p.op == Ec::Op::GetUpdate)
            return EcPacket{Ec::Op::Failed, {}};
        if (p.op == Ec::Op::GetDloadQueue)
            return EcPacket{Ec::Op::DloadQueue, {fullFile(3, QStringLiteral("c.iso"), 10, 5, 0, 1)}};
        return daemon.normal(p);
    };
    EcClient client;
    fast(client);
    client.start(QStringLiteral("127.0.0.1"), daemon.port(), EcClient::PasswordHash(Password));
    QTRY_COMPARE(client.downloads().size(), 1);
    QTRY_VERIFY(daemon.requests.count(Ec::Op::GetDloadQueue) >= 2);
    QCOMPARE(daemon.requests.count(Ec::Op::GetUpdate), 1);
    QCOMPARE(client.state(), EcClient::State::Connected);
}

void TestEcClient::saltedAnswer()
{
    // A salt and the answer a real amuled accepted for the password "secret".
    const QString hash = EcClient::PasswordHash(QStringLiteral("secret"));
    QCOMPARE(hash, QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69"));
    QCOMPARE(EcClient::SaltedAnswer(hash, 13964521408378416352ULL).toHex(),
             QByteArray("015ed5eeb215465c2de1197a4b9c5e7b"));
    // The stored hash may be written in capitals (hand-edited settings).
    QCOMPARE(EcClient::SaltedAnswer(hash.toUpper(), 13964521408378416352ULL).toHex(),
             QByteArray("015ed5eeb215465c2de1197a4b9c5e7b"));
}

QTEST_GUILESS_MAIN(TestEcClient)
#include "tst_ecclient.moc"
