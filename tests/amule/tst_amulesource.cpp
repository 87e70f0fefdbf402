// SPDX-License-Identifier: GPL-3.0-or-later
// The aMule source feeding the download list from a stand-in daemon: the values a row shows, how
// aMule's states and priorities read, a download that finishes, one that is cancelled, Clear
// Completed while aMule still lists the finished file, and a daemon that goes away.
#include "ActivityLog.h"
#include "AmuleSource.h"
#include "AmuleValues.h"
#include "DownloadList.h"
#include "EcStandIn.h"

#include <QTest>

using namespace EcStandInData;

namespace {

// Checks how AmuleSource turns a daemon's answers into rows of a DownloadList. The tests with data
// tables call AmuleValues directly; the others start a StandIn, point a source at it and wait with
// QTRY checks, since sockets and timers move only while the event loop runs. Those tests call fast
// before start, so that the client works with timings short enough for a test. What a poll finds
// is decided by the StandIn's queue function, which finishCancelAndClear changes midway through
// its stage variable.
void fast(AmuleSource &source)
{
    source.client().setTimings(50, 400, 300);
}

// Rows count from 1. The names come in row order, so comparing the result checks the order as
// well.
QStringList names(const DownloadList &list)
{
    QStringList out;
    for (int i = 1; i <= list.count(); ++i)
        out << list.PartFile(i).FileName();
    return out;
}

// Gives the first row of that name, or nullptr. The pointer leads into the list, so use it before
// the list changes again.
const Download *byName(const DownloadList &list, const QString &name)
{
    for (int i = 1; i <= list.count(); ++i)
        if (list.PartFile(i).FileName() == name)
            return &list.at(i);
    return nullptr;
}

} // namespace

class TestAmuleSource : public QObject {
    Q_OBJECT

private slots:
    void statusText_data();
    void statusText();
    void priorityText_data();
    void priorityText();
    void typeAndFormat_data();
    void typeAndFormat();
    void rowsAsAmuleTellsThem();
    void finishCancelAndClear();
    void daemonGoesAway();
    void wrongPasswordOneLine();
};

void TestAmuleSource::statusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("transferring");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("text");
    // States 0 and 1 read alike: what is shown depends on whether a source sends or bytes arrive.
    QTest::newRow("ready, no source sends") << 0 << false << 0 << 0 << QStringLiteral("Looking...");
    QTest::newRow("empty, no source sends") << 1 << false << 0 << 0 << QStringLiteral("Looking...");
    QTest::newRow("ready, a source sends") << 0 << false << 2 << 0 << QStringLiteral("Transferring...");
    // Speed alone is enough: no source is counted as sending, yet 1200 makes it a transfer.
    QTest::newRow("empty, bytes arrive") << 1 << false << 0 << 1200 << QStringLiteral("Transferring...");
    QTest::newRow("paused") << 7 << false << 0 << 0 << QStringLiteral("Paused");
    QTest::newRow("stopped") << 7 << true << 0 << 0 << QStringLiteral("Paused");
    // Stopped outweighs the rest: one sending source and a speed of 100 still read as Paused.
    QTest::newRow("stopped while ready") << 0 << true << 1 << 100 << QStringLiteral("Paused");
    QTest::newRow("complete") << 9 << false << 0 << 0 << QStringLiteral("Completed");
    QTest::newRow("completing") << 8 << false << 0 << 0 << QStringLiteral("Completing...");
    QTest::newRow("waiting for hash") << 2 << false << 0 << 0 << QStringLiteral("Hashing...");
    QTest::newRow("hashing") << 3 << false << 0 << 0 << QStringLiteral("Hashing...");
    QTest::newRow("allocating") << 10 << false << 0 << 0 << QStringLiteral("Allocating...");
    QTest::newRow("error") << 4 << false << 0 << 0 << QStringLiteral("Error");
    QTest::newRow("no disk space") << 5 << false << 0 << 0 << QStringLiteral("Insufficient disk space");
    QTest::newRow("aMule's unknown") << 6 << false << 0 << 0 << QStringLiteral("Unknown Status 6");
    // An unknown number is shown as it is, and neither the 3 sources nor the speed of 9 turn it
    // into a transfer.
    QTest::newRow("a state of a later aMule") << 42 << false << 3 << 9 << QStringLiteral("Unknown Status 42");
}

