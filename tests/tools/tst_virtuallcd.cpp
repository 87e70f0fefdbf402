// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual LCD: what its screens make of the variables, which variables it holds back until
// they belong together, and the program as a client meets it (greeting, display width, frames on
// the terminal, never half of one download and half of another, "terminate" when it ends).
#include "LcdScreens.h"
#include "VariableSets.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using Vars = QMap<QString, QString>;

namespace {

// Full and Empty are the cells of the percent bar; Section is the sign that closes a "$fix:3:"
// prefix.
const QString Full(1, QChar(0x2588));
const QString Empty(1, QChar(0x2591));
const QString Section(1, QChar(0x00A7));

QString rep(const QString &s, int n)
{
    return s.repeated(n);
}

// "name=value" for each variable, in name order.
QStringList pairs(const Vars &vars)
{
    // QMap runs through its keys in sorted order, so the expected lists must be sorted too:
    // LCDsize stands before LCDsizecopied, whatever the order in which they were sent.
    QStringList out;
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        out << it.key() + QLatin1Char('=') + it.value();
    return out;
}

// The single set of download k, as a client sends it: every value says which download it is.
QStringList singleSet(int k, bool withPriority = true)
{
    // For k = 2 the name ends in "Download 2", the speed is 2 KB/s, the percent 20 and the status
    // "Status 2", so a value from another download gives itself away. With k from 1 to 9 the
    // percent stays below 100. The lines carry no line end; the sender adds it.
    QStringList lines{QStringLiteral("setvar LCDfilename $fix:%1:").arg(k) + Section +
                          QStringLiteral("  Download %1").arg(k),
                      QStringLiteral("setvar LCDformat avi"),
                      QStringLiteral("setvar LCDtype Video"),
                      QStringLiteral("setvar LCDspeed %1 KB/s").arg(k),
                      QStringLiteral("setvar LCDsize 1,0 MB"),
                      QStringLiteral("setvar LCDsizecopied %1 KB").arg(k),
                      QStringLiteral("setvar LCDpercent %1").arg(k * 10),
                      QStringLiteral("setvar LCDstatus Status %1").arg(k)};
    // LCDpriority is the variable that completes a set; without it the set stays open.
    if (withPriority)
        lines << QStringLiteral("setvar LCDpriority Normal");
    return lines;
}

// The boxed frames in the LCD program's output, each as its rows.
QList<QStringList> framesIn(const QString &output)
{
    // Rows are collected between a top and a bottom border. A frame that is cut off at the end of
    // the output has no bottom border and is left out.
    QList<QStringList> frames;
    QStringList rows;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        // A top border has its time after the first dash, as in "+-12:00:00---+"; a bottom border
        // goes on with a second dash. That third character is all that tells them apart.
        if (line.startsWith(QLatin1String("+-")) && line.endsWith(QLatin1Char('+')) &&
            !line.startsWith(QLatin1String("+--"))) {
            rows.clear(); // a frame's top border carries its time
        } else if (line.size() >= 2 && line.startsWith(QLatin1Char('|')) && line.endsWith(QLatin1Char('|'))) {
            // The bars at both ends are taken off, the padding is kept.
            rows << line.mid(1, line.size() - 2);
        } else if (line.startsWith(QLatin1String("+-")) && !rows.isEmpty()) {
            frames << rows;
            rows.clear();
        }
    }
    return frames;
}

} // namespace

// Goes from the inside out: first the screens and the sets as plain functions and objects, without
// a process, then the finished program over a real connection.
class tst_VirtualLcd : public QObject {
    Q_OBJECT
private slots:
    void displayText_data();
    void displayText();
    void frames_data();
    void frames();
    void boxedFrame();
    void setsHeldBackUntilComplete_data();
    void setsHeldBackUntilComplete();
    void programNeverTearsADownload();
    void programShowsVariablesAndSaysTerminate_data();
    void programShowsVariablesAndSaysTerminate();
};

