// SPDX-License-Identifier: GPL-3.0-or-later
// The link against a real stand-in server over loopback: handshake, receiving, command exchange.

#include "LinkRig.h"

#include "AnsiText.h"
#include "basFunctions.h"
#include "basWindows.h"
#include "UnansweredPort.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

class tst_LcdLink : public QObject {
    Q_OBJECT
private slots:
    void init() { resetLinkTest(m_log, m_settings); }

    void parseVersion_data();
    void parseVersion();
    void verifyServer_data();
    void verifyServer();
    void connectHost_data();
    void connectHost();
    void showVar_data();
    void showVar();
    void splitAnswer_data();
    void splitAnswer();
    void wireText_data();
    void wireText();

    void handshake_data();
    void handshake();
    void rejectedVersionStopsAutomaticReconnect();
    void greetingWithoutLineKeepsLastVersion();
    void noGreetingClosesAndRetries();
    void invalidSettingsLeaveSocketClosed_data();
    void invalidSettingsLeaveSocketClosed();
    void connectionRefused();
    void deadPeerDetectionOnEveryConnection();
    void bracketedIPv6Host();
    void firstAddressDead();

    void terminate_data();
    void terminate();
    void terminateDuringExchangeEndsTheWait();
    void configChangeDiscarded();

    void commandNotConnected();
    void commandFramingAndLog();
    void silentServer();
    void staleTextIsNextAnswer();
    void twoLineAnswerKeptWhole();
    void controlCharactersCannotSplitTheLine();
    void queryLcdSize_data();
    void queryLcdSize();
    void peerCloseMidExchange_data();
    void peerCloseMidExchange();
    void localCloseRunsNoCloseHandler();
    void floodIsBounded();

private:
    // Declared before m_settings, whose initializer takes it: members are constructed in order of
    // declaration, so swapping the two would hand over a log that does not exist yet.
    ActivityLog m_log;
    Settings m_settings{m_log};
};

// --- pure functions ---------------------------------------------------------------------------

void tst_LcdLink::parseVersion_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("version");
    // The digits are read as one number once the dots are gone: 3.02.000 becomes 302000, so
    // versions can be compared as integers.
    QTest::newRow("current") << "jaLCDs version 3.02.000" << 302000;
    QTest::newRow("older") << "jaLCDs version 3.01.999" << 301999;
    // Fewer than six digits are filled with zeros on the right: 3.1 gives 31 and then 310000, not
    // 31.
    QTest::newRow("short filled up") << "version 3.1" << 310000;
    QTest::newRow("beta suffix") << "3.01.999-beta" << 301999;
    QTest::newRow("any case") << "JALCDS VERSION V3.02.001" << 302001;
    // 0 stands for "no usable version". It is lower than every real version, so a comparison with
    // a minimum rejects it.
    QTest::newRow("no digits") << "hello there" << 0;
    // Eleven digits do not fit a 32-bit int. The result is 0, not a wrapped number that might pass
    // as a new version.
    QTest::newRow("too large") << "jaLCDs 99999999999" << 0;
    // Text after the number other than a suffix such as -beta makes the whole line unusable, even
    // though it starts with a good version.
    QTest::newRow("words left") << "jaLCDs 3.02.000 (build 7)" << 0;
}

void tst_LcdLink::parseVersion()
{
    QFETCH(QString, line);
    QFETCH(int, version);
    QCOMPARE(LcdLink::ParseVersion(line), version);
}

void tst_LcdLink::verifyServer_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("result");
    QTest::newRow("backslashes") << "\\\\host"
                                 << "host";
    QTest::newRow("slashes") << "//host"
                             << "host";
    // A leading pair of backslashes goes first, then a leading pair of slashes, so this order of
    // the two loses both.
    QTest::newRow("both") << "\\\\//host"
                          << "host";
    // One pair of each kind is removed, not every leading slash: four slashes leave two.
    QTest::newRow("four slashes") << "////host"
                                  << "//host";
    // The reverse order keeps the backslashes: they are not at the start when their turn comes,
    // and after the slashes are gone there is no second look.
    QTest::newRow("slashes then backslashes") << "//\\\\host"
                                              << "\\\\host";
    QTest::newRow("plain") << "localhost"
                           << "localhost";
}

void tst_LcdLink::verifyServer()
{
    QFETCH(QString, server);
    QFETCH(QString, result);
    QCOMPARE(basFunctions::VerifyServer(server), result);
}

