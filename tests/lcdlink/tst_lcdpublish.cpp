// SPDX-License-Identifier: GPL-3.0-or-later
// The publishing tick and ResetArray, checked line by line at the stand-in server.

#include "LinkRig.h"

#include <QLocale>
#include <QTest>
#include <QTimer>
#include <limits>

namespace {

constexpr qint32 AllVars = 1048575;

// Gives the value text for variable k of a set, with k from 0 to 8 in the order of
// Publisher::VarName. Numbers go through the same FormatByte as the program, so these lists check
// choice and order; the literal texts in largeDownloads() check the form.
QString valueOf(const DownloadValues &v, int k, int pos, int width)
{
    switch (k) {
    case 0:
        return Publisher::FileNameText(v.FileName, pos, width, false); // these tests publish names uncut
    case 1:
        return v.FileFormat;
    case 2:
        return v.FileType;
    case 3:
        return FormatByte(v.Speed) + QStringLiteral("/s");
    case 4:
        return FormatByte(v.Size);
    case 5:
        return FormatByte(v.SizeCopied);
    case 6:
        return QString::number(v.PercentComplete);
    case 7:
        return v.Status;
    default:
        return v.Priority;
    }
}

// The nine variables of one set for the download at pos (0: sent empty), as the server sees them.
QStringList setLines(const ListSource &src, int firstBit, const QString &suffix, int pos, qint32 mask,
                     int width = 20)
{
    QStringList out;
    for (int k = 0; k < 9; ++k) {
        // Bit firstBit + k of the mask chooses variable k. The single set begins at bit 1 and the
        // slot sets at bit 10, with one bit shared by all four slots: bit 13 is k = 3, so it
        // covers LCDspeed1 to LCDspeed4.
        if (!(mask & (1 << (firstBit + k))))
            continue;
        QString line = QStringLiteral("setvar ") + Publisher::VarName(k) + suffix;
        // Positions count from 1. For position 0 the line ends after the name, without a trailing
        // space, and src is not read, so an empty source will do.
        if (pos > 0)
            line += u' ' + valueOf(src.items.at(pos - 1), k, pos, width);
        out << line;
    }
    return out;
}

QString speedTotal(const ListSource &src)
{
    // Added up in 64 bits without a check, so use this only where the sum fits. overflowingTotal()
    // builds its line for the largest value by hand.
    qint64 sum = 0;
    for (const DownloadValues &v : src.items)
        sum += v.Speed;
    return QStringLiteral("setvar LCDspeedtotal ") + FormatByte(sum) + QStringLiteral("/s");
}

// One tick with downloads: the single set, the filled slotPos, the total, then the empty slotPos.
QStringList tickLines(const ListSource &src, int single, const QList<int> &slotPos, qint32 mask, bool first)
{
    // The order matters, since the lists are compared whole: empty slots come after the total and
    // not in their numerical place. For one download that is slot 1, the total, then slots 2 to 4.
    // slotPos needs four entries, entry 0 being slot 1.
    QStringList out;
    if (first)
        out << QStringLiteral("lcdsize");
    out << setLines(src, 1, QString(), single, mask);
    for (int s = 1; s <= 4; ++s)
        if (slotPos[s - 1] > 0)
            out << setLines(src, 10, QString::number(s), slotPos[s - 1], mask);
    // Bit 19 is the highest of the mask and stands for the total, which belongs to no set.
    if (mask & (1 << 19))
        out << speedTotal(src);
    for (int s = 1; s <= 4; ++s)
        if (slotPos[s - 1] == 0)
            out << setLines(src, 10, QString::number(s), 0, mask);
    return out;
}

// The idle blanking: total 0, the single set and the four slotPos empty.
QStringList idleLines(const ListSource &src, qint32 mask, bool first)
{
    QStringList out;
    if (first)
        out << QStringLiteral("lcdsize");
    // When idle the total comes first, ahead of the blanked sets, and is sent as a formatted 0
    // instead of an empty value.
    if (mask & (1 << 19))
        out << QStringLiteral("setvar LCDspeedtotal ") + FormatByte(0) + QStringLiteral("/s");
    out << setLines(src, 1, QString(), 0, mask);
    for (int s = 1; s <= 4; ++s)
        out << setLines(src, 10, QString::number(s), 0, mask);
    return out;
}

} // namespace

