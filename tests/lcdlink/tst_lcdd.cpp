// SPDX-License-Identifier: GPL-3.0-or-later
// The LCDproc output against a real LCDd (Debian's, text driver), reading the frames LCDd prints:
// what the screens show on 20x4 and 16x2, the rotation from tick to tick, names that need quoting
// and transliteration, screens that go with the downloads and come back, LCDd stopped and started
// again, and LCDd not there at all.
#include "DisplayLayout.h"
#include "DisplayRotation.h"
#include "DownloadSource.h"
#include "FormatByte.h"
#include "HeldPort.h"
#include "LcdDaemon.h"
#include "LcdProcClient.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

namespace {

// An in-memory download list that a test fills and changes between ticks. DisplayRotation reads it
// through the DownloadSource interface, so a change to rows takes effect at the next call of
// next().
class ListSource : public DownloadSource {
public:
    QList<DownloadValues> rows;
    qint32 count() const override { return qint32(rows.size()); }
    bool values(qint32 position, DownloadValues &out) const override
    {
        // Positions count from 1. With two rows, 1 and 2 are valid, while 0 and 3 return false and
        // leave out untouched.
        if (position < 1 || position > rows.size())
            return false;
        out = rows.at(position - 1);
        return true;
    }
};

// Sets only the four fields the tests look at; the others keep what DownloadValues starts with.
DownloadValues download(const QString &name, qint32 percent, qint32 speed, const QString &status)
{
    DownloadValues v;
    v.FileName = name;
    v.PercentComplete = percent;
    v.Speed = speed;
    v.Status = status;
    return v;
}

// Expected speeds are computed with FormatByte instead of spelled out, so these tests do not pin
// down its units or decimals.
QString speed(qint32 bytes)
{
    return FormatByte(bytes) + QStringLiteral("/s");
}

// The client's log, as the activity log would get it.
struct LogRecorder {
    QStringList status; // forced lines
    QStringList debug;
    // Create the recorder before client.start(): the tests count the status lines from the first
    // one on, and a line logged before the connection exists would be missing.
    explicit LogRecorder(LcdProcClient &client)
    {
        QObject::connect(&client, &LcdProcClient::logLine, &client,
                         [this](const QString &text, bool force) { (force ? status : debug) << text; });
    }
};

// Waits through the event loop in steps of 10 ms, so the client's socket and timers keep working
// meanwhile. The result is the state at the end, so a change during the last step still counts as
// reached.
bool waitForState(LcdProcClient &client, LcdProcClient::State state, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (client.state() != state && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    return client.state() == state;
}

// Counts every hyphen in the line, wherever it stands. That suits the bar line, where the text
// beside the bar is only a number and a percent sign.
int dashes(const QString &line)
{
    int n = 0;
    for (const QChar c : line)
        n += c == u'-' ? 1 : 0;
    return n;
}

// Long enough for LCDd to show each of the two screens (4 s each) at least once.
constexpr int BothScreensMs = 12000;

} // namespace

// Each test that needs LCDd starts its own daemon and client, so no screens, counters or log lines
// carry over from one test to the next.
class tst_Lcdd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void downloadAndOverviewOn20x4();
    void rotationAcrossTicks();
    void layoutOn16x2();
    void nameWithQuotesBackslashesLineBreaksAndCyrillic();
    void nameOfTenThousandCharacters();
    void tickWithoutChangeSendsNothing();
    void screensGoWithTheDownloadsAndComeBack();
    void lcddStoppedAndStartedAgain();
    void lcddAbsent();
};

void tst_Lcdd::initTestCase()
{
    QString reason;
    // A QSKIP in initTestCase skips the whole class, so without an installed LCDd lcddAbsent does
    // not run either, although it starts no daemon.
    if (!LcdDaemon::installed(&reason))
        QSKIP(qPrintable(reason));
}