// The prefix is taken off only when it is complete, number and closing sign included; in all other
// values the same characters are ordinary text and stay. The blanks after the sign belong to the
// value.
void tst_VirtualLcd::displayText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fixed prefix") << QStringLiteral("$fix:3:") + Section + QStringLiteral("  Film.avi")
                                  << QStringLiteral("  Film.avi");
    QTest::newRow("two digits, long form")
        << QStringLiteral("$fix:12:") + Section + QStringLiteral(" Lang ***") << QStringLiteral(" Lang ***");
    QTest::newRow("plain value") << QStringLiteral("Film.avi") << QStringLiteral("Film.avi");
    QTest::newRow("prefix without its sign")
        << QStringLiteral("$fix:3:Film") << QStringLiteral("$fix:3:Film");
    QTest::newRow("sign later in a plain value")
        << QStringLiteral("Kapitel ") + Section + QStringLiteral("3")
        << QStringLiteral("Kapitel ") + Section + QStringLiteral("3");
    QTest::newRow("empty") << QString() << QString();
}

void tst_VirtualLcd::displayText()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(LcdScreens::DisplayText(value), shown);
}

// Each row gives the variables, the number of the screen and the width, and the four rows that
// must come out, padding included.
void tst_VirtualLcd::frames_data()
{
    QTest::addColumn<Vars>("vars");
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("rows");

    const Vars one{{QStringLiteral("LCDfilename"),
                    QStringLiteral("$fix:1:") + Section + QStringLiteral("  Café Olé.ogg")},
                   {QStringLiteral("LCDpercent"), QStringLiteral("57")},
                   {QStringLiteral("LCDspeed"), QStringLiteral("12,3 KB/s")},
                   {QStringLiteral("LCDstatus"), QStringLiteral("Transferring...")}};
    // The last 5 of the 20 columns hold the percent figure, right-aligned, which leaves 15 cells
    // for the bar. 57 percent of 15 is 8.55, rounded to 9 full cells and 6 empty ones.
    QTest::newRow("single set") << one << 0 << 20
                                << QStringList{QStringLiteral("  Café Olé.ogg      "),
                                               rep(Full, 9) + rep(Empty, 6) + QStringLiteral("  57%"),
                                               QStringLiteral("Transferring...     "),
                                               QStringLiteral("           12,3 KB/s")};
    Vars over = one;
    // The bar stops at its 15 cells while the figure still shows 150. The name is cut after 20
    // characters, and carriage return and line feed become one blank each, so the status stays in
    // its row.
    over[QStringLiteral("LCDpercent")] = QStringLiteral("150");
    over[QStringLiteral("LCDfilename")] = QStringLiteral("Ein sehr langer Dateiname.avi");
    over[QStringLiteral("LCDstatus")] = QStringLiteral("Paused\r\nsetvar x");
    QTest::newRow("cut, clamped, no control codes")
        << over << 0 << 20
        << QStringList{QStringLiteral("Ein sehr langer Date"), rep(Full, 15) + QStringLiteral(" 150%"),
                       QStringLiteral("Paused  setvar x    "), QStringLiteral("           12,3 KB/s")};
    Vars blanked = one;
    // An empty percent blanks the whole row; it is not shown as 0%. At 16 columns the speed is
    // again set flush right.
    blanked[QStringLiteral("LCDpercent")] = QString();
    QTest::newRow("blank percent, no bar")
        << blanked << 0 << 16
        << QStringList{QStringLiteral("  Café Olé.ogg  "), QString(16, u' '),
                       QStringLiteral("Transferring... "), QStringLiteral("       12,3 KB/s")};

    // The empty third slot keeps its row, so the fourth does not move up. The total takes the
    // right end of the last row: 20 columns less 8 characters and one blank leave 11 for the name.
    Vars four{
        {QStringLiteral("LCDfilename1"), QStringLiteral("$fix:5:") + Section + QStringLiteral("  Fünf.avi")},
        {QStringLiteral("LCDfilename2"), QStringLiteral("$fix:6:") + Section + QStringLiteral("  Sechs.mp3")},
        {QStringLiteral("LCDfilename3"), QString()},
        {QStringLiteral("LCDfilename4"),
         QStringLiteral("$fix:1:") + Section + QStringLiteral("  Eins mit Namen.iso")},
        {QStringLiteral("LCDspeedtotal"), QStringLiteral("1,2 MB/s")}};
    QTest::newRow("four slots with total")
        << four << 1 << 20
        << QStringList{QStringLiteral("  Fünf.avi          "), QStringLiteral("  Sechs.mp3         "),
                       QString(20, u' '), QStringLiteral("  Eins mit  1,2 MB/s")};
    // Without a total the name has the whole row, and this one fills its 20 columns exactly.
    Vars noTotal = four;
    noTotal.remove(QStringLiteral("LCDspeedtotal"));
    QTest::newRow("four slots, no total")
        << noTotal << 1 << 20
        << QStringList{QStringLiteral("  Fünf.avi          "), QStringLiteral("  Sechs.mp3         "),
                       QString(20, u' '), QStringLiteral("  Eins mit Namen.iso")};
    // Screen 3 must equal screen 1: the number may simply count on, and the two screens alternate.
    QTest::newRow("screens take turns")
        << four << 3 << 20
        << QStringList{QStringLiteral("  Fünf.avi          "), QStringLiteral("  Sechs.mp3         "),
                       QString(20, u' '), QStringLiteral("  Eins mit  1,2 MB/s")};
    // Without variables the greeting is shown, with the version that the test hands over.
    QTest::newRow("nothing received yet")
        << Vars{} << 0 << 20
        << QStringList{QStringLiteral("jaLCDs 3.02.000     "), QString(20, u' '),
                       QStringLiteral("Warte auf Daten...  "), QString(20, u' ')};
}

