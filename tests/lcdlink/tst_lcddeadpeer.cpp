// SPDX-License-Identifier: GPL-3.0-or-later
// A server that vanishes without closing, and one that is alive but silent, over real TCP.
//
// A vanished server is made by taking the loopback interface down. That happens in a network
// namespace of this test process's own, so nothing else on the machine sees it; where no such
// namespace can be made (not root, no namespaces), that case is skipped.

#include "LinkRig.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool setLoopbackUp(bool up)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        if (up)
            ifr.ifr_flags |= IFF_UP;
        else
            ifr.ifr_flags &= ~IFF_UP;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    ::close(fd);
    return ok;
}

int countStarting(const QStringList &lines, const QString &start)
{
    int n = 0;
    for (const QString &l : lines)
        n += l.startsWith(start) ? 1 : 0;
    return n;
}

} // namespace

class tst_LcdDeadPeer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { resetLinkTest(m_log, m_settings); }
    void cleanupTestCase();

    void vanishedServerIsNoticedAndReconnected();
    void silentServerKeepsItsConnection();

private:
    bool m_ownNetwork = false;
    ActivityLog m_log;
    Settings m_settings{m_log};
};

void tst_LcdDeadPeer::initTestCase()
{
    // Only this thread's sockets live in the new namespace; the test opens all of them here.
    m_ownNetwork = ::unshare(CLONE_NEWNET) == 0 && setLoopbackUp(true);
}

void tst_LcdDeadPeer::cleanupTestCase()
{
    if (m_ownNetwork)
        setLoopbackUp(true);
}

void tst_LcdDeadPeer::vanishedServerIsNoticedAndReconnected()
{
    if (!m_ownNetwork)
        QSKIP("no network namespace of our own here (needs root and namespaces)");
    LinkRig rig(m_settings, m_log);
    rig.source.fill(2);
    QVERIFY(rig.connectAccepted());
    QVERIFY(rig.tick());
    QVERIFY(!rig.take().isEmpty());
    m_log.clear();

    // The server goes away without a word: nothing of ours arrives, nothing comes back.
    QVERIFY(setLoopbackUp(false));
    QElapsedTimer gone;
    gone.start();
    qint64 noticedMs = -1;
    connect(&rig.link.wskjaLCDs, &QAbstractSocket::stateChanged, this, [&](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState && noticedMs < 0)
            noticedMs = gone.elapsed();
    });
    rig.link.tmrjaLCDs.start(1000);
    // Before, the kernel kept retrying for a quarter of an hour; now TCP gives up after half a minute.
    QTRY_VERIFY_WITH_TIMEOUT(noticedMs >= 0 && !rig.link.wireBusy(), 50000);
    rig.link.tmrjaLCDs.stop();
    const QStringList status = logLines(m_log, ActivityLog::List::Status);
    qInfo("the vanished server was noticed after %lld ms; status lines: %s", noticedMs,
          qPrintable(status.join(u'|')));
    QVERIFY2(countStarting(status, QStringLiteral("Fehler #")) +
                     status.count(QStringLiteral("Disconnnected.")) ==
                 1,
             qPrintable(status.join(u'|')));
    QCOMPARE(rig.link.State(), 0);
    QVERIFY(!rig.link.NoReconnect);

    // It comes back: the scan's reconnect links again, as after any close, and publishing goes on.
    QVERIFY(setLoopbackUp(true));
    rig.take();
    rig.link.AutoReconnect();
    QTRY_VERIFY_WITH_TIMEOUT(rig.link.State() == 7 && !rig.link.wireBusy(), 10000);
    QVERIFY(rig.server.totalConnections() >= 2); // the probe of the reconnect counts too
    rig.link.tmrjaLCDs.stop();
    QVERIFY(rig.tick());
    QVERIFY(rig.take().contains(QStringLiteral("setvar LCDfilename $fix:1:\u00A7  Datei 1.avi")));
}

void tst_LcdDeadPeer::silentServerKeepsItsConnection()
{
    LinkRig rig(m_settings, m_log);
    rig.source.fill(1);
    QVERIFY(rig.connectAccepted());
    rig.server.options.Answer = false;
    m_log.clear();
    // Tries without answer, well past the time after which a vanished server is given up. The
    // look is taken from a timer, so it also comes while the tick waits for an answer.
    const int triesPastTheLimit = LineConnection::UnacknowledgedLimitMs / LcdLink::AnswerWaitMs + 3;
    bool looked = false;
    int stateThen = -1;
    QStringList statusThen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const QStringList status = logLines(m_log, ActivityLog::List::Status);
        if (looked || status.count() < triesPastTheLimit)
            return;
        looked = true;
        stateThen = rig.link.State();
        statusThen = status;
        rig.link.setQuitting();
    });
    watch.start(100);
    QTimer::singleShot(0, &rig.link, &LcdLink::tmrjaLCDs_Timer);
    QTRY_VERIFY_WITH_TIMEOUT(looked, 55000);
    QCOMPARE(stateThen, 7);
    QCOMPARE(countStarting(statusThen, QStringLiteral("Fehler #")), 0);
    QCOMPARE(statusThen.count(QStringLiteral("Disconnnected.")), 0);
    QCOMPARE(countStarting(statusThen, QStringLiteral("lcdsize -> Keine Antwort! (")), 5);
    QCOMPARE(rig.server.totalConnections(), 1);
}

QTEST_GUILESS_MAIN(tst_LcdDeadPeer)
#include "tst_lcddeadpeer.moc"