class tst_LcdPublish : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. largeDownloads() compares with texts such as 4,7 GB, which
    // have the German decimal comma, so the result must not hang on the locale of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); }
    // Runs before each test and each data row. Log and settings are shared by all tests, and some
    // set their own mask, while others count on the starting one.
    void init() { resetLinkTest(m_log, m_settings); }

    void fileNameText_data();
    void fileNameText();
    void firstTickOneDownloadLiteral();
    void sequence_data();
    void sequence();
    void idleCloseThenReopen_data();
    void idleCloseThenReopen();
    void notConnectedStillMovesAndGoesIdle();
    void downloadRemovedDuringTick();
    void controlCharactersInValues();
    void resetArray_data();
    void resetArray();
    void tickAndResetDuringTick();
    void reconnectDuringTick();
    void largeDownloads();
    void overflowingTotal();

private:
    // Must stay above m_settings, which is built from it: members are constructed in the order of
    // their declaration.
    ActivityLog m_log;
    Settings m_settings{m_log};
};

void tst_LcdPublish::fileNameText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("value");
    const QString longName = QStringLiteral("Ein sehr langer Dateiname.avi"); // 29 characters
    QTest::newRow("short") << "Film.avi" << 3 << 20 << false << QStringLiteral("$fix:3:\u00A7  Film.avi");
    // The forms to tell apart: a name that fits has two spaces before it at a one-digit position,
    // and one that is too long has one space before it and *** behind it.
    QTest::newRow("long uncut") << longName << 3 << 20 << false
                                << QStringLiteral("$fix:3:\u00A7 ") + longName + " ***";
    QTest::newRow("long cut") << longName << 3 << 20 << true
                              << QStringLiteral("$fix:3:\u00A7  ") + longName.left(18);
    // 18 characters are kept, as at position 3, but in the form for a name that is too long: one
    // space in front and *** at the end.
    QTest::newRow("position 9 cut: digits of 10")
        << longName << 9 << 20 << true << QStringLiteral("$fix:9:\u00A7 ") + longName.left(18) + " ***";
    // The second digit of the position costs one character of the name, 17 instead of 18, and one
    // more space stands in front.
    QTest::newRow("position 10 cut") << longName << 10 << 20 << true
                                     << QStringLiteral("$fix:10:\u00A7   ") + longName.left(17);
    // At width 20 and a one-digit position 18 characters fit; the next row has 19 and gets the ***
    // form.
    QTest::newRow("exactly fits") << QString(18, u'a') << 3 << 20 << false
                                  << QStringLiteral("$fix:3:\u00A7  ") + QString(18, u'a');
    QTest::newRow("one too many") << QString(19, u'a') << 3 << 20 << false
                                  << QStringLiteral("$fix:3:\u00A7 ") + QString(19, u'a') + " ***";
    // A width of 1 leaves nothing of the name; even the empty name is longer than W - 2.
    QTest::newRow("width 1 cut to nothing")
        << "Film.avi" << 3 << 1 << true << QStringLiteral("$fix:3:\u00A7  ***");
    QTest::newRow("width 0, not asked yet")
        << "Film.avi" << 1 << 0 << true << QStringLiteral("$fix:1:\u00A7  ***");
    QTest::newRow("width 2 uncut") << "ab" << 1 << 2 << false << QStringLiteral("$fix:1:\u00A7 ab ***");
}

void tst_LcdPublish::fileNameText()
{
    QFETCH(QString, name);
    QFETCH(int, pos);
    QFETCH(int, width);
    QFETCH(bool, cut);
    QFETCH(QString, value);
    QCOMPARE(Publisher::FileNameText(name, pos, width, cut), value);
}

