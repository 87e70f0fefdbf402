// SPDX-License-Identifier: GPL-3.0-or-later
// The LCDproc output's pieces without a connection: LCDd's words (greeting, unasked lines, string
// quoting), the commands that keep our screens up to date, and how the content moves from tick
// to tick.
#include "DisplayRotation.h"
#include "DownloadSource.h"
#include "FormatByte.h"
#include "LcdProcProtocol.h"
#include "LcdProcScreens.h"

#include <QtTest>
#include <limits>

namespace {

// Tests the parts behind the LCDproc output without a socket: the wire text of LcdProcProtocol,
// the command lists of LcdProcScreens and the choice of downloads in DisplayRotation. The
// rotation's next() yields the kind of DisplayContent that the screens' update() takes, but here
// each half is tested alone: the rotation on a ListSource edited between ticks, the screens on
// content built by hand. Both remember what earlier calls did, so the order of calls inside a test
// is part of what it checks. A screens object gets the display size through reset() before its
// first update().
class ListSource : public DownloadSource {
public:
    QList<DownloadValues> rows;
    qint32 count() const override { return qint32(rows.size()); }
    bool values(qint32 position, DownloadValues &out) const override
    {
        // Positions count from 1, so row 0 of the list is position 1. Outside 1..size the answer
        // is false and out keeps its old value.
        if (position < 1 || position > rows.size())
            return false;
        out = rows.at(position - 1);
        return true;
    }
};

// The speed parameter is a qint32; a test that needs more than 32 bits sets Speed on the row
// afterwards, as overflowingTotal() does.
DownloadValues download(const QString &name, qint32 percent = 50, qint32 speed = 1024)
{
    DownloadValues v;
    v.FileName = name;
    v.PercentComplete = percent;
    v.Speed = speed;
    v.Status = QStringLiteral("Transferring...");
    return v;
}

// Content for a four-line display with two downloads, so the last two slots are blank. The speeds
// are finished text here: the screens place and pad it but do not format numbers.
DisplayContent content()
{
    DisplayContent c;
    c.Name = QStringLiteral("Film.avi");
    c.Percent = QStringLiteral("57");
    c.Status = QStringLiteral("Transferring...");
    c.Speed = QStringLiteral("12,3 KB/s");
    c.Slots = QStringList{QStringLiteral("Film.avi"), QStringLiteral("Musik.mp3"), QString(), QString()};
    c.SpeedTotal = QStringLiteral("12,3 KB/s");
    return c;
}

// Keeps the text of each command and drops its answer count, so that a whole update can be
// compared with a plain list.
QList<QByteArray> lines(const QList<LcdProcScreens::Command> &commands)
{
    QList<QByteArray> out;
    for (const auto &c : commands)
        out << c.line;
    return out;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. No state is kept in the class: each test builds its own screens or rotation.
class tst_LcdProcScreens : public QObject {
    Q_OBJECT
private slots:
    void quoted_data();
    void quoted();
    void greeting_data();
    void greeting();
    void unsolicited_data();
    void unsolicited();
    void firstUpdateBuildsBothScreens();
    void onlyChangedWidgetsAreSent();
    void screensGoAndComeBack();
    void barLengthInPixels_data();
    void barLengthInPixels();
    void rotationOfTheDownloadOfTheMoment();
    void slotsMoveWhenThereAreMoreDownloads();
    void shrinkingListStartsAgain();
    void overflowingTotal();
};

void tst_LcdProcScreens::quoted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("plain") << QStringLiteral("Film.avi") << QByteArray("\"Film.avi\"");
    QTest::newRow("quotes and backslashes")
        << QStringLiteral("Der \"Pate\" C:\\x\\") << QByteArray("\"Der \\\"Pate\\\" C:\\\\x\\\\\"");
    // CR and LF each become a space, hence the two spaces after the a. A line end that got through
    // would end the command, and LCDd would read the rest as a new one.
    QTest::newRow("line ends cannot start a command")
        << QStringLiteral("a\r\nscreen_del download\n") << QByteArray("\"a  screen_del download \"");
    // The length of 9 is given because the text holds a NUL, at which a search for the end would
    // stop after three characters. Each of the four control characters becomes one space.
    QTest::newRow("tab, NUL, DEL and C1 controls")
        << QString::fromUtf16(u"a\tb\u0000c\u007Fd\u0085e", 9) << QByteArray("\"a b c d e\"");
    // The expected literal is split before the e because a hex escape takes in all hex digits that
    // follow: \xDFe would be read as one number.
    QTest::newRow("ISO-8859-1 as bytes") << QStringLiteral("Café Größe ½")
                                         << QByteArray("\"Caf\xE9 Gr\xF6\xDF"
                                                       "e \xBD\"");
    QTest::newRow("Cyrillic in Latin letters")
        << QStringLiteral("Москва 2024.avi") << QByteArray("\"Moskva 2024.avi\"");
    QTest::newRow("braces stay") << QStringLiteral("{x}") << QByteArray("\"{x}\"");
    // U+00AD vanishes without a space in its place, so the word stays whole.
    QTest::newRow("soft hyphens go") << QStringLiteral("Kon\u00ADzert") << QByteArray("\"Konzert\"");
    // Emoji are dropped, while U+2028 and U+2029 each become a space. The space before the last
    // emoji was in the text already and stays, which gives the blank before the closing quote.
    QTest::newRow("emoji and Unicode line breaks")
        << QStringLiteral("Film\U0001F3AC\u2028Teil\u20292 \U0001F600") << QByteArray("\"Film Teil 2 \"");
    QTest::newRow("empty") << QString() << QByteArray("\"\"");
}

void tst_LcdProcScreens::quoted()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QCOMPARE(LcdProcProtocol::Quoted(text), wire);
}