void tst_LcdLink::connectHost_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("host");
    // The socket needs the bare address, while the setting may carry the brackets that set an IPv6
    // address apart from a port.
    QTest::newRow("IPv6 in brackets") << "[::1]"
                                      << "::1";
    QTest::newRow("after slashes") << "//[::1]"
                                   << "::1";
    QTest::newRow("with a scope") << "[fe80::1%lo]"
                                  << "fe80::1%lo";
    QTest::newRow("bare IPv6") << "::1"
                               << "::1";
    // Brackets come off just when an IPv6 address is inside. A name, an IPv4 address or nothing at
    // all leaves the text untouched.
    QTest::newRow("name in brackets stays") << "[localhost]"
                                            << "[localhost]";
    QTest::newRow("IPv4 in brackets stays") << "[127.0.0.1]"
                                            << "[127.0.0.1]";
    QTest::newRow("only brackets") << "[]"
                                   << "[]";
    QTest::newRow("plain name") << "localhost"
                                << "localhost";
}

void tst_LcdLink::connectHost()
{
    QFETCH(QString, server);
    QFETCH(QString, host);
    QCOMPARE(LcdLink::ConnectHost(server), host);
}

void tst_LcdLink::showVar_data()
{
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("result");
    QTest::newRow("bit 1 of default") << 1 << 2047 << 0 << true;
    // Bits count from 0. 2047 has bits 0 to 10 set, and bit 11 is 2048, which is outside the mask.
    QTest::newRow("bit 11 of default") << 11 << 2047 << 0 << false;
    // A mask of 0 means "use the current setting". 1048575 has bits 0 to 19 set, so bit 19 is
    // shown; with 2047 in the next row it is not.
    QTest::newRow("mask 0 uses setting") << 19 << 0 << 1048575 << true;
    QTest::newRow("mask 0 setting without bit") << 19 << 0 << 2047 << false;
    // Mask 1 holds bit 0 alone, so bit 1 is off. The mask is not 0, so the setting is not asked.
    QTest::newRow("nothing chosen") << 1 << 1 << 0 << false;
    QTest::newRow("bit 30") << 30 << (1 << 30) << 0 << true;
    // The mask -1 has all bits set, yet a negative position must give false: shifting by a
    // negative count is undefined in C++.
    QTest::newRow("negative bit") << -1 << -1 << 0 << false;
}

void tst_LcdLink::showVar()
{
    QFETCH(int, bit);
    QFETCH(int, mask);
    QFETCH(int, current);
    QFETCH(bool, result);
    QCOMPARE(basFunctions::ShowVar(bit, mask, current, m_log), result);
    // Odd bit numbers are answered quietly, without a message box.
    QVERIFY(boxTexts().isEmpty());
}

void tst_LcdLink::splitAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // An answer is two digits, a separator and the text. The text keeps its line end, as the
    // caller gets it from the buffer.
    QTest::newRow("ok") << "00 OK\r\n" << 0 << "OK\r\n";
    QTest::newRow("code") << "17 busy\r\n" << 17 << "busy\r\n";
    // A code that is not a number counts as 0, the same value as for "00", and the text behind it
    // is still returned.
    QTest::newRow("no number") << "xx abc" << 0 << "abc";
    // Without the third character there is nothing to split: code 0 and empty text.
    QTest::newRow("too short") << "00" << 0 << "";
    QTest::newRow("exactly three") << "05 " << 5 << "";
}

void tst_LcdLink::splitAnswer()
{
    QFETCH(QString, answer);
    QFETCH(int, code);
    QFETCH(QString, text);
    // Starts at -1, a value no row expects, so a call that left the code unwritten would fail the
    // rows that want 0.
    qint32 c = -1;
    QString t;
    LcdLink::SplitAnswer(answer, c, t);
    QCOMPARE(c, code);
    QCOMPARE(t, text);
}

void tst_LcdLink::wireText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The section sign and the umlaut have the same number as byte and as code point. The euro
    // sign and the dagger below do not: they sit at 0x80 and 0x86, as in Windows-1252, where
    // Latin-1 would have control codes.
    QTest::newRow("section sign") << QStringLiteral("\u00A7") << QByteArray("\xA7");
    QTest::newRow("umlaut") << QStringLiteral("\u00E4") << QByteArray("\xE4");
    QTest::newRow("euro") << QStringLiteral("\u20AC") << QByteArray("\x80");
    QTest::newRow("dagger") << QStringLiteral("\u2020") << QByteArray("\x86");
    QTest::newRow("no byte") << QStringLiteral("a\u4E2Db") << QByteArray("a?b");
    // This character takes two UTF-16 units in a QString. It must become one question mark, not
    // one per unit.
    QTest::newRow("outside the plane, one mark") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
}

void tst_LcdLink::wireText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(AnsiText::Encode(text), bytes);
    // A question mark here replaced a character that has no byte, so the original text cannot come
    // back.
    if (!bytes.contains('?'))
        QCOMPARE(AnsiText::Decode(bytes), text);
    // Every byte survives the way back.
    QByteArray all;
    // The loop counts in int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(AnsiText::Encode(AnsiText::Decode(all)), all);
}

// --- handshake --------------------------------------------------------------------------------