// The one tick written out in full, which also guards the helpers against sharing a mistake with
// the program.
void tst_LcdPublish::firstTickOneDownloadLiteral()
{
    LinkRig rig(m_settings, m_log);
    rig.source.fill(1);
    QVERIFY(rig.connectAccepted());
    // Drops what connecting has sent, so that the next take() starts with the first line of the
    // tick.
    rig.take();
    QVERIFY(rig.tick());
    // No mask is set here, and the lines are those of 2047, bits 0 to 10: the whole single set
    // and, from bit 10, the file names of the slots. The total is missing because bit 19 is off.
    // With one download, slot 1 is filled and the other three are sent empty.
    const QStringList expected{
        QStringLiteral("lcdsize"),
        QStringLiteral("setvar LCDfilename $fix:1:\u00A7  Datei 1.avi"),
        QStringLiteral("setvar LCDformat avi"),
        QStringLiteral("setvar LCDtype Video"),
        QStringLiteral("setvar LCDspeed ") + FormatByte(1000) + QStringLiteral("/s"),
        QStringLiteral("setvar LCDsize ") + FormatByte(700000001),
        QStringLiteral("setvar LCDsizecopied ") + FormatByte(1000000),
        QStringLiteral("setvar LCDpercent 1"),
        QStringLiteral("setvar LCDstatus Transferring..."),
        QStringLiteral("setvar LCDpriority Normal"),
        QStringLiteral("setvar LCDfilename1 $fix:1:\u00A7  Datei 1.avi"),
        QStringLiteral("setvar LCDfilename2"),
        QStringLiteral("setvar LCDfilename3"),
        QStringLiteral("setvar LCDfilename4"),
    };
    QCOMPARE(rig.server.receivedBytes().count("\xA7"), 2); // the section sign is one byte on the wire
    QCOMPARE(rig.take(), expected);
}

// ticks: per tick "single:slotPos", each slot a digit, 0 = sent empty.
void tst_LcdPublish::sequence_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("ticks");
    // Read as single download 1, slot 1 showing download 1 and slots 2 to 4 empty, three ticks
    // alike.
    QTest::newRow("1") << 1 << 2047 << "1:1000,1:1000,1:1000";
    QTest::newRow("3") << 3 << 2047 << "1:1230,2:1230,3:1230,1:1230,2:1230";
    QTest::newRow("3 all vars") << 3 << AllVars << "1:1230,2:1230,3:1230,1:1230";
    // Four downloads just fill the slots, so these stand still while the single set goes round.
    // From five on the slots move too, as 2:2345 in the next row.
    QTest::newRow("4") << 4 << 2047 << "1:1234,2:1234,3:1234,4:1234,1:1234";
    QTest::newRow("5") << 5 << 2047 << "1:1234,2:2345,3:3451,4:4512,5:5123,1:1234";
    QTest::newRow("6") << 6 << 2047 << "1:1234,2:2345,3:3456,4:4561,5:5612,6:6123,1:1234";
    QTest::newRow("6 all vars") << 6 << AllVars << "1:1234,2:2345,3:3456,4:4561,5:5612,6:6123,1:1234";
    // Bit 0 belongs to no variable, so the mask 1 leaves just the lcdsize of the first tick, and
    // the second sends nothing.
    QTest::newRow("nothing chosen") << 3 << 1 << "1:1230,2:1230";
}

void tst_LcdPublish::sequence()
{
    QFETCH(int, n);
    QFETCH(int, mask);
    QFETCH(QString, ticks);
    m_settings.jaLCDsShowVars.set(mask);
    LinkRig rig(m_settings, m_log);
    rig.source.fill(n);
    QVERIFY(rig.connectAccepted());
    rig.take();
    bool first = true;
    int tickNo = 0;
    for (const QString &t : ticks.split(u',')) {
        ++tickNo;
        const int single = t.section(u':', 0, 0).toInt();
        QList<int> slotPos;
        // One digit per slot, so a row can name positions up to 9 only.
        for (const QChar c : t.section(u':', 1, 1))
            slotPos << c.digitValue();
        QVERIFY(rig.tick());
        const QStringList got = rig.take();
        const QStringList want = tickLines(rig.source, single, slotPos, mask, first);
        // QCOMPARE reports the data row and the first difference but not the tick, so both lists
        // are printed with its number.
        if (got != want)
            qWarning().noquote() << "tick" << tickNo << "\n got:" << got.join(u'|')
                                 << "\nwant:" << want.join(u'|');
        QCOMPARE(got, want);
        // The width is asked for once per connection: lcdsize is expected in the first tick only.
        first = false;
    }
    QCOMPARE(rig.link.State(), 7);
}