void tst_LcdProcScreens::greeting_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("cellWidth");
    QTest::newRow("LCDd 0.5.9")
        << QByteArray("connect LCDproc 0.5.9 protocol 0.3 lcd wid 20 hgt 4 cellwid 5 cellhgt 8\n") << true
        << QStringLiteral("0.5.9") << 20 << 4 << 5;
    QTest::newRow("16x2, CR LF")
        << QByteArray("connect LCDproc 0.5.7 protocol 0.3 lcd wid 16 hgt 2 cellwid 6 cellhgt 8\r\n") << true
        << QStringLiteral("0.5.7") << 16 << 2 << 6;
    // Without cellwid the greeting is still accepted, and the cell width is taken as 5. The
    // missing line end does no harm either.
    QTest::newRow("no cell size") << QByteArray("connect LCDproc 0.5.9 protocol 0.3 lcd wid 40 hgt 4") << true
                                  << QStringLiteral("0.5.9") << 40 << 4 << 5;
    // Width and height are required: without them there is nothing to lay the screens out for. The
    // zeros and the empty version in the refused rows are fillers that greeting() does not
    // compare.
    QTest::newRow("no size") << QByteArray("connect LCDproc 0.5.9 protocol 0.3") << false << QString() << 0
                             << 0 << 0;
    QTest::newRow("size zero") << QByteArray("connect LCDproc 0.5.9 lcd wid 0 hgt 4") << false << QString()
                               << 0 << 0 << 0;
    // 99999999999 does not fit in 32 bits, so the number cannot be read as an int and the greeting
    // is refused rather than cut to some other width.
    QTest::newRow("size garbled") << QByteArray("connect LCDproc 0.5.9 lcd wid 99999999999 hgt 4") << false
                                  << QString() << 0 << 0 << 0;
    QTest::newRow("refusal") << QByteArray("huh? Invalid command \"hello\"") << false << QString() << 0 << 0
                             << 0;
    QTest::newRow("success") << QByteArray("success") << false << QString() << 0 << 0 << 0;
}

void tst_LcdProcScreens::greeting()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    LcdProcProtocol::Greeting g;
    QCOMPARE(LcdProcProtocol::ParseGreeting(line, g), ok);
    // After a refusal the fields of g are not looked at, so ParseGreeting is free to leave
    // anything in them.
    if (!ok)
        return;
    QFETCH(QString, version);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, cellWidth);
    QCOMPARE(g.Version, version);
    QCOMPARE(g.Width, width);
    QCOMPARE(g.Height, height);
    QCOMPARE(g.CellWidth, cellWidth);
}