void tst_VirtualLcd::frames()
{
    QFETCH(Vars, vars);
    QFETCH(int, screen);
    QFETCH(int, columns);
    QFETCH(QStringList, rows);
    const QStringList frame = LcdScreens::Frame(vars, screen, columns, 4, QStringLiteral("3.02.000"));
    QCOMPARE(frame, rows);
    // The width is checked for each row on its own, which also uncovers an expected row that was
    // typed too short or too long. The cast gives both sides of the comparison the same type.
    for (const QString &row : frame)
        QCOMPARE(row.size(), qsizetype(columns));
}

// With a width of 4 the top border has room for one dash and three characters, so "12:00:00" is
// cut to "12:". The short title "x" is followed by a blank, and dashes fill the rest. framesIn
// relies on this shape.
void tst_VirtualLcd::boxedFrame()
{
    const QStringList frame{QStringLiteral("abcd"), QStringLiteral("efgh")};
    QCOMPARE(LcdScreens::Boxed(frame, QStringLiteral("12:00:00")),
             QStringLiteral("+-12:+\n|abcd|\n|efgh|\n+----+\n"));
    QCOMPARE(LcdScreens::Boxed(frame, QStringLiteral("x")),
             QStringLiteral("+-x -+\n|abcd|\n|efgh|\n+----+\n"));
}