void tst_LcdPublish::idleCloseThenReopen_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("default") << 2047;
    QTest::newRow("all") << AllVars;
    QTest::newRow("nothing chosen") << 1;
}

// Follows the link through an idle spell: a tick without downloads blanks the variables and closes
// the connection, further ticks leave it closed, and returning downloads open it again.
void tst_LcdPublish::idleCloseThenReopen()
{
    QFETCH(int, mask);
    m_settings.jaLCDsShowVars.set(mask);
    LinkRig rig(m_settings, m_log);
    QVERIFY(rig.connectAccepted());
    rig.take();
    QVERIFY(rig.tick());
    QCOMPARE(rig.take(), idleLines(rig.source, mask, true));
    QCOMPARE(rig.link.State(), 0);
    QVERIFY(rig.link.IdleClosed);

    // Already idle: this tick must neither blank again nor connect. The short wait lets a stray
    // line or connection reach the server before the checks.
    rig.link.tmrjaLCDs_Timer();
    QTest::qWait(20);
    QVERIFY(rig.take().isEmpty());
    QCOMPARE(rig.server.totalConnections(), 1);

    // The scan's reconnect stays away while idle.
    auto windows = std::make_shared<FixedWindowList>();
    // A window that would give AutoReconnect a reason to connect. Without it the next check would
    // hold even if the idle state were ignored.
    windows->Windows = {{1, QStringLiteral("jaLCDs 3.02.000"), false}};
    rig.link.setWindowList(windows);
    rig.link.AutoReconnect();
    QVERIFY(!rig.link.reconnectPending());

    // Downloads return: this tick reconnects and sends nothing, a later one publishes again.
    rig.source.fill(2);
    rig.link.tmrjaLCDs_Timer();
    QVERIFY(!rig.link.IdleClosed);
    // Connecting goes on in the event loop, so wait until the link is open and no answer is
    // outstanding.
    QTRY_VERIFY(rig.link.State() == 7 && !rig.link.wireBusy());
    QCOMPARE(rig.server.totalConnections(), 2);
    QVERIFY(rig.take().isEmpty());
    // The link's own timer must not add a tick between here and the compared one, as each tick
    // moves the single set on.
    rig.link.tmrjaLCDs.stop();
    QVERIFY(rig.tick());
    // The reopening tick moved the single set on, though it sent nothing.
    QCOMPARE(rig.take(), tickLines(rig.source, 2, {1, 2, 0, 0}, mask, true));
}

// Without a connection the timer slot is called directly. The single set moves on and idleness is
// noticed all the same, but not one byte reaches the server.
void tst_LcdPublish::notConnectedStillMovesAndGoesIdle()
{
    LinkRig rig(m_settings, m_log);
    rig.source.fill(3);
    rig.link.tmrjaLCDs_Timer();
    QCOMPARE(rig.link.LcdWidth, 20); // no answer gives 20
    QCOMPARE(rig.link.publisher().FilePos, 1);
    rig.link.tmrjaLCDs_Timer();
    QCOMPARE(rig.link.publisher().FilePos, 2);
    rig.source.items.clear();
    rig.link.tmrjaLCDs_Timer();
    QVERIFY(rig.link.IdleClosed);
    QVERIFY(rig.server.receivedBytes().isEmpty());
}

