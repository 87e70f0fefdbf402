// SPDX-License-Identifier: GPL-3.0-or-later
// The aMule source against a real amuled on loopback (Debian's amule-daemon, a home of the test's
// own): its queue in the list as aMule has it, pause and priority changes seen without restarting
// aMule, a wrong password tried once, and the daemon stopped, frozen and started again.
#include "ActivityLog.h"
#include "AmuleDaemon.h"
#include "AmuleSource.h"
#include "DownloadList.h"

#include <QElapsedTimer>
#include <QTest>
#include <csignal>
#include <memory>

namespace {

// One download handed to amuled by link. The same values serve later as the expected row, so
// `hash` is in upper case, the form that `PartFile.id()` is compared with letter for letter.
struct Added {
    QString name;
    quint64 size;
    QString hash;
    QString priority; // amulecmd's word
    bool pause;
};

// Built at the first call. The tests pick entries by index (0 large, 1 low priority, 2 paused), so
// a new entry belongs at the end.
const QList<Added> &added()
{
    static const QList<Added> list = {
        {QStringLiteral("Übergröße-Film.mkv"), 5000000000ULL,
         QStringLiteral("5A5A0000000000000000000000000005"), QStringLiteral("high"), false},
        {QStringLiteral("Schöne-Grüße.avi"), 4500000ULL, QStringLiteral("0A0A0000000000000000000000000045"),
         QStringLiteral("low"), false},
        {QStringLiteral("Kurz-Clip.mp3"), 12345ULL, QStringLiteral("0B0B0000000000000000000000012345"),
         QStringLiteral("auto"), true},
    };
    return list;
}

} // namespace

class TestRealAmuled : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order declared here, and they share one daemon and one list.
    // `queueAsAmuleHasIt` has to come before `pauseAndPrioritySeenAtOnce`, which leaves entry 1 at
    // "Hoch" instead of "Niedrig".
    void initTestCase();
    void cleanupTestCase();
    void queueAsAmuleHasIt_data();
    void queueAsAmuleHasIt();
    void pauseAndPrioritySeenAtOnce();
    void wrongPasswordTriedOnce();
    void daemonStoppedAndStarted();
    void daemonFrozen();

private:
    // The key is made of address, EC port and the hash as 16 raw bytes, not its 32 hex digits.
    // Null when the list has no such row.
    const Download *row(const QString &hash) const
    {
        return m_list.find(AmuleSource::KeyFor(QStringLiteral("127.0.0.1"), m_amule->ecPort(),
                                               QByteArray::fromHex(hash.toLatin1())));
    }
    // Prints the command's output and the daemon's log on failure, because `QVERIFY` by itself
    // would show only the expression.
    bool done(const AmuleDaemon::Result &r) const
    {
        if (!r.Ok)
            qWarning().noquote() << r.Output << '\n' << m_amule->log();
        return r.Ok;
    }
    // Both values in one string, such as "Paused/Niedrig", so that a single wait covers them
    // together. A missing row gives a text instead of a null access, which lets the wait go on and
    // the failure message say what was wrong.
    QString status(const QString &hash) const
    {
        const Download *d = row(hash);
        return d ? d->PartFile.Status() + u'/' + d->PartFile.Priority() : QStringLiteral("(no row)");
    }

    // Members are destroyed in reverse order: `m_source` goes before the list and the log it was
    // built with, and should stay declared after them.
    std::unique_ptr<AmuleDaemon> m_amule;
    DownloadList m_list;
    ActivityLog m_log;
    std::unique_ptr<AmuleSource> m_source;
};

void TestRealAmuled::initTestCase()
{
    // A skip here skips every test, but `cleanupTestCase` still runs, with `m_amule` null.
    if (!AmuleDaemon::installed())
        QSKIP("amuled or amulecmd not installed (Debian packages amule-daemon and amule-utils)");
    m_amule = std::make_unique<AmuleDaemon>();
    QString error;
    QVERIFY2(m_amule->start(&error), qPrintable(error));
    for (const Added &a : added()) {
        QVERIFY(done(m_amule->addLink(a.name, a.size, a.hash)));
        QVERIFY(done(m_amule->setPriority(a.hash, a.priority)));
        if (a.pause)
            QVERIFY(done(m_amule->pause(a.hash)));
    }
    // The source starts only once the queue is complete, so waiting for the row count is enough
    // before the first test.
    m_source = std::make_unique<AmuleSource>(m_list, m_log);
    m_source->start(QStringLiteral("127.0.0.1"), m_amule->ecPort(),
                    EcClient::PasswordHash(m_amule->password()));
    QTRY_COMPARE_WITH_TIMEOUT(m_list.count(), int(added().size()), 15000);
}

void TestRealAmuled::cleanupTestCase()
{
    // The source goes first, or it would take the daemon's end for a lost connection and wait to
    // reconnect.
    m_source.reset();
    if (m_amule && m_amule->isRunning())
        ::kill(pid_t(m_amule->pid()), SIGCONT); // should a check have failed while it was stopped
    if (m_amule)
        m_amule->stop();
}

void TestRealAmuled::queueAsAmuleHasIt_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("priority");
    // 5000000000 is more than 32 bits hold (4294967296); a size cut short on the way would arrive
    // as 705032704.
    QTest::newRow("5 GB, umlauts, high")
        << added()[0].hash << added()[0].name << qint64(5000000000LL) << QStringLiteral("Video")
        << QStringLiteral("Looking...") << QStringLiteral("Hoch");
    QTest::newRow("umlauts, low") << added()[1].hash << added()[1].name << qint64(4500000)
                                  << QStringLiteral("Video") << QStringLiteral("Looking...")
                                  << QStringLiteral("Niedrig");
    QTest::newRow("paused, auto") << added()[2].hash << added()[2].name << qint64(12345)
                                  << QStringLiteral("Audio") << QStringLiteral("Paused")
                                  << QStringLiteral("Auto");
}