// Checks both screens of a 20x4 display cell by cell: the download of the moment with its bar,
// then the overview with one line per download and the total speed.
void tst_Lcdd::downloadAndOverviewOn20x4()
{
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    LcdProcClient client;
    LogRecorder log(client);
    ListSource source;
    // The two speeds add up to 12595 + 1000 = 13595, which the overview must show as the total.
    source.rows = {download(QStringLiteral("Film.avi"), 57, 12595, QStringLiteral("Transferring...")),
                   download(QStringLiteral("Musik.mp3"), 3, 1000, QStringLiteral("Paused"))};
    DisplayRotation rotation;
    client.start(QStringLiteral("127.0.0.1"), lcdd.port());
    // The content is handed over right after start(), before the connection is ready. The client
    // has to keep it and send it once LCDd has answered.
    client.show(rotation.next(source, 4));
    QVERIFY2(waitForState(client, LcdProcClient::State::Ready, 5000), qPrintable(client.status()));
    QCOMPARE(client.displaySize(), QSize(20, 4));
    QVERIFY(client.status().contains(QStringLiteral("0.5")));

    // LCDd changes screens by itself, so a test cannot just read the current frame; it waits for
    // one that fits the description.
    const LcdDaemon::Frame download = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &f) {
            return f.size() == 4 && f[0].startsWith(QStringLiteral("Film.avi"));
        },
        BothScreensMs);
    QVERIFY2(!download.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));
    QCOMPARE(download[0], QStringLiteral("Film.avi").leftJustified(20));
    // The 20 cells are split into 15 for the bar and 5 for the number: two blanks and "57%" fill
    // the last five.
    QVERIFY2(download[1].endsWith(QStringLiteral("  57%")), qPrintable(download[1]));
    // The text driver draws a bar as '-' cells, a part-filled last cell as one more.
    const int cells = DisplayLayout::FilledCells(57, 15);
    // 57 % of 15 cells is 8.55, so the last cell is only part-filled and the count may differ by
    // one.
    QVERIFY2(qAbs(dashes(download[1]) - cells) <= 1, qPrintable(download[1]));
    // The count alone would accept dashes with gaps; this also demands that the bar starts in the
    // first column and runs on without a break.
    QVERIFY(download[1].startsWith(QString(cells - 1, u'-')));
    QCOMPARE(download[2], QStringLiteral("Transferring...").leftJustified(20));
    QCOMPARE(download[3], speed(12595).rightJustified(20));

    // The overview is recognised by its second line, because the first line reads "Film.avi" on
    // both screens.
    const LcdDaemon::Frame overview = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &f) {
            return f.size() == 4 && f[1].startsWith(QStringLiteral("Musik.mp3"));
        },
        BothScreensMs);
    QVERIFY2(!overview.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));
    QCOMPARE(overview[0], QStringLiteral("Film.avi").leftJustified(20));
    // With two downloads the third line has nothing to show and must be blank, not left over from
    // the other screen.
    QCOMPARE(overview[2], QString(20, u' '));
    // The total includes the paused download's speed and stands at the right end of the last line.
    QCOMPARE(overview[3], (u' ' + speed(13595)).rightJustified(20));
    QVERIFY2(log.debug.isEmpty(), qPrintable(log.debug.join(u'\n'))); // LCDd refused nothing
    QCOMPARE(log.status.size(), 1);                                   // "Verbunden mit ..."
}

// Each show() stands for one tick. The test waits until LCDd displays a tick's download before it
// sends the next, so no step of the rotation can be passed over unseen.
void tst_Lcdd::rotationAcrossTicks()
{
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    LcdProcClient client;
    ListSource source;
    source.rows = {download(QStringLiteral("Eins.avi"), 10, 100, QStringLiteral("Transferring...")),
                   download(QStringLiteral("Zwei.avi"), 20, 200, QStringLiteral("Transferring...")),
                   download(QStringLiteral("Drei.avi"), 30, 300, QStringLiteral("Transferring..."))};
    DisplayRotation rotation;
    client.start(QStringLiteral("127.0.0.1"), lcdd.port());
    // Unlike the other tests, this one waits for Ready before the first show(), so content
    // arriving on a finished connection is covered as well.
    QVERIFY2(waitForState(client, LcdProcClient::State::Ready, 5000), qPrintable(client.status()));
    // Three downloads but four names: the last one checks that the rotation goes from position 3
    // back to position 1.
    for (const char *name : {"Eins.avi", "Zwei.avi", "Drei.avi", "Eins.avi"}) {
        client.show(rotation.next(source, 4));
        const QString shown = QString::fromLatin1(name);
        // The overview can begin with the same name, but its second line holds a file name. The
        // percent sign at the end of that line singles out the download screen.
        const LcdDaemon::Frame f = lcdd.waitForFrame(
            [&shown](const LcdDaemon::Frame &fr) {
                return fr.size() == 4 && fr[0].startsWith(shown) && fr[1].endsWith(u'%');
            },
            BothScreensMs);
        QVERIFY2(!f.isEmpty(), qPrintable(shown + u'\n' + LcdDaemon::show(lcdd.latest())));
    }
}