void TestAmuleSource::statusText()
{
    QFETCH(int, status);
    QFETCH(bool, stopped);
    QFETCH(int, transferring);
    QFETCH(int, speed);
    QFETCH(QString, text);
    AmuleDownload d;
    // The cast lets numbers without a name of their own, such as 42, reach StatusText as they
    // could from a daemon.
    d.status = Ec::FileStatus(status);
    d.stopped = stopped;
    d.transferringSources = transferring;
    d.speed = speed;
    QCOMPARE(AmuleValues::StatusText(d), text);
}

void TestAmuleSource::priorityText_data()
{
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("text");
    // The numbers do not rise with the priority: 4 is the lowest level, below 0.
    QTest::newRow("very low") << 4 << QStringLiteral("Sehr niedrig");
    QTest::newRow("low") << 0 << QStringLiteral("Niedrig");
    QTest::newRow("normal") << 1 << QStringLiteral("Normal");
    QTest::newRow("high") << 2 << QStringLiteral("Hoch");
    QTest::newRow("very high") << 3 << QStringLiteral("Sehr hoch");
    // An automatic priority is the level plus 10, so 10 is 0 and 12 is 2; the level itself is not
    // shown.
    QTest::newRow("auto, now low") << 10 << QStringLiteral("Auto");
    QTest::newRow("auto, now high") << 12 << QStringLiteral("Auto");
    QTest::newRow("unknown") << 7 << QStringLiteral("Unknown Priority 7");
    // 15 would be 10 plus 5, and 5 is not one of the levels, so the number is shown instead of
    // Auto.
    QTest::newRow("unknown above auto") << 15 << QStringLiteral("Unknown Priority 15");
}

void TestAmuleSource::priorityText()
{
    QFETCH(int, priority);
    QFETCH(QString, text);
    QCOMPARE(AmuleValues::PriorityText(quint8(priority)), text);
}

void TestAmuleSource::typeAndFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("type");
    // The extension is expected in small letters, however the name writes it.
    QTest::newRow("video") << QStringLiteral("Urlaub.MKV") << QStringLiteral("mkv")
                           << QStringLiteral("Video");
    QTest::newRow("audio") << QStringLiteral("Lied.mp3") << QStringLiteral("mp3") << QStringLiteral("Audio");
    QTest::newRow("image") << QStringLiteral("Bild.jpeg") << QStringLiteral("jpeg")
                           << QStringLiteral("Image");
    QTest::newRow("document") << QStringLiteral("Brief.pdf") << QStringLiteral("pdf")
                              << QStringLiteral("Doc");
    QTest::newRow("program") << QStringLiteral("setup.exe") << QStringLiteral("exe") << QStringLiteral("Pro");
    // Just the last extension counts: tar.gz gives gz.
    QTest::newRow("archive, filed as program")
        << QStringLiteral("alles.tar.gz") << QStringLiteral("gz") << QStringLiteral("Pro");
    QTest::newRow("CD image, filed as program")
        << QStringLiteral("disk.iso") << QStringLiteral("iso") << QStringLiteral("Pro");
    QTest::newRow("unknown extension") << QStringLiteral("daten.xyz") << QStringLiteral("xyz") << QString();
    QTest::newRow("no extension") << QStringLiteral("README") << QString() << QString();
    // Nothing follows the dot, so this reads like a name without an extension.
    QTest::newRow("dot at the end") << QStringLiteral("seltsam.") << QString() << QString();
}

void TestAmuleSource::typeAndFormat()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QString, type);
    QCOMPARE(AmuleValues::FileFormat(name), format);
    QCOMPARE(AmuleValues::FileType(name), type);
}