void TestRealAmuled::queueAsAmuleHasIt()
{
    QFETCH(QString, hash);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, type);
    QFETCH(QString, status);
    QFETCH(QString, priority);
    const Download *d = row(hash);
    QVERIFY(d);
    QCOMPARE(d->PartFile.FileName(), name);
    QCOMPARE(d->PartFile.Size(), size);
    QCOMPARE(d->PartFile.FileType(), type);
    QCOMPARE(d->PartFile.SizeCopied(), 0);
    QCOMPARE(d->PartFile.PercentComplete(), 0);
    QCOMPARE(d->PartFile.Speed(), 0);
    QCOMPARE(d->PartFile.Status(), status);
    QCOMPARE(d->PartFile.Priority(), priority);
    QCOMPARE(d->PartFile.id(), hash);
}

// Each expected text builds on the step before: the pause keeps "Niedrig", the new priority keeps
// "Paused", and resuming keeps "Hoch".
void TestRealAmuled::pauseAndPrioritySeenAtOnce()
{
    // aMule writes neither of these to its metadata file; over EC they show within the second
    // that the next request takes.
    const Added &a = added()[1];
    QVERIFY(done(m_amule->pause(a.hash)));
    QTRY_COMPARE_WITH_TIMEOUT(status(a.hash), QStringLiteral("Paused/Niedrig"), 2000);
    QVERIFY(done(m_amule->setPriority(a.hash, QStringLiteral("high"))));
    QTRY_COMPARE_WITH_TIMEOUT(status(a.hash), QStringLiteral("Paused/Hoch"), 2000);
    QVERIFY(done(m_amule->resume(a.hash)));
    QTRY_COMPARE_WITH_TIMEOUT(status(a.hash), QStringLiteral("Looking.../Hoch"), 2000);
    QCOMPARE(m_source->client().state(), EcClient::State::Connected);
}

void TestRealAmuled::wrongPasswordTriedOnce()
{
    // A list and a log of its own, so that the counts below concern the refused connection alone.
    DownloadList list;
    ActivityLog log;
    AmuleSource wrong(list, log);
    wrong.start(QStringLiteral("127.0.0.1"), m_amule->ecPort(),
                EcClient::PasswordHash(QStringLiteral("nicht-es")));
    QTRY_COMPARE_WITH_TIMEOUT(wrong.client().state(), EcClient::State::Refused, 10000);
    QCOMPARE(wrong.client().problem(), QStringLiteral("falsches Passwort"));
    // Several reconnect delays later aMule has seen that one login only.
    QTest::qWait(2 * EcClient::ReconnectDelay);
    QCOMPARE(wrong.client().state(), EcClient::State::Refused);
    // Another wrong login to this daemon before this point could raise the count.
    QCOMPARE(m_amule->log().count(QStringLiteral("Unauthorized access attempt")), 1);
    QCOMPARE(log.lines(ActivityLog::List::Status).size(), 1);
    QCOMPARE(list.count(), 0);
    // The right connection went on meanwhile.
    QCOMPARE(m_source->client().state(), EcClient::State::Connected);
}

void TestRealAmuled::daemonStoppedAndStarted()
{
    QString error;
    QVERIFY2(m_amule->stop(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(m_source->client().state(), EcClient::State::Waiting, 10000);
    // The rows stay for a while; aMule is back long before they would go.
    QCOMPARE(m_list.count(), int(added().size()));
    QVERIFY2(m_amule->start(&error), qPrintable(error));
    // An attempt may fail just before the daemon is up, and the next comes a full delay later;
    // hence two delays and 5 s to spare. `m_source` is not started again, so the daemon has to
    // return on the same port.
    QTRY_COMPARE_WITH_TIMEOUT(m_source->client().state(), EcClient::State::Connected,
                              2 * EcClient::ReconnectDelay + 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_list.count(), int(added().size()), 5000);
    QCOMPARE(row(added()[0].hash)->PartFile.Size(), 5000000000LL);
}

void TestRealAmuled::daemonFrozen()
{
    // A stopped process keeps its port: connections are accepted and never answered.
    QVERIFY(m_amule->pid() > 0);
    // The pid was checked above because `kill` with 0 would stop the test's own process group.
    QCOMPARE(::kill(pid_t(m_amule->pid()), SIGSTOP), 0);
    // The freeze may fall right after an answer: up to one poll interval passes before the next
    // request, which then has to time out.
    QTRY_COMPARE_WITH_TIMEOUT(m_source->client().state(), EcClient::State::Waiting,
                              EcClient::RequestTimeout + EcClient::PollInterval + 3000);
    QVERIFY2(m_source->client().problem().startsWith(QStringLiteral("keine Antwort")),
             qPrintable(m_source->client().problem()));
    QCOMPARE(::kill(pid_t(m_amule->pid()), SIGCONT), 0);
    // An attempt begun during the freeze may still have to time out before the next one gets
    // through.
    QTRY_COMPARE_WITH_TIMEOUT(m_source->client().state(), EcClient::State::Connected,
                              EcClient::ReconnectDelay + 2 * EcClient::RequestTimeout + 3000);
    QCOMPARE(m_list.count(), int(added().size()));
}

// No display is needed, yet there is an event loop, which the `QTRY` waits keep running for the
// source's connection.
QTEST_GUILESS_MAIN(TestRealAmuled)
#include "tst_realamuled.moc"