// On two lines the number and the speed share the second line without a bar, and the overview has
// to fit a name and the total into its last line.
void tst_Lcdd::layoutOn16x2()
{
    LcdDaemon lcdd(16, 2);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    LcdProcClient client;
    ListSource source;
    // There are three downloads for two slots. The third has speed 0, so the total stays 12595 +
    // 1000 + 0 = 13595.
    source.rows = {download(QStringLiteral("Film.avi"), 57, 12595, QStringLiteral("Transferring...")),
                   download(QStringLiteral("Musik.mp3"), 3, 1000, QStringLiteral("Paused")),
                   download(QStringLiteral("Linux.iso"), 99, 0, QStringLiteral("Paused"))};
    DisplayRotation rotation;
    client.start(QStringLiteral("127.0.0.1"), lcdd.port());
    client.show(rotation.next(source, 2));
    QVERIFY2(waitForState(client, LcdProcClient::State::Ready, 5000), qPrintable(client.status()));
    QCOMPARE(client.displaySize(), QSize(16, 2));

    // "57%" takes 3 cells and the speed is padded to 13, which makes exactly the 16 cells of the
    // line, so the frame can be compared as a whole.
    const QString info = QStringLiteral("57%") + speed(12595).rightJustified(13);
    const LcdDaemon::Frame download = lcdd.waitForFrame(
        [&info](const LcdDaemon::Frame &f) { return f.size() == 2 && f[1] == info; }, BothScreensMs);
    QVERIFY2(!download.isEmpty(), qPrintable(info + u'\n' + LcdDaemon::show(lcdd.latest())));
    QCOMPARE(download[0], QStringLiteral("Film.avi").leftJustified(16));

    // Two lines, two slots; the second ends in the total speed.
    const QString total = u' ' + speed(13595);
    // The blank in front of the total is part of the match: it keeps the name and the number apart
    // while the name moves.
    const LcdDaemon::Frame overview = lcdd.waitForFrame(
        [&total](const LcdDaemon::Frame &f) { return f.size() == 2 && f[1].endsWith(total); }, BothScreensMs);
    QVERIFY2(!overview.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));
    QCOMPARE(overview[0], QStringLiteral("Film.avi").leftJustified(16));
    // The name has less room than it needs there, so LCDd moves it through its place.
    const QString start = QStringLiteral("Musik.mp3").left(16 - int(total.size())) + total;
    // First the resting position: the name cut to the cells that the total leaves free, followed
    // by the total.
    QVERIFY2(
        !lcdd.waitForFrame([&start](const LcdDaemon::Frame &f) { return f.size() == 2 && f[1] == start; },
                           BothScreensMs)
             .isEmpty(),
        qPrintable(LcdDaemon::show(lcdd.latest())));
    // Then a frame with the same total but another beginning. A name that was merely cut off would
    // pass the check above and fail here.
    QVERIFY2(!lcdd.waitForFrame(
                      [&total](const LcdDaemon::Frame &f) {
                          return f.size() == 2 && f[1].endsWith(total) &&
                                 !f[1].startsWith(QStringLiteral("Musik"));
                      },
                      BothScreensMs)
                  .isEmpty(),
             qPrintable(LcdDaemon::show(lcdd.latest())));
}