void TestAmuleSource::rowsAsAmuleTellsThem()
{
    StandIn daemon;
    daemon.queue = [](int) {
        // Both sizes are chosen for the checks below: 5000000000 needs more than 32 bits, and
        // 2500000000 of it is 50 percent. Priority 12 is an automatic one.
        EcTag a = fullFile(1, QStringLiteral("Schöne Grüße.mkv"), 5000000000ULL, 2500000000ULL, 0, 12);
        a.children.append(EcTag::number(Ec::Tag::PartFileSourceCountXfer, 2));
        // fullFile has already put in a speed tag of 0. This one comes after it, and the row is
        // expected to show its 204800.
        a.children.append(EcTag::number(Ec::Tag::PartFileSpeed, 204800));
        return EcPacket{Ec::Op::SharedFiles, {a, fullFile(2, QStringLiteral("b.mp3"), 999, 0, 7, 2)}};
    };
    DownloadList list;
    ActivityLog log;
    AmuleSource source(list, log);
    fast(source);
    source.start(QStringLiteral("127.0.0.1"), daemon.port(), EcClient::PasswordHash(Password));
    // Both files come in one answer, so a count of 2 means that the rows are complete.
    QTRY_COMPARE(list.count(), 2);
    // The event loop does not run again before stop, so no poll can change the row behind this
    // reference during the checks.
    const Download &a = list.at(1);
    QCOMPARE(a.Key, AmuleSource::KeyFor(QStringLiteral("127.0.0.1"), daemon.port(), QByteArray(16, char(1))));
    QCOMPARE(a.State, DownloadState::Active);
    const clsPartFile &r = a.PartFile;
    QCOMPARE(r.FileName(), QStringLiteral("Schöne Grüße.mkv"));
    QCOMPARE(r.FileFormat(), QStringLiteral("mkv"));
    QCOMPARE(r.FileType(), QStringLiteral("Video"));
    QCOMPARE(r.Size(), 5000000000LL);
    QCOMPARE(r.SizeCopied(), 2500000000LL);
    QCOMPARE(r.PercentComplete(), 50);
    QCOMPARE(r.Speed(), 204800); // aMule's own measure
    QCOMPARE(r.Status(), QStringLiteral("Transferring..."));
    QCOMPARE(r.Priority(), QStringLiteral("Auto"));
    // fullFile builds the hash by repeating the id 16 times; id 1 therefore gives 01 sixteen times
    // as text.
    QCOMPARE(r.id(), QStringLiteral("01010101010101010101010101010101"));
    QCOMPARE(list.PartFile(2).Status(), QStringLiteral("Paused"));
    QCOMPARE(list.PartFile(2).Priority(), QStringLiteral("Hoch"));
    // The version is the one the StandIn sends with its AuthOk.
    QCOMPARE(source.status(),
             QStringLiteral("Verbunden mit aMule 2.3.3 unter 127.0.0.1:%1, 2 Downloads").arg(daemon.port()));
    // Stopping takes the source's rows out of the list at once, without waiting for the event
    // loop.
    source.stop();
    QCOMPARE(list.count(), 0);
    QCOMPARE(source.status(), QStringLiteral("Aus"));
}

void TestAmuleSource::finishCancelAndClear()
{
    StandIn daemon;
    int stage = 0;
    // stage is captured by reference, so setting it below changes the next answer without a new
    // connection.
    daemon.queue = [&stage](int) {
        EcPacket p{Ec::Op::SharedFiles, {}};
        switch (stage) {
        case 0: // both running
            // The three differ in what their later absence means: the second has 100 of 1000
            // bytes, the third has them all and is in state 8, completing.
            p.tags = {fullFile(1, QStringLiteral("fertig.avi"), 1000, 900, 0, 1),
                      fullFile(2, QStringLiteral("weg.avi"), 1000, 100, 0, 1),
                      fullFile(3, QStringLiteral("ganz.avi"), 1000, 1000, 8, 1)};
            break;
        case 1: // the first finished, the second cancelled, the third gone to Incoming
            p.tags = {fullFile(1, QStringLiteral("fertig.avi"), 1000, 1000, 9, 1)};
            break;
        default: // aMule let go of the finished one
            break;
        }
        return p;
    };
    DownloadList list;
    ActivityLog log;
    AmuleSource source(list, log);
    fast(source);
    source.start(QStringLiteral("127.0.0.1"), daemon.port(), EcClient::PasswordHash(Password));
    QTRY_COMPARE(list.count(), 3);
    QCOMPARE(byName(list, QStringLiteral("ganz.avi"))->PartFile.Status(), QStringLiteral("Completing..."));
    stage = 1;
    // Files 2 and 3 are both missing from the answer now. The unfinished one loses its row, while
    // the one that was completing stays and counts as finished.
    QTRY_COMPARE(names(list), (QStringList{QStringLiteral("fertig.avi"), QStringLiteral("ganz.avi")}));
    for (const QString &n : {QStringLiteral("fertig.avi"), QStringLiteral("ganz.avi")}) {
        const Download *d = byName(list, n);
        // For ganz.avi the daemon sends nothing more after state 8, so the completed state and its
        // text have to come from the source itself.
        QCOMPARE(d->State, DownloadState::Completed);
        QCOMPARE(d->PartFile.Status(), QStringLiteral("Completed"));
        QCOMPARE(d->PartFile.PercentComplete(), 100);
        QCOMPARE(d->PartFile.Speed(), 0);
        QCOMPARE(d->PartFile.SizeCopied(), 1000);
    }
    // Clear Completed, as the main window does it: the rows go and do not come back while aMule
    // still lists the finished file.
    std::vector<char> leave;
    // leave counts from 0 and the rows from 1, so entry 0 belongs to row 1. Both rows are
    // completed here, which empties the list.
    for (int i = 1; i <= list.count(); ++i)
        leave.push_back(list.at(i).State == DownloadState::Completed);
    list.remove(leave);
    QCOMPARE(list.count(), 0);
    // Counting answers instead of waiting a fixed time makes sure that the source has really seen
    // the finished file again after its row was removed.
    const int answers = source.client().answers();
    QTRY_VERIFY(source.client().answers() >= answers + 3);
    QCOMPARE(list.count(), 0);
    // From now on the queue is empty, which must not bring a row back either.
    stage = 2;
    QTRY_VERIFY(source.client().answers() >= answers + 6);
    QCOMPARE(list.count(), 0);
}