void tst_LcdPublish::downloadRemovedDuringTick()
{
    // The list shrinks from three downloads to one while the tick waits for an answer. Slots 2 and
    // 3 are not filled yet at that moment, so they must come out empty at the end, as if there had
    // been one download from the start.
    LinkRig rig(m_settings, m_log);
    rig.source.fill(3);
    QVERIFY(rig.connectAccepted());
    rig.take();
    // The expected lines come from a source of their own, because rig.source is changed during the
    // tick.
    ListSource one;
    one.fill(1);
    connect(&rig.server, &JalcdsStandin::lineReceived, this, [&](const QString &line) {
        // The space after the name picks the filled line of slot 1; by then the single set is
        // already out.
        if (line.startsWith(QStringLiteral("setvar LCDfilename1 ")))
            rig.source.items.resize(1);
    });
    QVERIFY(rig.tick());
    QCOMPARE(rig.take(), tickLines(one, 1, {1, 0, 0, 0}, 2047, true));
    // The handler refers to rig and one, which end with this test, so it is taken off first.
    rig.server.disconnect(this);
}

// A line end inside a value must not start a command of its own. CR and LF become two spaces, and
// the name is then 27 characters long, more than the 18 that fit, so it also gets the *** form.
void tst_LcdPublish::controlCharactersInValues()
{
    LinkRig rig(m_settings, m_log);
    rig.source.fill(1);
    rig.source.items[0].FileName = QStringLiteral("a\r\nsetvar LCDstatus gehackt");
    rig.source.items[0].Status = QStringLiteral("x\ny");
    m_settings.jaLCDsShowVars.set(1 | (1 << 1) | (1 << 8));
    QVERIFY(rig.connectAccepted());
    rig.take();
    QVERIFY(rig.tick());
    const QStringList got = rig.take();
    QCOMPARE(got.value(1),
             QStringLiteral("setvar LCDfilename $fix:1:\u00A7 a  setvar LCDstatus gehackt ***"));
    QCOMPARE(got.value(2), QStringLiteral("setvar LCDstatus x y"));
    // lcdsize, the file name and the status; a fourth line would mean that the text inside the
    // name had got out as a command.
    QCOMPARE(got.size(), 3);
}