void tst_LcdLink::handshake_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("accepted");
    // The lowest version that is accepted; 3.01.999 below is the nearest one under it.
    QTest::newRow("3.02.000") << QByteArray("jaLCDs version 3.02.000\r\n") << false << true;
    // With two lines in the greeting, the first one decides and is logged. The second must not
    // stay in the buffer, where the next command would take it for its answer.
    QTest::newRow("newer, two lines") << QByteArray("jaLCDs version 3.10.000\r\nhello\r\n") << false << true;
    QTest::newRow("3.01.999") << QByteArray("jaLCDs version 3.01.999\r\n") << false << false;
    QTest::newRow("no digits") << QByteArray("welcome\r\n") << false << false;
    // The greeting can arrive in more than one read, so the link has to wait for the line end
    // before it judges the version.
    QTest::newRow("in two pieces") << QByteArray("jaLCDs version 3.02.000\r\n") << true << true;
}

// Accepted and rejected greetings share the first two log lines. After that the accepted link
// stays in state 7 with its timer running, and the rejected one is closed, shows one box and sets
// NoReconnect.
void tst_LcdLink::handshake()
{
    QFETCH(QByteArray, greeting);
    QFETCH(bool, split);
    QFETCH(bool, accepted);
    LinkRig rig(m_settings, m_log);
    rig.server.options.Greeting = greeting;
    rig.server.options.SplitGreeting = split;
    QVERIFY(rig.connect());

    const QStringList status = logLines(m_log, ActivityLog::List::Status);
    // The port comes from the running server, since it differs from run to run.
    QCOMPARE(status.value(0), QStringLiteral("jaLCDs Connect: 127.0.0.1:%1").arg(rig.server.port()));
    const QString firstLine = QString::fromLatin1(greeting.left(greeting.indexOf("\r\n")));
    QCOMPARE(status.value(1), firstLine);
    if (accepted) {
        QCOMPARE(rig.link.State(), 7);
        QVERIFY(rig.link.tmrjaLCDs.isActive());
        QVERIFY(rig.link.ReceiveBuffer().isEmpty());
        QVERIFY(!rig.link.NoReconnect);
        QVERIFY(boxTexts().isEmpty());
    } else {
        const QString m = QStringLiteral(
            "Falsche Version von jaLCDs! Vellamor benötigt mindestens jaLCDs Version 3.02.000!");
        QCOMPARE(boxTexts(), QStringList{m});
        QCOMPARE(status.last(), m);
        QCOMPARE(rig.link.State(), 0);
        QVERIFY(rig.link.NoReconnect);
        QVERIFY(!rig.link.tmrjaLCDs.isActive());
    }
}

void tst_LcdLink::rejectedVersionStopsAutomaticReconnect()
{
    LinkRig rig(m_settings, m_log);
    auto windows = std::make_shared<FixedWindowList>();
    // A jaLCDs window is in the list, so a missing window cannot be the reason why AutoReconnect
    // stays idle below. NoReconnect has to be.
    windows->Windows = {{1, QStringLiteral("jaLCDs 3.01.999"), false}};
    rig.link.setWindowList(windows);
    rig.server.options.Version = QStringLiteral("3.01.999");
    // While the box is up, the link must already be closed and given up.
    int stateDuringBox = -1;
    bool noReconnectDuringBox = false;
    // A box blocks the user, so what matters is the state at the moment it opens. This handler
    // records that and adds the prompt to boxTexts() itself, which the count of boxes at the end
    // relies on.
    m_log.setBoxHandler([&](const QString &prompt, const QString &) {
        boxTexts().append(prompt);
        stateDuringBox = rig.link.State();
        noReconnectDuringBox = rig.link.NoReconnect;
        return basError::BoxButton::Ok;
    });
    QVERIFY(rig.connect());
    QCOMPARE(stateDuringBox, 0);
    QVERIFY(noReconnectDuringBox);

    rig.link.AutoReconnect();
    // Checked straight away: a reconnect waits for a pause before it connects, so the number of
    // connections alone could not show that none is planned.
    QVERIFY(!rig.link.reconnectPending());
    QTest::qWait(50);
    QCOMPARE(rig.server.totalConnections(), 1);

    // The apply button reconnects regardless, and the check runs again with its box.
    QVERIFY(rig.connect());
    QCOMPARE(rig.server.totalConnections(), 2);
    QCOMPARE(boxTexts().size(), 2);
}