void TestAmuleSource::daemonGoesAway()
{
    // Held by pointer so that the daemon can end in the middle of the test while the source lives
    // on.
    auto daemon = std::make_unique<StandIn>();
    daemon->queue = [](int) {
        EcTag a = fullFile(1, QStringLiteral("läuft.avi"), 1000, 500, 0, 1);
        a.children.append(EcTag::number(Ec::Tag::PartFileSpeed, 5000));
        EcTag b = fullFile(2, QStringLiteral("fertig.avi"), 1000, 1000, 9, 1);
        return EcPacket{Ec::Op::SharedFiles, {a, b}};
    };
    DownloadList list;
    ActivityLog log;
    AmuleSource source(list, log);
    fast(source);
    // The rows outlive the connection by 1500 ms: enough for the checks right after the loss, and
    // well within the 5000 ms allowed for the running one to leave.
    source.setLostGrace(1500);
    source.start(QStringLiteral("127.0.0.1"), daemon->port(), EcClient::PasswordHash(Password));
    QTRY_COMPARE(list.count(), 2);
    QCOMPARE(list.PartFile(1).Speed(), 5000);
    const quint16 port = daemon->port();
    daemon.reset(); // the daemon ends; its port refuses from now on
    // Waiting shows that the client has noticed the loss; before that the row could still have its
    // old speed.
    QTRY_COMPARE(source.client().state(), EcClient::State::Waiting);
    // The rows stay for a while, with nothing transferred that we could know of.
    QCOMPARE(list.count(), 2);
    // The speed falls from 5000 to 0, but the 500 bytes already there remain.
    QCOMPARE(list.PartFile(1).Speed(), 0);
    QCOMPARE(list.PartFile(1).SizeCopied(), 500);
    // Later the running one leaves; the finished one stays until Clear Completed.
    QTRY_COMPARE_WITH_TIMEOUT(names(list), QStringList{QStringLiteral("fertig.avi")}, 5000);
    // One line for the whole outage, however many tries it took.
    int lost = 0;
    // contains gives a bool, which adds 1 for each line that matches.
    for (const QString &line : log.lines(ActivityLog::List::Status))
        lost += line.contains(QStringLiteral("nicht erreichbar"));
    QCOMPARE(lost, 1);
    QVERIFY(source.status().startsWith(QStringLiteral("Nicht erreichbar: ")));
    Q_UNUSED(port);
}

void TestAmuleSource::wrongPasswordOneLine()
{
    StandIn daemon;
    DownloadList list;
    ActivityLog log;
    AmuleSource source(list, log);
    fast(source);
    const QString wrong = QStringLiteral("falsches-geheimnis");
    source.start(QStringLiteral("127.0.0.1"), daemon.port(), EcClient::PasswordHash(wrong));
    QTRY_COMPARE(source.client().state(), EcClient::State::Refused);
    // A second is longer than the timings set in fast put together (50, 400 and 300), so another
    // try would show up as a second connection.
    QTest::qWait(1000);
    // A refused password is final: the client does not knock again with the same one.
    QCOMPARE(daemon.connections, 1);
    const QStringList lines = log.lines(ActivityLog::List::Status);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral("falsches Passwort")), qPrintable(lines[0]));
    // The line names address and port, so the user can tell which daemon refused.
    QVERIFY(lines[0].contains(QStringLiteral("127.0.0.1:%1").arg(daemon.port())));
    // Neither the password nor its hash reaches the log.
    QVERIFY(!lines[0].contains(wrong));
    // Compared without regard to case, since a hash in hex digits gives away the same in capitals
    // as in small letters.
    QVERIFY(!lines[0].contains(EcClient::PasswordHash(wrong), Qt::CaseInsensitive));
    QCOMPARE(source.status(), QStringLiteral("Anmeldung abgelehnt: falsches Passwort"));
}

QTEST_GUILESS_MAIN(TestAmuleSource)
#include "tst_amulesource.moc"