void tst_LcdPublish::resetArray_data()
{
    QTest::addColumn<int>("oldMask");
    QTest::addColumn<int>("newMask");
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("lines");
    // All variables but LCDfilename, which stays chosen: 8 of the single set, 9 for each of the
    // four slots and the total, 45 lines in all.
    QStringList allOff;
    for (const QString &s :
         {QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")})
        for (int k = s.isEmpty() ? 1 : 0; k < 9; ++k)
            allOff << QStringLiteral("setvar ") + Publisher::VarName(k) + s;
    allOff << QStringLiteral("setvar LCDspeedtotal");
    QTest::newRow("all to filename only") << AllVars << (1 | 2) << true << true << allOff;
    QTest::newRow("same mask") << 2047 << 2047 << true << true << QStringList();
    // ResetArray only empties what is no longer chosen. New variables get their values from the
    // next tick.
    QTest::newRow("newly chosen not sent") << 2047 << AllVars << true << true << QStringList();
    // Bit 13 is the speed of the slots, so dropping that one bit empties four variables.
    QTest::newRow("one slot family") << (2047 | (1 << 13)) << 2047 << true << true
                                     << QStringList{"setvar LCDspeed1", "setvar LCDspeed2",
                                                    "setvar LCDspeed3", "setvar LCDspeed4"};
    QTest::newRow("not asked to delete") << AllVars << 1 << false << true << QStringList();
    QTest::newRow("not connected") << AllVars << 1 << true << false << QStringList();
}

void tst_LcdPublish::resetArray()
{
    QFETCH(int, oldMask);
    QFETCH(int, newMask);
    QFETCH(bool, del);
    QFETCH(bool, connected);
    QFETCH(QStringList, lines);
    LinkRig rig(m_settings, m_log);
    if (connected)
        QVERIFY(rig.connectAccepted());
    rig.take();
    // The new mask has to be in the settings before the call, since ResetArray is given the old
    // one and compares the two.
    m_settings.jaLCDsShowVars.set(newMask);
    rig.link.ResetArray(del, oldMask);
    QVERIFY(rig.settle());
    QCOMPARE(rig.take(), lines);
}

void tst_LcdPublish::tickAndResetDuringTick()
{
    LinkRig rig(m_settings, m_log);
    rig.source.fill(2);
    QVERIFY(rig.connectAccepted());
    // With the width known, the next tick starts straight with its values, which makes the count
    // of three lines below a fixed place inside it.
    QVERIFY(rig.tick()); // width asked
    rig.take();
    bool fired = false;
    // Both come while the tick waits for its third answer.
    connect(&rig.server, &JalcdsStandin::lineReceived, this, [&] {
        // The handler runs for each line but acts on the third alone, so tick and reset come in
        // exactly once.
        if (rig.server.receivedLines().size() != 3)
            return;
        fired = true;
        rig.link.tmrjaLCDs_Timer();         // comes due inside the running tick: skipped
        rig.link.ResetArray(true, AllVars); // runs right after the tick
    });
    QVERIFY(rig.tick());
    QVERIFY(fired);
    QCOMPARE(rig.link.skippedTicks(), 1);
    // The second tick, so the single set is at download 2. All its lines come before those of the
    // reset: the reset waits for the end of the tick and does not mix in.
    QStringList want = tickLines(rig.source, 2, {1, 2, 0, 0}, 2047, false);
    // From all variables to 2047 the slots lose everything but their file name, hence k from 1,
    // and the total goes too.
    for (int s = 1; s <= 4; ++s)
        for (int k = 1; k < 9; ++k)
            want << QStringLiteral("setvar ") + Publisher::VarName(k) + QString::number(s);
    want << QStringLiteral("setvar LCDspeedtotal");
    QCOMPARE(rig.take(), want);
    rig.server.disconnect(this);
}

// Reconnects from inside a tick. The tick must end without sending its remaining lines, neither on
// the old connection nor on the new one.
void tst_LcdPublish::reconnectDuringTick()
{
    LinkRig rig(m_settings, m_log);
    rig.source.fill(3);
    QVERIFY(rig.connectAccepted());
    QVERIFY(rig.tick());
    rig.take();
    rig.server.options.AnswerDelayMs = 20; // the greeting of the new connection comes first
    // The options window's apply button, pressed while the tick waits for an answer.
    connect(&rig.server, &JalcdsStandin::lineReceived, this, [&] {
        if (rig.server.receivedLines().size() == 2)
            rig.link.InitjaLCDs();
    });
    QVERIFY(rig.tick());
    rig.server.disconnect(this);
    QCOMPARE(rig.take().size(), 2); // the rest of the tick went nowhere
    QTRY_VERIFY(rig.link.State() == 7 && !rig.link.wireBusy());
    QCOMPARE(rig.server.totalConnections(), 2);
    // Longer than the answer delay of 20 ms, so a late line of the broken tick would have arrived
    // by now.
    QTest::qWait(50);
    QVERIFY(rig.take().isEmpty()); // nothing was sent ahead of the greeting's check
    rig.link.tmrjaLCDs.stop();
    QVERIFY(rig.tick());
    // The new connection may belong to a display of another width, so the first tick on it asks
    // again.
    QCOMPARE(rig.take().value(0), QStringLiteral("lcdsize"));
}

// Downloads of 5 GB at gigabytes a second: sizes, speeds and the total in their usual form, past
// what 32 bits hold, and no overflow reported for the total.
void tst_LcdPublish::largeDownloads()
{
    m_settings.jaLCDsShowVars.set(AllVars);
    LinkRig rig(m_settings, m_log);
    for (int n = 1; n <= 4; ++n) {
        DownloadValues v = ListSource::make(n);
        v.Size = 5000000000;
        v.SizeCopied = 2500000000;
        v.PercentComplete = 50;
        // One speed still fits in 32 bits, but the four together are 6000000000 and do not, so the
        // total is the real test here.
        v.Speed = 1500000000;
        rig.source.items << v;
    }
    QVERIFY(rig.connectAccepted());
    rig.take();
    QVERIFY(rig.tick());
    const QStringList got = rig.take();
    // 5000000000 bytes divided by 1024 three times is 4.66, shown as 4,7; in the same way
    // 2500000000 gives 2,3 and the total of 6000000000 gives 5,6.
    QVERIFY(got.contains(QStringLiteral("setvar LCDsize 4,7 GB")));
    QVERIFY(got.contains(QStringLiteral("setvar LCDsizecopied 2,3 GB")));
    QVERIFY(got.contains(QStringLiteral("setvar LCDspeed 1,4 GB/s")));
    QVERIFY(got.contains(QStringLiteral("setvar LCDpercent 50")));
    QVERIFY(got.contains(QStringLiteral("setvar LCDsize4 4,7 GB")));
    QVERIFY2(got.contains(QStringLiteral("setvar LCDspeedtotal 5,6 GB/s")), qPrintable(got.join(u'|')));
    QCOMPARE(got, tickLines(rig.source, 1, {1, 2, 3, 4}, AllVars, true));
    QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join(u'\n')));
}