// A greeting that never reaches its line end gives no new version, so the check runs on the last
// one known. That fails on the first connection and passes once 302000 has been stored.
void tst_LcdLink::greetingWithoutLineKeepsLastVersion()
{
    LinkRig rig(m_settings, m_log);
    rig.server.options.Greeting = "jaLCDs version 3.02.000";
    QVERIFY(rig.connect());
    QCOMPARE(rig.link.State(), 0); // first of the run: nothing accepted yet
    QCOMPARE(boxTexts().size(), 1);

    rig.link.NoReconnect = false;
    // With no explicit greeting set, the server sends its regular one, which is accepted and
    // stores the version.
    rig.server.options.Greeting.clear();
    QVERIFY(rig.connectAccepted());
    QCOMPARE(rig.link.ServerVersion, 302000);

    rig.server.options.Greeting = "no line end";
    QVERIFY(rig.connectAccepted()); // an earlier greeting was accepted
    // Still the one box from the first attempt: the unfinished greeting was judged by the stored
    // 302000.
    QCOMPARE(boxTexts().size(), 1);
}

// Silence is treated differently from a wrong version: the link closes but NoReconnect stays
// false, so the next scan may try again.
void tst_LcdLink::noGreetingClosesAndRetries()
{
    LinkRig rig(m_settings, m_log);
    auto windows = std::make_shared<FixedWindowList>();
    windows->Windows = {{1, QStringLiteral("jaLCDs 3.02.000"), false}};
    rig.link.setWindowList(windows);
    rig.server.options.SendGreeting = false;
    QVERIFY(rig.connect());
    QCOMPARE(logLines(m_log, ActivityLog::List::Status).last(), QStringLiteral("Keine Antwort"));
    QCOMPARE(rig.link.State(), 0);
    QVERIFY(!rig.link.NoReconnect);

    // The next scan tries again, after its pause.
    rig.server.options.SendGreeting = true;
    rig.link.AutoReconnect();
    QVERIFY(rig.link.reconnectPending());
    // Still one connection: AutoReconnect plans the attempt and does not connect within the call.
    QCOMPARE(rig.server.totalConnections(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.server.totalConnections(), 2, 5000);
    // Both conditions count: the state can tell that the socket is connected, while wireBusy()
    // tells whether an exchange on it is still running.
    QTRY_VERIFY_WITH_TIMEOUT(rig.link.State() == 7 && !rig.link.wireBusy(), 5000);
}

void tst_LcdLink::invalidSettingsLeaveSocketClosed_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    // The port is a good one here, so the empty server name alone has to stop the attempt. The
    // next two rows do it the other way round, with ports just outside 9825 to 9834.
    QTest::newRow("empty server") << "" << 9825;
    QTest::newRow("port 9824") << "127.0.0.1" << 9824;
    QTest::newRow("port 9835") << "127.0.0.1" << 9835;
}

void tst_LcdLink::invalidSettingsLeaveSocketClosed()
{
    QFETCH(QString, server);
    QFETCH(int, port);
    LinkRig rig(m_settings, m_log);
    QVERIFY(rig.connectAccepted());
    rig.link.MinPort = Settings::MinPort;
    rig.link.MaxPort = Settings::MaxPort;
    m_settings.jaLCDsServer.set(server);
    m_settings.jaLCDsPort.set(port);
    // Drops the lines of the first connection, so an empty list below proves that no second
    // attempt was logged.
    m_log.clear();
    rig.link.InitjaLCDs();
    QCOMPARE(rig.link.State(), 0); // closed first, then nothing
    QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
}

void tst_LcdLink::connectionRefused()
{
    LinkRig rig(m_settings, m_log);
    // Listening on port 0 gets a free port from the system. Once the listener is closed, nobody
    // answers there and the connection is refused at once.
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
    m_settings.jaLCDsPort.set(gone.serverPort());
    gone.close();
    QSignalSpy failed(&rig.link, &LcdLink::linkFailed);
    // connect() is true here although the link failed: it tells that the attempt came to an end.
    // Success shows in State(), or through connectAccepted().
    QVERIFY(rig.connect());
    QCOMPARE(rig.link.State(), 0);
    // The number as ever, then where it tried and what to look at.
    const QString line = QStringLiteral("Fehler #10061: Verbindung abgelehnt (%1:%2) – läuft jaLCDs?")
                             .arg(m_settings.jaLCDsServer())
                             .arg(m_settings.jaLCDsPort());
    QCOMPARE(logLines(m_log, ActivityLog::List::Status).last(), line);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), line);
}

