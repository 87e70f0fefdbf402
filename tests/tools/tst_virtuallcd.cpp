// The virtual LCD: what its screens make of the variables, and the program as a client meets it
// (greeting, display width, frames on the terminal, "terminate" when it ends).
#include "LcdScreens.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using Vars = QMap<QString, QString>;

namespace {

const QString Full(1, QChar(0x2588));
const QString Empty(1, QChar(0x2591));
const QString Section(1, QChar(0x00A7));

QString rep(const QString &s, int n) {
    return s.repeated(n);
}

} // namespace

class tst_VirtualLcd : public QObject {
    Q_OBJECT
private slots:
    void displayText_data();
    void displayText();
    void frames_data();
    void frames();
    void boxedFrame();
    void programShowsVariablesAndSaysTerminate_data();
    void programShowsVariablesAndSaysTerminate();
};

void tst_VirtualLcd::displayText_data() {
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

void tst_VirtualLcd::displayText() {
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(LcdScreens::DisplayText(value), shown);
}

void tst_VirtualLcd::frames_data() {
    QTest::addColumn<Vars>("vars");
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("rows");

    const Vars one{{QStringLiteral("LCDfilename"),
                    QStringLiteral("$fix:1:") + Section + QStringLiteral("  Café Olé.ogg")},
                   {QStringLiteral("LCDpercent"), QStringLiteral("57")},
                   {QStringLiteral("LCDspeed"), QStringLiteral("12,3 KB/s")},
                   {QStringLiteral("LCDstatus"), QStringLiteral("Transferring...")}};
    QTest::newRow("single set") << one << 0 << 20
                                << QStringList{QStringLiteral("  Café Olé.ogg      "),
                                               rep(Full, 9) + rep(Empty, 6) + QStringLiteral("  57%"),
                                               QStringLiteral("Transferring...     "),
                                               QStringLiteral("           12,3 KB/s")};
    Vars over = one;
    over[QStringLiteral("LCDpercent")] = QStringLiteral("150");
    over[QStringLiteral("LCDfilename")] = QStringLiteral("Ein sehr langer Dateiname.avi");
    over[QStringLiteral("LCDstatus")] = QStringLiteral("Paused\r\nsetvar x");
    QTest::newRow("cut, clamped, no control codes")
        << over << 0 << 20
        << QStringList{QStringLiteral("Ein sehr langer Date"), rep(Full, 15) + QStringLiteral(" 150%"),
                       QStringLiteral("Paused  setvar x    "), QStringLiteral("           12,3 KB/s")};
    Vars blanked = one;
    blanked[QStringLiteral("LCDpercent")] = QString();
    QTest::newRow("blank percent, no bar")
        << blanked << 0 << 16
        << QStringList{QStringLiteral("  Café Olé.ogg  "), QString(16, u' '),
                       QStringLiteral("Transferring... "), QStringLiteral("       12,3 KB/s")};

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
    Vars noTotal = four;
    noTotal.remove(QStringLiteral("LCDspeedtotal"));
    QTest::newRow("four slots, no total")
        << noTotal << 1 << 20
        << QStringList{QStringLiteral("  Fünf.avi          "), QStringLiteral("  Sechs.mp3         "),
                       QString(20, u' '), QStringLiteral("  Eins mit Namen.iso")};
    QTest::newRow("screens take turns")
        << four << 3 << 20
        << QStringList{QStringLiteral("  Fünf.avi          "), QStringLiteral("  Sechs.mp3         "),
                       QString(20, u' '), QStringLiteral("  Eins mit  1,2 MB/s")};
    QTest::newRow("nothing received yet")
        << Vars{} << 0 << 20
        << QStringList{QStringLiteral("jaLCDs 3.02.000     "), QString(20, u' '),
                       QStringLiteral("Warte auf Daten...  "), QString(20, u' ')};
}

void tst_VirtualLcd::frames() {
    QFETCH(Vars, vars);
    QFETCH(int, screen);
    QFETCH(int, columns);
    QFETCH(QStringList, rows);
    const QStringList frame = LcdScreens::Frame(vars, screen, columns, 4, QStringLiteral("3.02.000"));
    QCOMPARE(frame, rows);
    for (const QString &row : frame)
        QCOMPARE(row.size(), qsizetype(columns));
}

void tst_VirtualLcd::boxedFrame() {
    const QStringList frame{QStringLiteral("abcd"), QStringLiteral("efgh")};
    QCOMPARE(LcdScreens::Boxed(frame, QStringLiteral("12:00:00")),
             QStringLiteral("+-12:+\n|abcd|\n|efgh|\n+----+\n"));
    QCOMPARE(LcdScreens::Boxed(frame, QStringLiteral("x")),
             QStringLiteral("+-x -+\n|abcd|\n|efgh|\n+----+\n"));
}

void tst_VirtualLcd::programShowsVariablesAndSaysTerminate_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("20 columns") << 20;
    QTest::newRow("16 columns") << 16;
}

void tst_VirtualLcd::programShowsVariablesAndSaysTerminate() {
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
    QVERIFY(port != 0);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QByteArray received;
    auto waitFor = [&](const QByteArray &text) {
        QTRY_VERIFY_WITH_TIMEOUT((received += client.readAll()).contains(text), 5000);
    };
    waitFor("jaLCDs");
    QVERIFY(received.contains("3.02.000"));
    client.write("lcdsize\r\n");
    waitFor(QStringLiteral("lcdsize=%1x04").arg(width, 2, 10, QLatin1Char('0')).toLatin1());
    // Windows-1252 on the wire: "Café Olé" with the section sign of the fixed prefix.
    client.write("setvar LCDfilename $fix:1:\xA7  Caf\xE9 Ol\xE9.ogg\r\n"
                 "setvar LCDpercent 57\r\nsetvar LCDstatus Transferring...\r\nsetvar LCDspeed 12,3 KB/s\r\n");
    QByteArray shown;
    const QByteArray name = QStringLiteral("|  Café Olé.ogg").toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT((shown += lcd.readAllStandardOutput()).contains(name), 10000);
    QVERIFY(shown.contains("57%|"));
    QVERIFY(shown.contains(QByteArray("+") + QByteArray(width, '-') + "+"));

    received.clear();
    QCOMPARE(::kill(pid_t(lcd.processId()), SIGTERM), 0);
    waitFor("terminate\r\n");
    QVERIFY(lcd.waitForFinished(5000));
    QCOMPARE(lcd.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lcd.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_VirtualLcd)
#include "tst_virtuallcd.moc"