// Each row tells at which line a set becomes visible, what is visible after the last line, and
// what a flush adds to it.
void tst_VirtualLcd::setsHeldBackUntilComplete_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("completes"); // per line: 'c' when it completed a set, else '.'
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("afterFlush");

    const QString a = QStringLiteral("LCDfilename=$fix:1:") + Section + QStringLiteral("  Download 1");
    const QString b = QStringLiteral("LCDfilename=$fix:2:") + Section + QStringLiteral("  Download 2");
    // In the order of the names, as pairs() returns them, not in the order of sending.
    const QStringList setA{a,
                           QStringLiteral("LCDformat=avi"),
                           QStringLiteral("LCDpercent=10"),
                           QStringLiteral("LCDpriority=Normal"),
                           QStringLiteral("LCDsize=1,0 MB"),
                           QStringLiteral("LCDsizecopied=1 KB"),
                           QStringLiteral("LCDspeed=1 KB/s"),
                           QStringLiteral("LCDstatus=Status 1"),
                           QStringLiteral("LCDtype=Video")};
    // Eight lines change nothing that is visible; the ninth, LCDpriority, releases all nine values
    // together.
    QTest::newRow("a set completes with its last variable")
        << singleSet(1) << QStringLiteral("........c") << setA << setA;
    // The second download sends name, format, type and speed. They stay hidden until the flush,
    // which then puts them over the old values: download 2 with 2 KB/s, but still with "Status 1".
    QStringList half = singleSet(1);
    half += singleSet(2).mid(0, 4);
    QTest::newRow("the next download's first values wait for the rest")
        << half << QStringLiteral("........c....") << setA
        << QStringList{b,
                       QStringLiteral("LCDformat=avi"),
                       QStringLiteral("LCDpercent=10"),
                       QStringLiteral("LCDpriority=Normal"),
                       QStringLiteral("LCDsize=1,0 MB"),
                       QStringLiteral("LCDsizecopied=1 KB"),
                       QStringLiteral("LCDspeed=2 KB/s"),
                       QStringLiteral("LCDstatus=Status 1"),
                       QStringLiteral("LCDtype=Video")};
    // After eight lines set 1 is still open. The name of download 2 closes it, so the line that
    // returns true belongs to the next set and is itself held back.
    QStringList noPriority = singleSet(1, false);
    noPriority += singleSet(2, false).first();
    QStringList setANoPriority = setA;
    setANoPriority.removeAll(QStringLiteral("LCDpriority=Normal"));
    QTest::newRow("a set without its last variable ends where the next begins")
        << noPriority << QStringLiteral("........c") << setANoPriority
        << QStringList{b,
                       QStringLiteral("LCDformat=avi"),
                       QStringLiteral("LCDpercent=10"),
                       QStringLiteral("LCDsize=1,0 MB"),
                       QStringLiteral("LCDsizecopied=1 KB"),
                       QStringLiteral("LCDspeed=1 KB/s"),
                       QStringLiteral("LCDstatus=Status 1"),
                       QStringLiteral("LCDtype=Video")};
    // The second name closes slot 1. The total closes slot 2 and is visible at once itself. The
    // third name comes without a value and waits; after the flush it is there as an empty value.
    QTest::newRow("slots one after the other, the total on its own")
        << QStringList{QStringLiteral("setvar LCDfilename1 eins"), QStringLiteral("setvar LCDpercent1 5"),
                       QStringLiteral("setvar LCDfilename2 zwei"),
                       QStringLiteral("setvar LCDspeedtotal 3 KB/s"), QStringLiteral("setvar LCDfilename3")}
        << QStringLiteral("..cc.")
        << QStringList{QStringLiteral("LCDfilename1=eins"), QStringLiteral("LCDfilename2=zwei"),
                       QStringLiteral("LCDpercent1=5"), QStringLiteral("LCDspeedtotal=3 KB/s")}
        << QStringList{QStringLiteral("LCDfilename1=eins"), QStringLiteral("LCDfilename2=zwei"),
                       QStringLiteral("LCDfilename3="), QStringLiteral("LCDpercent1=5"),
                       QStringLiteral("LCDspeedtotal=3 KB/s")};
    // "setvar" with a name alone sets an empty value. LCDpriority completes the set even though
    // only three variables came.
    QTest::newRow("a blanking round")
        << QStringList{QStringLiteral("setvar LCDfilename"), QStringLiteral("setvar LCDstatus"),
                       QStringLiteral("setvar LCDpriority")}
        << QStringLiteral("..c")
        << QStringList{QStringLiteral("LCDfilename="), QStringLiteral("LCDpriority="),
                       QStringLiteral("LCDstatus=")}
        << QStringList{QStringLiteral("LCDfilename="), QStringLiteral("LCDpriority="),
                       QStringLiteral("LCDstatus=")};
    // A name that belongs to no known set is shown at once, and it ends at the first blank, so
    // "Eigene" gets the rest of the line. A line without a name, without the blank after setvar or
    // with another command changes nothing.
    QTest::newRow("other lines and names")
        << QStringList{QStringLiteral("lcdsize"), QStringLiteral("setvar LCDfilename5 x"),
                       QStringLiteral("setvar Eigene Variable mit Text"), QStringLiteral("setvar "),
                       QStringLiteral("setvarLCDfilename y")}
        << QStringLiteral(".cc..")
        << QStringList{QStringLiteral("Eigene=Variable mit Text"), QStringLiteral("LCDfilename5=x")}
        << QStringList{QStringLiteral("Eigene=Variable mit Text"), QStringLiteral("LCDfilename5=x")};
}