// The options belong to the socket descriptor, and a new connection gets a new one. The second
// round fails if they were set just once.
void tst_LcdLink::deadPeerDetectionOnEveryConnection()
{
    LinkRig rig(m_settings, m_log);
    for (int connection = 1; connection <= 2; ++connection) {
        QVERIFY(rig.connectAccepted());
        const int fd = int(rig.link.wskjaLCDs.socketDescriptor());
        QVERIFY(fd >= 0);
        // Returns -1 when the option cannot be read, which matches none of the expected values.
        auto option = [fd](int level, int name) {
            int value = -1;
            socklen_t size = sizeof value;
            return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
        };
        QCOMPARE(option(SOL_SOCKET, SO_KEEPALIVE), 1);
        QCOMPARE(option(IPPROTO_TCP, TCP_KEEPIDLE), LineConnection::KeepAliveIdleS);
        QCOMPARE(option(IPPROTO_TCP, TCP_KEEPINTVL), LineConnection::KeepAliveIntervalS);
        QCOMPARE(option(IPPROTO_TCP, TCP_KEEPCNT), LineConnection::KeepAliveProbes);
        // Keep-alive probes cover a quiet line, and this limit covers sent data that was never
        // acknowledged. It is in milliseconds, the keep-alive times are in seconds.
        QCOMPARE(option(IPPROTO_TCP, TCP_USER_TIMEOUT), LineConnection::UnacknowledgedLimitMs);
        // Noticed within about half a minute, whether data is waiting or the line is quiet.
        QVERIFY(LineConnection::UnacknowledgedLimitMs <= 30000);
        // The longest wait on a quiet line is the idle time plus one interval for each probe that
        // stays unanswered.
        QVERIFY(LineConnection::KeepAliveIdleS +
                    LineConnection::KeepAliveIntervalS * LineConnection::KeepAliveProbes <=
                30);
    }
    QCOMPARE(rig.server.totalConnections(), 2);
}

void tst_LcdLink::bracketedIPv6Host()
{
    // A greeting server of our own on the IPv6 loopback.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback here");
    QList<QTcpSocket *> peers;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        // One signal can stand for several waiting connections, hence the loop. The probe and the
        // link each make one, and both must be greeted.
        while (QTcpSocket *s = server.nextPendingConnection()) {
            peers.append(s);
            s->write("jaLCDs version 3.02.000\r\n");
        }
    });
    LinkRig rig(m_settings, m_log);
    m_settings.jaLCDsServer.set(QStringLiteral("[::1]"));
    m_settings.jaLCDsPort.set(server.serverPort());
    QVERIFY(rig.running()); // the probe finds it too
    QVERIFY(rig.connectAccepted());
    QCOMPARE(rig.link.wskjaLCDs.peerAddress(), QHostAddress(QHostAddress::LocalHostIPv6));
    // The log shows the server as it was set, with brackets, while the socket was given the bare
    // address.
    QCOMPARE(logLines(m_log, ActivityLog::List::Status).value(0),
             QStringLiteral("jaLCDs Connect: [::1]:%1").arg(server.serverPort()));
    for (QTcpSocket *s : peers)
        s->abort();
}

// A name whose first address drops packets (broken IPv6, a firewall) and whose second one is
// jaLCDs: the probe finds it behind the second address, and the link connects there, long before
// the first address's time (half a minute) is up.
void tst_LcdLink::firstAddressDead()
{
    UnansweredPort dead;
    QVERIFY(dead.port() != 0);
    LinkRig rig(m_settings, m_log);
    // The slashes are part of the test: the resolver must get the name without them, and the log
    // line keeps them.
    m_settings.jaLCDsServer.set(QStringLiteral("//zwei.test"));
    QStringList looked;
    rig.link.setResolver(
        [&](const QString &host, quint16 port, QObject *context,
            std::function<void(const QList<HostConnector::Endpoint> &, const QString &)> done) {
            looked << host + u':' + QString::number(port);
            // Both endpoints are on the same loopback address and differ by port, the dead one
            // first. Trying them strictly one after the other would wait for the dead one to time
            // out.
            const QList<HostConnector::Endpoint> endpoints{
                {QHostAddress(QHostAddress::LocalHost), dead.port()},
                {QHostAddress(QHostAddress::LocalHost), port}};
            // Queued, so that the result comes after the resolver has returned, as with a real
            // lookup.
            QMetaObject::invokeMethod(
                context, [=] { done(endpoints, QString()); }, Qt::QueuedConnection);
        });
    QVERIFY(rig.running());
    QVERIFY(rig.connectAccepted());
    QCOMPARE(rig.link.wskjaLCDs.peerPort(), rig.server.port());
    const QString where = QStringLiteral("zwei.test:%1").arg(rig.server.port());
    // One lookup by the probe and one by the link: the connection does not reuse what the probe
    // found.
    QCOMPARE(looked, (QStringList{where, where}));
    QCOMPARE(logLines(m_log, ActivityLog::List::Status).value(0),
             QStringLiteral("jaLCDs Connect: //") + where);
    QVERIFY(rig.tick());
    // The first timer tick goes out over the second address and asks for the display size, so the
    // link is usable and not merely open.
    QCOMPARE(rig.take().value(0), QStringLiteral("lcdsize"));
}

// --- receiving --------------------------------------------------------------------------------