// Checks that text from a download stays text: characters with a meaning in LCDd's command syntax
// must reach the display or become blanks, and must not end or split a command.
void tst_Lcdd::nameWithQuotesBackslashesLineBreaksAndCyrillic()
{
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    LcdProcClient client;
    LogRecorder log(client);
    ListSource source;
    // The line break in the status is followed by a valid LCDd command word. If the break went out
    // unchanged, LCDd would read "widget_del x" as a command of its own.
    source.rows = {
        download(QStringLiteral("A\"B\\C\r\nМосква"), 40, 0, QStringLiteral("Paused\nwidget_del x"))};
    DisplayRotation rotation;
    client.start(QStringLiteral("127.0.0.1"), lcdd.port());
    client.show(rotation.next(source, 4));
    QVERIFY2(waitForState(client, LcdProcClient::State::Ready, 5000), qPrintable(client.status()));
    // The frame is found by its percentage, not by the name, so a wrongly converted name shows up
    // in the comparison below instead of as a timeout.
    const LcdDaemon::Frame f = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &fr) { return fr.size() == 4 && fr[1].endsWith(QStringLiteral("40%")); },
        BothScreensMs);
    QVERIFY2(!f.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));
    // CR and LF each become one blank, hence the two blanks before the transliterated word.
    QCOMPARE(f[0], QStringLiteral("A\"B\\C  Moskva").leftJustified(20));
    // The status is 19 characters long after the conversion and so fits the 20 cells without
    // scrolling.
    QCOMPARE(f[2], QStringLiteral("Paused widget_del x").leftJustified(20));
    QVERIFY2(log.debug.isEmpty(), qPrintable(log.debug.join(u'\n')));
    // This looks at the same question from the daemon's side: its own log must not report a
    // command it could not read.
    QVERIFY2(!lcdd.log().contains(QStringLiteral("Could not parse")), qPrintable(lcdd.log()));
}

// LCDd reads a command into a buffer of 8 KB and drops a client whose command is longer. A name of
// 10,000 characters in the download of the moment and in two slots costs its own lines only: the
// connection stays, the display shows the screen with the name scrolling, and the next ticks go
// through.
void tst_Lcdd::nameOfTenThousandCharacters()
{
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    LcdProcClient client;
    LogRecorder log(client);
    QList<int> updates;
    connect(&client, &LcdProcClient::updated, this, [&updates](int n) { updates << n; });
    // The name has 7 + 10,000 = 10,007 characters, more than the 8 KB buffer holds even before the
    // command word and quotes are added.
    const QString name = QStringLiteral("Anfang ") + QString(10000, u'x');
    ListSource source;
    source.rows = {download(name, 40, 1000, QStringLiteral("Transferring...")),
                   download(name + u'2', 50, 2000, QStringLiteral("Waiting..."))};
    DisplayRotation rotation;
    client.start(QStringLiteral("127.0.0.1"), lcdd.port());
    client.show(rotation.next(source, 4));
    QVERIFY2(waitForState(client, LcdProcClient::State::Ready, 5000), qPrintable(client.status()));
    const LcdDaemon::Frame f = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &fr) { return fr.size() == 4 && fr[1].endsWith(QStringLiteral("40%")); },
        BothScreensMs);
    QVERIFY2(!f.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));
    // The name scrolls, so the moment of the frame decides which part is visible. A run of x is
    // enough to show that the name arrived.
    QVERIFY2(f[0].contains(QStringLiteral("xxxx")), qPrintable(LcdDaemon::show(f))); // a part of the name
    // Each tick waits for its own updated signal before the next one is sent, so three separate
    // updates must get through.
    for (int tick = 0; tick < 3; ++tick) {
        const auto before = updates.size();
        client.show(rotation.next(source, 4));
        QTRY_VERIFY_WITH_TIMEOUT(updates.size() > before, 5000);
    }
    QTest::qWait(1000); // a dropped client would have noticed by now
    // Ready alone would not prove that the connection held, since the client reconnects by itself.
    // The count of status lines below would reveal a loss in between.
    QCOMPARE(client.state(), LcdProcClient::State::Ready);
    QCOMPARE(log.status.size(), 1); // "Verbunden mit LCDd ..." and nothing after it
    QVERIFY2(log.debug.isEmpty(), qPrintable(log.debug.join(u'\n')));
}