void tst_VirtualLcd::setsHeldBackUntilComplete()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, completes);
    VariableSets sets;
    QString seen;
    // One character per line makes the whole course comparable as a single string, and a mismatch
    // shows which line was off.
    for (const QString &line : lines)
        seen += sets.takeLine(line) ? QLatin1Char('c') : QLatin1Char('.');
    QCOMPARE(seen, completes);
    // Compared before the flush, since the flush would make the held values visible too.
    QTEST(pairs(sets.shown()), "shown");
    sets.flush();
    QVERIFY(!sets.hasPending());
    QTEST(pairs(sets.shown()), "afterFlush");
}

// A client that sends one download after another without a pause, slower than the program draws
// and while its screens take turns: every frame that shows a download shows that download's
// values only. A set sent without its last variable is shown after the quiet time.
void tst_VirtualLcd::programNeverTearsADownload()
{
    QTemporaryDir dir;
    const QString portFile = dir.filePath(QStringLiteral("port"));
    QProcess lcd;
    lcd.setProgram(QStringLiteral(VELLAMOR_BIN_DIR "/jalcds-lcd"));
    // Port 0 lets the system choose a free port, so tests running side by side do not collide; the
    // program writes the number it got into the port file.
    lcd.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
                      QStringLiteral("--switch"), QStringLiteral("500"), QStringLiteral("--print")});
    lcd.start();
    QVERIFY(lcd.waitForStarted(5000));
    // A failed check returns from the function at once; the guard makes sure that the program does
    // not outlive the test.
    const auto cleanup = qScopeGuard([&lcd] {
        if (lcd.state() != QProcess::NotRunning) {
            lcd.kill();
            lcd.waitForFinished(5000);
        }
    });
    // The size is awaited, not just the file, because the file can exist before the number is in
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(portFile).size() > 0, 10000);
    QFile f(portFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const quint16 port = quint16(f.readAll().trimmed().toUInt());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QByteArray greeting;
    // The greeting may arrive in pieces. Each attempt appends what has come in and searches the
    // whole text.
    QTRY_VERIFY_WITH_TIMEOUT((greeting += client.readAll()).contains("jaLCDs"), 5000);

    // About four seconds of downloads 1 to 5 in turn, one line every 25 ms: far below the quiet
    // time, so only complete sets may be drawn, at the screens' turns and when overdue.
    for (int round = 0; round < 18; ++round) {
        for (const QString &line : singleSet(round % 5 + 1)) {
            // In Latin-1 the section sign is a single byte, as the program expects it on the wire.
            client.write(line.toLatin1() + "\r\n");
            QTest::qWait(25);
            // Answers are of no interest here and are thrown away.
            client.readAll();
        }
    }
    // Number 9 does not occur in the rounds above, so its name in the output proves that this
    // unfinished set was shown. No further line follows that could close it.
    for (const QString &line : singleSet(9, false))
        client.write(line.toLatin1() + "\r\n");
    QByteArray output;
    // The two blanks at the beginning are those that stood after the prefix; the blanks at the end
    // are padding.
    const QRegularExpression name(QStringLiteral("^  Download (\\d+) *$"));
    const QRegularExpression percent(QStringLiteral(" (\\d+)%$"));
    QTRY_VERIFY_WITH_TIMEOUT((output += lcd.readAllStandardOutput()).contains("  Download 9"), 5000);

    // Counted because the loop would also pass if no frame showed a download at all.
    int downloadsShown = 0;
    for (const QStringList &frame : framesIn(QString::fromUtf8(output))) {
        QCOMPARE(frame.size(), 4);
        const QRegularExpressionMatch n = name.match(frame.at(0));
        if (!n.hasMatch())
            continue; // the other screen, or the greeting
        ++downloadsShown;
        // The name row says which download the frame claims to show, and the other rows must
        // agree: "Download 3" needs 30%, "Status 3" and "3 KB/s". A frame mixed from 3 and 4 fails
        // in at least one of them.
        const int k = n.captured(1).toInt();
        const QString all = frame.join(QLatin1Char('|'));
        QCOMPARE(percent.match(frame.at(1)).captured(1).toInt(), k * 10);
        QVERIFY2(frame.at(2).trimmed() == QStringLiteral("Status %1").arg(k), qPrintable(all));
        QVERIFY2(frame.at(3).trimmed() == QStringLiteral("%1 KB/s").arg(k), qPrintable(all));
    }
    QVERIFY2(downloadsShown >= 3, output.constData()); // some while the lines kept coming, and 9
}