void tst_LcdLink::terminate_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("autostop");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<QString>("left");
    QTest::newRow("autostop on") << QByteArray("terminate\r\n") << 1 << true << "";
    QTest::newRow("capitals") << QByteArray("TERMINATE\r\n") << 1 << true << "";
    // With autostop off the line does nothing, but it is still taken out of the buffer so that no
    // command gets it as an answer.
    QTest::newRow("autostop off") << QByteArray("terminate\r\n") << 0 << false << "";
    QTest::newRow("with an answer") << QByteArray("00 OK\r\nterminate\r\n") << 1 << true << "00 OK\r\n";
    // Without a line end the message may still grow, so it waits in the buffer.
    QTest::newRow("without line end") << QByteArray("terminate") << 1 << false << "terminate";
    // The whole line has to match; a line that merely starts with the word is ordinary text.
    QTest::newRow("inside a line") << QByteArray("terminate now\r\n") << 1 << false << "terminate now\r\n";
}

void tst_LcdLink::terminate()
{
    QFETCH(QByteArray, message);
    QFETCH(int, autostop);
    QFETCH(bool, quits);
    QFETCH(QString, left);
    m_settings.jaLCDsAutostop.set(autostop);
    LinkRig rig(m_settings, m_log);
    QSignalSpy quit(&rig.link, &LcdLink::quitRequested);
    QVERIFY(rig.connectAccepted());
    rig.server.sendToAll(message);
    if (quits)
        QTRY_COMPARE(quit.count(), 1);
    // Gives a second quit signal time to show up, and in the rows that do not quit it lets the
    // message arrive before the buffer is read.
    QTest::qWait(100);
    QCOMPARE(quit.count(), quits ? 1 : 0);
    QCOMPARE(rig.link.quitting(), quits);
    if (!quits)
        QCOMPARE(rig.link.ReceiveBuffer(), left);
}

// A silent server also ends in "00 Fehler", after five tries. What proves the early end here is
// the single command on the wire and the empty status list.
void tst_LcdLink::terminateDuringExchangeEndsTheWait()
{
    m_settings.jaLCDsAutostop.set(1);
    LinkRig rig(m_settings, m_log);
    QSignalSpy quit(&rig.link, &LcdLink::quitRequested);
    QVERIFY(rig.connectAccepted());
    rig.server.options.Answer = false;
    rig.server.options.TerminateAfter = 1;
    m_log.clear();
    const QString answer =
        rig.command(QStringLiteral("setvar LCDstatus"), QStringLiteral("x"), true, false, 5);
    QCOMPARE(answer, QStringLiteral("00 Fehler"));
    QCOMPARE(quit.count(), 1);
    QCOMPARE(rig.take().size(), 1); // no further tries
    QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
    // Nothing more goes out once quitting.
    QCOMPARE(rig.command(QStringLiteral("lcdsize"), QString(), false, true, 5), QStringLiteral("00 Fehler"));
    QTest::qWait(20);
    QVERIFY(rig.take().isEmpty());
}

// Such notices come unasked at any moment. One left in the buffer would be handed out as the
// answer to the next command, so they are dropped on arrival, also with nothing after the colon.
void tst_LcdLink::configChangeDiscarded()
{
    LinkRig rig(m_settings, m_log);
    QSignalSpy quit(&rig.link, &LcdLink::quitRequested);
    QVERIFY(rig.connectAccepted());
    rig.server.sendConfigChange(QStringLiteral("screen 2"));
    rig.server.sendToAll("CONFIGCHANGE:\r\n");
    QTest::qWait(100);
    QVERIFY(rig.link.ReceiveBuffer().isEmpty());
    QCOMPARE(quit.count(), 0);
    QCOMPARE(rig.link.State(), 7);
    // The next exchange gets its own answer.
    QCOMPARE(rig.command(QStringLiteral("lcdsize"), QString(), false, true, 5),
             QStringLiteral("00 lcdsize=20x04\r\n"));
}

// --- command exchange ---------------------------------------------------------------------------

void tst_LcdLink::commandNotConnected()
{
    LinkRig rig(m_settings, m_log);
    // Fails at once, without the "Keine Antwort!" lines that an unanswered try would log.
    QCOMPARE(rig.command(QStringLiteral("lcdsize"), QString(), false, true, 5), QStringLiteral("00 Fehler"));
    QTest::qWait(20);
    QVERIFY(rig.server.receivedBytes().isEmpty());
    QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
}