void tst_LcdProcScreens::unsolicited_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("unasked");
    QTest::newRow("listen") << QByteArray("listen download\n") << true;
    QTest::newRow("ignore") << QByteArray("ignore overview") << true;
    QTest::newRow("key") << QByteArray("key Enter") << true;
    QTest::newRow("menuevent") << QByteArray("menuevent select m1") << true;
    QTest::newRow("success") << QByteArray("success\n") << false;
    // The word key appears inside this error, but only the first word of a line decides. Taken for
    // an unasked line, the error would not count as the answer to its command.
    QTest::newRow("huh?") << QByteArray("huh? Unknown widget id (key)") << false;
    QTest::newRow("connect") << QByteArray("connect LCDproc 0.5.9 lcd wid 20 hgt 4") << false;
    // The first word must match as a whole: listening begins with listen but is not that word.
    QTest::newRow("word only begins so") << QByteArray("listening") << false;
}

void tst_LcdProcScreens::unsolicited()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, unasked);
    QCOMPARE(LcdProcProtocol::IsUnsolicited(line), unasked);
}

// Pins down the exact text and order of a first update. A screen is added before its options and
// widgets, and each widget is added before it is set, since LCDd refuses commands for things it
// does not know.
void tst_LcdProcScreens::firstUpdateBuildsBothScreens()
{
    LcdProcScreens screens;
    screens.reset(20, 4, 5);
    const auto commands = screens.update(content());
    // On 20 columns the bar has 15 cells of 5 pixels, so 57 % of 75 is 42.75 and is sent as 43.
    // The percent takes the last five columns from 16 on. The total with its leading space is 10
    // characters long and starts at column 11, which leaves slot4 the columns 1 to 10; the other
    // slots have the full width.
    const QList<QByteArray> expected{
        "screen_add download",
        "screen_set download -name \"Download\" -priority info -heartbeat off -duration 32",
        "widget_add download name scroller",
        "widget_set download name 1 1 20 1 h 3 \"Film.avi\"",
        "widget_add download bar hbar",
        "widget_set download bar 1 2 43",
        "widget_add download percent string",
        "widget_set download percent 16 2 \"  57%\"",
        "widget_add download status string",
        "widget_set download status 1 3 \"Transferring...\"",
        "widget_add download speed string",
        "widget_set download speed 1 4 \"           12,3 KB/s\"",
        "screen_add overview",
        "screen_set overview -name \"\xDC"
        "bersicht\" -priority info -heartbeat off -duration 32",
        "widget_add overview slot1 scroller",
        "widget_set overview slot1 1 1 20 1 h 3 \"Film.avi\"",
        "widget_add overview slot2 scroller",
        "widget_set overview slot2 1 2 20 2 h 3 \"Musik.mp3\"",
        "widget_add overview slot3 scroller",
        "widget_set overview slot3 1 3 20 3 h 3 \"\"",
        "widget_add overview slot4 scroller",
        "widget_set overview slot4 1 4 10 4 h 3 \"\"",
        "widget_add overview total string",
        "widget_set overview total 11 4 \" 12,3 KB/s\"",
    };
    QCOMPARE(lines(commands), expected);
    // Every command is answered once, but screen_set once per option.
    for (const auto &c : commands)
        QCOMPARE(c.answers, c.line.startsWith("screen_set") ? 4 : 1);
    // screensShown() turns true through update() alone; no answer from LCDd is involved here.
    QVERIFY(screens.screensShown());
}

void tst_LcdProcScreens::onlyChangedWidgetsAreSent()
{
    LcdProcScreens screens;
    screens.reset(20, 4, 5);
    DisplayContent c = content();
    screens.update(c);
    // The screens remember what they last sent, so the same content again gives no commands.
    // Without this every tick would send both screens anew.
    QVERIFY(screens.update(c).isEmpty());

    // Same length as before, so the padding stays at 11 spaces and one widget changes. The
    // overview has its own total and is not touched by the speed of a single download.
    c.Speed = QStringLiteral("13,0 KB/s");
    QCOMPARE(lines(screens.update(c)),
             QList<QByteArray>{"widget_set download speed 1 4 \"           13,0 KB/s\""});
    // A new total moves the last slot's right edge: both widgets of that line change.
    c.SpeedTotal = QStringLiteral("1,2 MB/s");
    // "1,2 MB/s" is one character shorter than the old total, so the total starts at column 12
    // instead of 11 and slot4 grows from column 10 to 11.
    QCOMPARE(lines(screens.update(c)), (QList<QByteArray>{"widget_set overview slot4 1 4 11 4 h 3 \"\"",
                                                          "widget_set overview total 12 4 \" 1,2 MB/s\""}));
    // A percent that moves the bar by less than a pixel still changes the number beside it.
    c.Percent = QStringLiteral("58");
    // 58 % of 75 pixels is 43.5 and is sent as 44, one more than for 57 %, so here bar and number
    // both change.
    QCOMPARE(lines(screens.update(c)), (QList<QByteArray>{"widget_set download bar 1 2 44",
                                                          "widget_set download percent 16 2 \"  58%\""}));
    QVERIFY(screens.update(c).isEmpty());
}