void tst_VirtualLcd::programShowsVariablesAndSaysTerminate_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("20 columns") << 20;
    QTest::newRow("16 columns") << 16;
}

// Follows one client through a whole connection: greeting, question for the size, variables, and
// the farewell when the program is told to end. The width is given on the command line and must
// show both in the answer and in the frame.
void tst_VirtualLcd::programShowsVariablesAndSaysTerminate()
{
    QFETCH(int, width);
    QTemporaryDir dir;
    const QString portFile = dir.filePath(QStringLiteral("port"));
    QProcess lcd;
    lcd.setProgram(QStringLiteral(VELLAMOR_BIN_DIR "/jalcds-lcd"));
    lcd.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
                      QStringLiteral("--width"), QString::number(width), QStringLiteral("--print")});
    lcd.start();
    QVERIFY(lcd.waitForStarted(5000));
    const auto cleanup = qScopeGuard([&lcd] {
        if (lcd.state() != QProcess::NotRunning) {
            lcd.kill();
            lcd.waitForFinished(5000);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(portFile).size() > 0, 10000);
    QFile f(portFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const quint16 port = quint16(f.readAll().trimmed().toUInt());
    // toUInt() returns 0 for text that is not a number, so this also catches a port file with
    // other content.
    QVERIFY(port != 0);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QByteArray received;
    // The text is gathered in received across calls, so what came along with an earlier answer is
    // not lost.
    auto waitFor = [&](const QByteArray &text) {
        QTRY_VERIFY_WITH_TIMEOUT((received += client.readAll()).contains(text), 5000);
    };
    waitFor("jaLCDs");
    QVERIFY(received.contains("3.02.000"));
    client.write("lcdsize\r\n");
    // The width is written with at least two digits: 20 columns and 4 rows give "lcdsize=20x04".
    waitFor(QStringLiteral("lcdsize=%1x04").arg(width, 2, 10, QLatin1Char('0')).toLatin1());
    // Windows-1252 on the wire: "Café Olé" with the section sign of the fixed prefix.
    client.write("setvar LCDfilename $fix:1:\xA7  Caf\xE9 Ol\xE9.ogg\r\n"
                 "setvar LCDpercent 57\r\nsetvar LCDstatus Transferring...\r\nsetvar LCDspeed 12,3 KB/s\r\n");
    QByteArray shown;
    // The program prints UTF-8, so the name that was sent in single bytes must come back
    // converted.
    const QByteArray name = QStringLiteral("|  Café Olé.ogg").toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT((shown += lcd.readAllStandardOutput()).contains(name), 10000);
    // The percent figure ends in the last column, directly at the bar of the box.
    QVERIFY(shown.contains("57%|"));
    // Only the bottom border is made of dashes alone, and their number is the width of the
    // display.
    QVERIFY(shown.contains(QByteArray("+") + QByteArray(width, '-') + "+"));

    // Emptied first, so that "terminate" can only have arrived after the signal.
    received.clear();
    QCOMPARE(::kill(pid_t(lcd.processId()), SIGTERM), 0);
    waitFor("terminate\r\n");
    QVERIFY(lcd.waitForFinished(5000));
    // A normal exit shows that the program handles the signal itself instead of being ended by it;
    // only then does the exit code mean anything.
    QCOMPARE(lcd.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lcd.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_VirtualLcd)
#include "tst_virtuallcd.moc"