void tst_LcdLink::commandFramingAndLog()
{
    LinkRig rig(m_settings, m_log);
    QVERIFY(rig.connectAccepted());
    m_log.clear();
    m_log.setClock(TestState::clockAt(QTime(12, 0, 0)));
    m_log.setDebugMode(true);
    rig.server.clear();

    QCOMPARE(rig.command(QStringLiteral("setvar LCDformat3"), QString(), true, false, 5),
             QStringLiteral("00 OK\r\n"));
    QCOMPARE(rig.command(QStringLiteral("setvar LCDfilename"), QStringLiteral("$fix:1:\u00A7  M\u00E4rz.avi"),
                         true, false, 5),
             QStringLiteral("00 OK\r\n"));
    // Without a value there is no trailing space on the wire. Double spaces inside a value are
    // kept, and the section sign and the umlaut go out as one byte each.
    QCOMPARE(rig.server.receivedBytes(),
             QByteArray("setvar LCDformat3\r\nsetvar LCDfilename $fix:1:\xA7  M\xE4rz.avi\r\n"));
    // The log line is put together apart from the wire text: the separating space stays even
    // without a value, which gives two spaces before the arrow.
    QCOMPARE(logLines(m_log, ActivityLog::List::Command),
             (QStringList{QStringLiteral("setvar LCDformat3  -> 00 OK"),
                          QStringLiteral("setvar LCDfilename $fix:1:\u00A7  M\u00E4rz.avi -> 00 OK")}));
    QVERIFY(rig.link.ReceiveBuffer().isEmpty());
}

void tst_LcdLink::silentServer()
{
    LinkRig rig(m_settings, m_log);
    QVERIFY(rig.connectAccepted());
    rig.server.options.Answer = false;
    rig.server.clear();
    m_log.clear();
    // The spaces around the command are deliberate: they go out unchanged on the wire, while the
    // log shows the command trimmed.
    QCOMPARE(rig.command(QStringLiteral(" setvar LCDtype "), QStringLiteral("Video"), true, false, 5),
             QStringLiteral("00 Fehler"));
    QStringList expected;
    for (int i = 1; i <= 5; ++i)
        expected << QStringLiteral("setvar LCDtype Video -> Keine Antwort! (%1. Versuch)").arg(i);
    QCOMPARE(logLines(m_log, ActivityLog::List::Status), expected);
    // The full line is sent again for every try, five times in all.
    QCOMPARE(rig.take(), QStringList(5, QStringLiteral(" setvar LCDtype  Video")));
    QCOMPARE(rig.link.State(), 7); // no answer does not close the link
}

// Answers carry no mark of the command they belong to, so whatever is in the buffer counts as the
// next answer. One extra line shifts all later answers by one.
void tst_LcdLink::staleTextIsNextAnswer()
{
    LinkRig rig(m_settings, m_log);
    QVERIFY(rig.connectAccepted());
    rig.server.options.Answer = false;
    rig.server.sendToAll("99 stale\r\n");
    QTRY_VERIFY(!rig.link.ReceiveBuffer().isEmpty());
    rig.server.options.Answer = true;
    QCOMPARE(rig.command(QStringLiteral("setvar A"), QStringLiteral("1"), true, false, 5),
             QStringLiteral("99 stale\r\n"));
    // Waits for the real answer to the first command, which came too late for it. The second
    // command then finds it in the buffer and returns it as its own.
    QTRY_VERIFY(!rig.link.ReceiveBuffer().isEmpty());
    QCOMPARE(rig.command(QStringLiteral("setvar B"), QStringLiteral("2"), true, false, 5),
             QStringLiteral("00 OK\r\n"));
}

void tst_LcdLink::twoLineAnswerKeptWhole()
{
    LinkRig rig(m_settings, m_log);
    QVERIFY(rig.connectAccepted());
    rig.server.options.Answer = false;
    m_log.setDebugMode(true);
    rig.server.sendToAll("00 one\r\n00 two\r\n");
    // Both lines have to be there before the command is sent, or it might return with the first
    // one alone.
    QTRY_VERIFY(rig.link.ReceiveBuffer().count(QStringLiteral("\r\n")) == 2);
    QCOMPARE(rig.command(QStringLiteral("lcdsize"), QString(), false, false, 5),
             QStringLiteral("00 one\r\n00 two\r\n"));
    const QStringList cmd = logLines(m_log, ActivityLog::List::Command);
    // A two-line answer makes two log entries, and the command stands in front of the first one.
    QCOMPARE(cmd.mid(cmd.size() - 2),
             (QStringList{QStringLiteral("lcdsize -> 00 one"), QStringLiteral("00 two")}));
}

void tst_LcdLink::controlCharactersCannotSplitTheLine()
{
    LinkRig rig(m_settings, m_log);
    QVERIFY(rig.connectAccepted());
    rig.server.clear();
    // A line end marks the end of a command, so one inside a value would start a second command.
    // Each control character becomes one space: two for CR and LF, one for the tab, one for DEL.
    QCOMPARE(rig.command(QStringLiteral("setvar LCDfilename"), QStringLiteral("a\r\nsetvar evil 1\tb\x7f"),
                         true, false, 5),
             QStringLiteral("00 OK\r\n"));
    QCOMPARE(rig.take(), QStringList{QStringLiteral("setvar LCDfilename a  setvar evil 1 b ")});
    QVERIFY(!rig.server.variables().contains(QStringLiteral("evil")));
}