// Content without a value means no downloads: the screens are deleted once, and further empty
// updates send nothing. Deleting also forgets the remembered widgets, otherwise the next update
// would send only differences to screens that LCDd no longer has.
void tst_LcdProcScreens::screensGoAndComeBack()
{
    LcdProcScreens screens;
    screens.reset(16, 2, 5);
    QVERIFY(screens.update(std::nullopt).isEmpty()); // nothing to take away yet
    const auto first = screens.update(content());
    QCOMPARE(lines(screens.update(std::nullopt)),
             (QList<QByteArray>{"screen_del download", "screen_del overview"}));
    QVERIFY(!screens.screensShown());
    QVERIFY(screens.update(std::nullopt).isEmpty());
    // Back with the downloads: built again from the start.
    QCOMPARE(lines(screens.update(content())), lines(first));
    // A new connection: LCDd has nothing of ours.
    screens.reset(16, 2, 5);
    // reset() itself makes no screen_del, although the screens were up. It only forgets them, so
    // the same content is built again in full.
    QCOMPARE(lines(screens.update(content())), lines(first));
}

// The length is the percent of 15 cells times the cell width: 50 % with 6-pixel cells is half of
// 90, so 45. Values above 100 are held at the full bar, and an empty percent counts as 0.
void tst_LcdProcScreens::barLengthInPixels_data()
{
    QTest::addColumn<QString>("percent");
    QTest::addColumn<int>("cellWidth");
    QTest::addColumn<QByteArray>("set");
    QTest::newRow("0 %") << QStringLiteral("0") << 5 << QByteArray("1 2 0");
    QTest::newRow("100 % fills 15 cells") << QStringLiteral("100") << 5 << QByteArray("1 2 75");
    QTest::newRow("over 100 % stays inside") << QStringLiteral("250") << 5 << QByteArray("1 2 75");
    QTest::newRow("6-pixel cells") << QStringLiteral("50") << 6 << QByteArray("1 2 45");
    QTest::newRow("no percent: no bar") << QString() << 5 << QByteArray("1 2 0");
}

void tst_LcdProcScreens::barLengthInPixels()
{
    QFETCH(QString, percent);
    QFETCH(int, cellWidth);
    QFETCH(QByteArray, set);
    LcdProcScreens screens;
    screens.reset(20, 4, cellWidth);
    DisplayContent c = content();
    c.Percent = percent;
    const auto commands = lines(screens.update(c));
    // The bar is looked for among all commands of a first update, where each widget is set
    // whatever its value; a bar of length 0 is sent as well.
    QVERIFY(commands.contains("widget_set download bar " + set));
}

// Each next() moves on by one download and wraps after the last. Its result is an optional that is
// dereferenced unchecked here, which is allowed because the source has rows at those calls.
void tst_LcdProcScreens::rotationOfTheDownloadOfTheMoment()
{
    ListSource source;
    source.rows = {download(QStringLiteral("Eins"), 10, 1000), download(QStringLiteral("Zwei"), 20, 2000),
                   download(QStringLiteral("Drei"), 30, 3000)};
    DisplayRotation rotation;
    QStringList shown;
    for (int tick = 0; tick < 7; ++tick)
        shown << rotation.next(source, 4)->Name;
    QCOMPARE(shown, (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei"),
                                 QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei"),
                                 QStringLiteral("Eins")}));
    // The eighth call: seven calls over three downloads ended on Eins, so Zwei follows.
    const DisplayContent c = *rotation.next(source, 4);
    QCOMPARE(c.Name, QStringLiteral("Zwei"));
    QCOMPARE(c.Percent, QStringLiteral("20"));
    QCOMPARE(c.Status, QStringLiteral("Transferring..."));
    QVERIFY(c.Speed.endsWith(QStringLiteral("/s")));
    // All three in their slots every tick, the fourth blank; the total of all speeds.
    QCOMPARE(c.Slots, (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei"),
                                   QString()}));
    QCOMPARE(c.SpeedTotal, FormatByte(6000) + QStringLiteral("/s"));

    source.rows.clear();
    // An empty list gives no content at all, which is what makes LcdProcScreens take its screens
    // away. The rotation starts from the first download when the list fills again.
    QVERIFY(!rotation.next(source, 4).has_value());
    source.rows = {download(QStringLiteral("Neu"))};
    QCOMPARE(rotation.next(source, 4)->Name, QStringLiteral("Neu"));
}