// Speeds of damaged or hostile files whose sum passes what 64 bits hold: every tick goes on to its
// end with the largest total, no box stops it, and the overflow is one status line for as long as
// it lasts (a new one when it comes back).
void tst_LcdPublish::overflowingTotal()
{
    m_settings.jaLCDsShowVars.set(AllVars);
    LinkRig rig(m_settings, m_log);
    rig.source.fill(2);
    // Each speed is 2^62, so the sum is 2^63, one past the largest qint64.
    rig.source.items[0].Speed = std::numeric_limits<qint64>::max() / 2 + 1;
    rig.source.items[1].Speed = std::numeric_limits<qint64>::max() / 2 + 1;
    QVERIFY(rig.connectAccepted());
    rig.take();
    const QString largest = QStringLiteral("setvar LCDspeedtotal ") +
                            FormatByte(std::numeric_limits<qint64>::max()) + QStringLiteral("/s");
    // Counts afresh from the status list at each call, so it can be asked again after later ticks.
    auto overflowLines = [&] {
        return logLines(m_log, ActivityLog::List::Status).filter(QStringLiteral("Überlauf")).size();
    };
    for (int t = 0; t < 3; ++t) {
        QVERIFY(rig.tick());
        const QStringList got = rig.take();
        QVERIFY2(got.contains(largest), qPrintable(got.join(u'|')));
        // The empty slots follow the total, and the priority of slot 4 is the very last line.
        // Finding it there shows that the tick did not stop at the overflow.
        QVERIFY2(got.endsWith(QStringLiteral("setvar LCDpriority4")), qPrintable(got.join(u'|')));
    }
    QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join(u'\n')));
    QCOMPARE(overflowLines(), 1);
    QCOMPARE(logLines(m_log, ActivityLog::List::Status).filter(QStringLiteral("Überlauf")).value(0),
             QStringLiteral("Fehler 6: Überlauf der Gesamtgeschwindigkeit, gesendet wird der größte Wert!"));

    // The sum fits again, so the true total is sent. This tick also ends the first overflow,
    // without which the next one would count as the same and write no second line.
    rig.source.items[1].Speed = 1000;
    QVERIFY(rig.tick());
    QVERIFY(rig.take().contains(speedTotal(rig.source)));
    // Passes 64 bits again, now by far more than one, and still gives the largest value.
    rig.source.items[1].Speed = std::numeric_limits<qint64>::max();
    QVERIFY(rig.tick());
    QVERIFY(rig.take().contains(largest));
    QCOMPARE(overflowLines(), 2);
    QVERIFY(boxTexts().isEmpty());
}

QTEST_GUILESS_MAIN(tst_LcdPublish)
#include "tst_lcdpublish.moc"