void tst_LcdLink::queryLcdSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("stale");
    QTest::addColumn<int>("expected");
    QTest::newRow("16") << 16 << QByteArray() << 16;
    QTest::newRow("40") << 40 << QByteArray() << 40;
    // The short line is already in the buffer and is taken as the answer. It holds no size, so the
    // width is 20.
    QTest::newRow("too short") << 20 << QByteArray("00 short\r\n") << 20;
    // A width of 0 is not usable, and 20 is taken instead.
    QTest::newRow("zero") << 0 << QByteArray() << 20;
}

void tst_LcdLink::queryLcdSize()
{
    QFETCH(int, width);
    QFETCH(QByteArray, stale);
    QFETCH(int, expected);
    LinkRig rig(m_settings, m_log);
    rig.server.options.Width = width;
    QVERIFY(rig.connectAccepted());
    if (!stale.isEmpty()) {
        rig.server.sendToAll(stale);
        QTRY_VERIFY(!rig.link.ReceiveBuffer().isEmpty());
    }
    rig.link.QueryLcdSize();
    // QueryLcdSize() does not hand back a result; the width is ready once the exchange has
    // settled.
    QVERIFY(rig.settle());
    QCOMPARE(rig.link.LcdWidth, expected);
    QVERIFY(logLines(m_log, ActivityLog::List::Status).last().startsWith(QStringLiteral("lcdsize -> ")));
}

void tst_LcdLink::peerCloseMidExchange_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("close") << false;
    QTest::newRow("reset") << true;
}

void tst_LcdLink::peerCloseMidExchange()
{
    QFETCH(bool, reset);
    LinkRig rig(m_settings, m_log);
    QVERIFY(rig.connectAccepted());
    // Started here so that the check further down shows that the peer's close stops it.
    rig.link.tmrjaLCDs.start();
    (reset ? rig.server.options.ResetAfter : rig.server.options.CloseAfter) = 2;
    m_log.clear();
    QCOMPARE(rig.command(QStringLiteral("setvar A"), QString(), true, false, 5), QStringLiteral("00 OK\r\n"));
    QCOMPARE(rig.command(QStringLiteral("setvar B"), QString(), true, false, 5), QStringLiteral("00 Fehler"));
    QCOMPARE(rig.link.State(), 0);
    QVERIFY(!rig.link.tmrjaLCDs.isActive());
    const QStringList status = logLines(m_log, ActivityLog::List::Status);
    // Close and reset must look the same from outside: one disconnect line and, as the loop below
    // checks, no error line for the reset.
    QCOMPARE(status.count(QStringLiteral("Disconnnected.")), 1);
    for (const QString &l : status)
        QVERIFY2(!l.startsWith(QStringLiteral("Fehler #")), qPrintable(l));
    // One line per command: once the connection is gone, the second command is not tried again.
    QCOMPARE(rig.take().size(), 2);
}

// The counterpart to the peer's close: when the link closes itself, the timer keeps running and
// nothing is logged. The wait lets any late socket signal come in first.
void tst_LcdLink::localCloseRunsNoCloseHandler()
{
    LinkRig rig(m_settings, m_log);
    QVERIFY(rig.connectAccepted());
    rig.link.tmrjaLCDs.start();
    m_log.clear();
    rig.link.CloseLink();
    QTest::qWait(50);
    QCOMPARE(rig.link.State(), 0);
    QVERIFY(rig.link.tmrjaLCDs.isActive());
    QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
}

void tst_LcdLink::floodIsBounded()
{
    LinkRig rig(m_settings, m_log);
    // Two mebibytes, meant to be far more than the buffer may hold.
    rig.server.options.FloodBytes = 2 * 1024 * 1024;
    QVERIFY(rig.connectAccepted());
    int largest = 0;
    (void)QTest::qWaitFor(
        [&] {
            // The predicate returns false on purpose, so the wait lasts its full 500 ms and the
            // buffer size is sampled again and again while data comes in. A look at the end would
            // miss a peak.
            largest = std::max(largest, int(rig.link.ReceiveBuffer().size()));
            return false;
        },
        500);
    QVERIFY(largest > 0);
    QVERIFY(largest <= LcdLink::MaxReceiveBuffer);
    // Older data is dropped during the flood, but it is reported once and does not fill the log.
    QCOMPARE(logLines(m_log, ActivityLog::List::Status)
                 .count(QStringLiteral("Empfangspuffer voll, ältere Daten von jaLCDs verworfen")),
             1);
    QVERIFY(rig.link.ReceiveBuffer().startsWith(u'x')); // cut at a line start
    QCOMPARE(rig.link.State(), 7);
}

// Runs without a GUI application: the message boxes go to a handler set on the log, so no window
// is needed.
QTEST_GUILESS_MAIN(tst_LcdLink)
#include "tst_lcdlink.moc"