// Checks that the client sends only what differs from the display's present content, measured by
// its own command and byte counters.
void tst_Lcdd::tickWithoutChangeSendsNothing()
{
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    LcdProcClient client;
    QList<int> updates;
    connect(&client, &LcdProcClient::updated, this, [&updates](int n) { updates << n; });
    ListSource source;
    source.rows = {download(QStringLiteral("Film.avi"), 57, 12595, QStringLiteral("Transferring..."))};
    DisplayRotation rotation;
    client.start(QStringLiteral("127.0.0.1"), lcdd.port());
    client.show(rotation.next(source, 4));
    QVERIFY2(waitForState(client, LcdProcClient::State::Ready, 5000), qPrintable(client.status()));
    // The first update has to be finished before the counters are read, otherwise its remaining
    // commands would be charged to the second tick.
    QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 1, 5000);
    QVERIFY(updates.first() > 0);
    const quint64 sent = client.commandsSent();
    const quint64 bytes = client.bytesSent();

    client.show(rotation.next(source, 4)); // the same single download again
    // The signal also comes for a tick that sends nothing, with 0 as its number, so the test knows
    // when the tick is done and the counters can be compared.
    QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 2, 5000);
    QCOMPARE(updates.last(), 0);
    QCOMPARE(client.commandsSent(), sent);
    QCOMPARE(client.bytesSent(), bytes);

    source.rows[0].PercentComplete = 58;
    client.show(rotation.next(source, 4));
    QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 3, 5000);
    // Going from 57 to 58 leaves the name, status, speed and overview as they were, so a count of
    // 2 also shows that none of them was sent again.
    QCOMPARE(updates.last(), 2); // the bar and the number beside it
}

void tst_Lcdd::screensGoWithTheDownloadsAndComeBack()
{
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    LcdProcClient client;
    ListSource source;
    source.rows = {download(QStringLiteral("Film.avi"), 57, 12595, QStringLiteral("Transferring..."))};
    DisplayRotation rotation;
    client.start(QStringLiteral("127.0.0.1"), lcdd.port());
    client.show(rotation.next(source, 4));
    QVERIFY2(waitForState(client, LcdProcClient::State::Ready, 5000), qPrintable(client.status()));
    auto ours = [](const LcdDaemon::Frame &f) {
        return f.size() == 4 && f[0].startsWith(QStringLiteral("Film.avi"));
    };
    // Our screen must have been on the display first, so that LCDd's own screen afterwards is a
    // real change.
    QVERIFY2(!lcdd.waitForFrame(ours, BothScreensMs).isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));

    source.rows.clear();
    client.show(rotation.next(source, 4));
    // LCDd has no screen of ours left: it shows its own again.
    const LcdDaemon::Frame server = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &f) {
            return f.join(QString()).contains(QStringLiteral("LCDproc Server"));
        },
        5000);
    QVERIFY2(!server.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));
    // An empty list takes the screens away but not the connection; the next download needs no new
    // handshake.
    QCOMPARE(client.state(), LcdProcClient::State::Ready);

    // A new name is used so that a frame of the earlier download cannot satisfy the wait.
    source.rows = {download(QStringLiteral("Neu.avi"), 1, 10, QStringLiteral("Transferring..."))};
    client.show(rotation.next(source, 4));
    const LcdDaemon::Frame back = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &f) { return f.size() == 4 && f[0].startsWith(QStringLiteral("Neu.avi")); },
        BothScreensMs);
    QVERIFY2(!back.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest())));
}