// With more downloads than slots, the window of slots starts one download later on each tick and
// wraps round the end. Six downloads in four slots give 4-5-6-1 on the fourth tick and are back at
// 1-2-3-4 on the seventh.
void tst_LcdProcScreens::slotsMoveWhenThereAreMoreDownloads()
{
    ListSource source;
    for (int i = 1; i <= 6; ++i)
        source.rows << download(QString::number(i));
    DisplayRotation rotation;
    QStringList seen;
    for (int tick = 0; tick < 7; ++tick)
        seen << rotation.next(source, 4)->Slots.join(u'-');
    QCOMPARE(seen,
             (QStringList{QStringLiteral("1-2-3-4"), QStringLiteral("2-3-4-5"), QStringLiteral("3-4-5-6"),
                          QStringLiteral("4-5-6-1"), QStringLiteral("5-6-1-2"), QStringLiteral("6-1-2-3"),
                          QStringLiteral("1-2-3-4")}));
    // On a two-line display two slots move the same way.
    DisplayRotation two;
    QCOMPARE(two.next(source, 2)->Slots, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(two.next(source, 2)->Slots, (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
}

// After four ticks over five downloads the next place would be 5, for the single download and for
// the first slot. With two rows left that place does not exist, so both begin at 1 and the unused
// slots are blank.
void tst_LcdProcScreens::shrinkingListStartsAgain()
{
    ListSource source;
    for (int i = 1; i <= 5; ++i)
        source.rows << download(QString::number(i));
    DisplayRotation rotation;
    for (int tick = 0; tick < 4; ++tick)
        rotation.next(source, 4);
    source.rows.resize(2);
    const DisplayContent c = *rotation.next(source, 4);
    QCOMPARE(c.Name, QStringLiteral("1"));
    QCOMPARE(c.Slots, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QString(), QString()}));
}

// Speeds of damaged or hostile files whose sum passes 64 bits: the total is the largest value, and
// the rotation tells so for as long as it lasts.
void tst_LcdProcScreens::overflowingTotal()
{
    constexpr qint64 Largest = std::numeric_limits<qint64>::max();
    ListSource source;
    source.rows = {download(QStringLiteral("Eins")), download(QStringLiteral("Zwei"))};
    // Largest / 2 + 1 is 2^62, so the two speeds add up to 2^63, one more than a qint64 holds. It
    // is set here because download() takes only 32 bits.
    source.rows[0].Speed = Largest / 2 + 1;
    source.rows[1].Speed = Largest / 2 + 1;
    DisplayRotation rotation;
    for (int tick = 0; tick < 2; ++tick) {
        const DisplayContent c = *rotation.next(source, 4);
        QCOMPARE(c.SpeedTotal, FormatByte(Largest) + QStringLiteral("/s"));
        QCOMPARE(c.Speed, FormatByte(Largest / 2 + 1) + QStringLiteral("/s")); // 64 bits, not cut to 32
        QVERIFY(rotation.speedTotalOverflowed());
    }
    source.rows[1].Speed = 1000;
    // 2^62 and 1000 fit again, so the true sum is back at once and the overflow mark is cleared.
    // The mark tells about the last next() and does not stick.
    QCOMPARE(rotation.next(source, 4)->SpeedTotal, FormatByte(Largest / 2 + 1001) + QStringLiteral("/s"));
    QVERIFY(!rotation.speedTotalOverflowed());
}

// Runs with a QCoreApplication, so no display is needed. The moc include below must stay, as the
// Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(tst_LcdProcScreens)
#include "tst_lcdprocscreens.moc"