void tst_Lcdd::lcddStoppedAndStartedAgain()
{
    LcdDaemon lcdd(20, 4);
    QString error;
    QVERIFY2(lcdd.start(&error), qPrintable(error));
    LcdProcClient client;
    LogRecorder log(client);
    ListSource source;
    source.rows = {download(QStringLiteral("Film.avi"), 57, 12595, QStringLiteral("Transferring..."))};
    DisplayRotation rotation;
    client.start(QStringLiteral("127.0.0.1"), lcdd.port());
    client.show(rotation.next(source, 4));
    QVERIFY2(waitForState(client, LcdProcClient::State::Ready, 5000), qPrintable(client.status()));

    // The port is noted before the stop and used again for the restart, because the client keeps
    // trying the address it got in start().
    const quint16 port = lcdd.port();
    lcdd.stop();
    QVERIFY2(waitForState(client, LcdProcClient::State::Waiting, 5000), qPrintable(client.status()));
    // Ticks go on meanwhile; what they bring is shown once LCDd is back.
    source.rows[0].FileName = QStringLiteral("Wieder da.avi");
    // The client is in Waiting here, so this content cannot be sent yet. The changed name proves
    // later that the newest content is shown after the reconnect, not the one from before the
    // loss.
    client.show(rotation.next(source, 4));

    QVERIFY2(lcdd.start(&error, port), qPrintable(error));
    QElapsedTimer back;
    back.start();
    // The limit allows for one full retry interval until the client tries again, plus the time
    // LCDd needs to go through both screens.
    const LcdDaemon::Frame f = lcdd.waitForFrame(
        [](const LcdDaemon::Frame &fr) {
            return fr.size() == 4 && fr[0].startsWith(QStringLiteral("Wieder da.avi"));
        },
        LcdProcClient::RetryMs + BothScreensMs);
    QVERIFY2(!f.isEmpty(), qPrintable(LcdDaemon::show(lcdd.latest()) + u'\n' + client.status()));
    QCOMPARE(client.state(), LcdProcClient::State::Ready);
    // Connected, lost (with the reason), connected again; the failed retries in between add nothing.
    QVERIFY2(log.status.size() <= 4, qPrintable(log.status.join(u'\n')));
    QVERIFY(log.status.first().contains(QStringLiteral("Verbunden")));
    QVERIFY(log.status.last().contains(QStringLiteral("Verbunden")));
}

// Checks that an unreachable LCDd costs the program nothing: no blocked event loop, no repeated
// log lines and no commands.
void tst_Lcdd::lcddAbsent()
{
    // A port nobody listens on: refused at once, every try.
    const HeldPort closed;
    QVERIFY(closed.port());
    const quint16 port = closed.port();
    LcdProcClient client;
    LogRecorder log(client);
    QStringList states;
    // Connected before start(), so that the first status text is caught too.
    connect(&client, &LcdProcClient::statusChanged, this, [&states](const QString &s) { states << s; });
    client.start(QStringLiteral("127.0.0.1"), port);
    QVERIFY(waitForState(client, LcdProcClient::State::Waiting, 5000));
    QVERIFY2(client.status().contains(QStringLiteral("nicht erreichbar")), qPrintable(client.status()));

    // Over two more tries, events posted to the event loop are handled promptly, and the log
    // holds the one line of the first failure.
    QElapsedTimer span;
    span.start();
    qint64 worst = 0;
    int handled = 0;
    // Two retry intervals plus 500 ms, so that two further tries fall inside the measured span.
    while (span.elapsed() < 2 * LcdProcClient::RetryMs + 500) {
        QElapsedTimer posted;
        posted.start();
        bool ran = false;
        // The queued call runs only when the event loop gets to it, so the elapsed time shows how
        // long something else held the loop. A connection attempt that blocks would appear here.
        QMetaObject::invokeMethod(
            this, [&ran] { ran = true; }, Qt::QueuedConnection);
        // WaitForMoreEvents sleeps until an event arrives. The queued call is such an event, so
        // the loop ends even if the client is idle.
        while (!ran)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        worst = std::max(worst, posted.elapsed());
        ++handled;
        client.show(DisplayContent{}); // ticks while LCDd is not there
        QTest::qWait(50);
    }
    // Makes sure that the worst time rests on a fair number of samples; with a pause of 50 ms
    // between them there is room for many more than ten.
    QVERIFY(handled > 10);
    QVERIFY2(worst < 100, qPrintable(QString::number(worst)));
    QCOMPARE(log.status.size(), 1);
    QVERIFY2(log.status.first().contains(QStringLiteral("nicht erreichbar")), qPrintable(log.status.first()));
    // Content was handed over in every round above, yet nothing may count as sent without a
    // connection.
    QCOMPARE(client.commandsSent(), quint64(0));
    // The status did not flicker between tries.
    QCOMPARE(states.size(), 2); // "Verbinde ..." and the failure
}

// Runs the tests on a QCoreApplication, so no display or window system is needed.
QTEST_GUILESS_MAIN(tst_Lcdd)
#include "tst_lcdd.moc"
