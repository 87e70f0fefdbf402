// SPDX-License-Identifier: GPL-3.0-or-later
// The store layer and its setting helpers, error reporter, activity log and start-up helpers,
// without any window.
#include "ActivityLog.h"
#include "basError.h"
#include "basMain.h"
#include "IniText.h"
#include "basRegistry.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// A clock that says the same time of day whenever it is asked.
class StandingClock : public Clock {
public:
    // The date is arbitrary, because the stamps in the log show only hours, minutes and seconds.
    explicit StandingClock(const QTime &time) : m_time(QDate(2004, 3, 5), time) {}
    QDateTime now() const override { return m_time; }

private:
    QDateTime m_time;
};

// The tests share one log, one temporary configuration folder and one list of recorded boxes.
// initTestCase connects them once, and init empties them before each test and each data row. Tests
// that need a second log, clock or key make their own, so that they can show that nothing leaks
// between the two.
class TestBase : public QObject {
    Q_OBJECT
    StandingClock m_clock{QTime(12, 34, 56)};
    // Built from m_clock, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    ActivityLog m_log{m_clock};
    QTemporaryDir m_config;
    // Each box the shared handler is asked to show, as "title|prompt" in the order of arrival.
    // Tests compare its size to see whether a step raised a box.
    QStringList m_boxes;

    // The place the program is expected to use below XDG_CONFIG_HOME; keysAreIndependent checks it
    // against OpenStorePath.
    QString storeFile() const { return m_config.path() + QStringLiteral("/Halkeno/Vellamor.conf"); }
    void writeStore(const QByteArray &content)
    {
        // Opening a file for writing does not create missing folders, and a fresh temporary folder
        // has none.
        QDir().mkpath(m_config.path() + QStringLiteral("/Halkeno"));
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // A directory as the program holds it: with its separator when not empty.
    static QString asDirectory(const QString &dir)
    {
        // "/in" becomes "/in/", while "/in/" and the empty string stay as they are. An empty value
        // must not turn into "/", which would name the root folder.
        return dir.isEmpty() || dir.endsWith(u'/') ? dir : dir + u'/';
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Set before any test touches the store, so that reads and writes land in the temporary
        // folder and not in the settings of the user running the tests.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // Qt's test mode would replace the configuration folder with one of its own and ignore the
        // variable set above.
        QStandardPaths::setTestModeEnabled(false);
        // Answers at once instead of showing a window, so a reported error cannot hold up the run.
        m_log.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + QStringLiteral("|") + prompt;
            return basError::BoxButton::Ok;
        });
    }
    void init()
    {
        // Runs before every data row too. Removing a file that does not exist merely returns
        // false, so no check is needed.
        QFile::remove(storeFile());
        QFile::remove(m_config.path() + QStringLiteral("/jaLCDs.conf"));
        // addTxtRouting leaves the command view shown, while logsAreTheirOwn needs it hidden
        // again. The reset here therefore has to cover the log's switches as well as its lines.
        m_log.clear();
        m_log.setClock(m_clock);
        m_boxes.clear();
    }

    // BuildMessage has two forms. With a number it gives "Fehler n: description!" and, on a second
    // line, the form with procedure and source in brackets. With number 0 it gives one sentence
    // that uses neither the description nor the source.
    void messageAssembly_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("expected");
        // A final point is replaced, not followed, by the exclamation mark: "abc." gives "abc!"
        // and not "abc.!".
        QTest::newRow("point becomes bang") << 5 << "abc."
                                            << "Command"
                                            << "Fehler 5: abc!\r\nfrmInfo (Command: xyz)";
        QTest::newRow("plain text") << 5 << "abc"
                                    << "Command"
                                    << "Fehler 5: abc!\r\nfrmInfo (Command: xyz)";
        // A final question mark is replaced in the same way, which here leaves nothing of the
        // description but keeps the colon.
        QTest::newRow("only question mark") << 7 << "?"
                                            << "X"
                                            << "Fehler 7: !\r\nfrmInfo (X: xyz)";
        QTest::newRow("bang kept once") << 7 << "weg!"
                                        << "X"
                                        << "Fehler 7: weg!\r\nfrmInfo (X: xyz)";
        // Without a description the colon goes as well, so the mark follows the number directly.
        // Compare the row with "?", where the description was not empty to begin with.
        QTest::newRow("empty description") << 9 << ""
                                           << "X"
                                           << "Fehler 9!\r\nfrmInfo (X: xyz)";
        QTest::newRow("negative number") << -2147 << "d"
                                         << "X"
                                         << "Fehler -2147: d!\r\nfrmInfo (X: xyz)";
        // Without a procedure its name and the colon after it are left out, and the source stands
        // alone in the brackets.
        QTest::newRow("no procedure") << 3 << "d"
                                      << ""
                                      << "Fehler 3: d!\r\nfrmInfo (xyz)";
        QTest::newRow("number 0") << 0 << "ignored"
                                  << "Main"
                                  << "Im Formular 'frmInfo' ist in Prozedur 'Main' ein Fehler aufgetreten";
        QTest::newRow("number 0 no procedure") << 0 << ""
                                               << ""
                                               << "Im Formular 'frmInfo' ist ein Fehler aufgetreten";
    }
    void messageAssembly()
    {
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(QString, procedure);
        QFETCH(QString, expected);
        const ErrorInfo e{number, description, QStringLiteral("xyz")};
        QCOMPARE(basError::BuildMessage(e, QStringLiteral("frmInfo"), procedure), expected);
    }

    void reportRoutesToBoxAndStatusList()
    {
        // Command view hidden, debug off: a logged report still reaches the status list, as two lines.
        ReportModuleError(m_log, ErrorInfo{5, QStringLiteral("abc."), QStringLiteral("xyz")},
                          QStringLiteral("basMain"), QStringLiteral("Main"), true, true);
        // The first of the two flags asks for the box, the second for the status list. The box
        // gets the message whole, with its line break.
        QCOMPARE(m_boxes, QStringList{QStringLiteral("Fehler...|Fehler 5: abc!\r\nbasMain (Main: xyz)")});
        QCOMPARE(m_log.lines(ActivityLog::List::Status),
                 (QStringList{QStringLiteral("12:34:56 » Fehler 5: abc!"),
                              QStringLiteral("12:34:56 » basMain (Main: xyz)")}));
        // Box wanted, status list not: the number of boxes goes up to 2 while the status list
        // stays at the two lines from before.
        ReportFormError(m_log, ErrorInfo{}, QStringLiteral("frmInfo"), QStringLiteral("AddTxt"), true, false);
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_log.lines(ActivityLog::List::Status).size(), 2);
        // The caller's title reaches the handler unchanged, and the handler's answer comes back as
        // the result.
        QCOMPARE(ShowErrorBox(m_log, QStringLiteral("p"), QStringLiteral("Titel")), basError::BoxButton::Ok);
        QCOMPARE(m_boxes.last(), QStringLiteral("Titel|p"));
    }

    void addTxtSplitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // The stamp ends in a blank, so an empty line is this text alone, with the trailing blank
        // kept.
        const QString t = QStringLiteral("12:34:56 » ");
        // Only CR LF separates lines. One at the very end closes the last line and does not open
        // another, but an empty part in the middle counts as a line.
        QTest::newRow("blank line kept") << "a\r\n\r\nb" << QStringList{t + "a", t, t + "b"};
        QTest::newRow("one trailing CRLF dropped") << "a\r\n" << QStringList{t + "a"};
        // Splitting gives "a", "" and "". Only the last empty part is dropped, so one blank line
        // remains.
        QTest::newRow("two trailing CRLF") << "a\r\n\r\n" << QStringList{t + "a", t};
        // An empty text is still one entry and not nothing; stampsComeFromTheClock uses this to
        // get a bare stamp.
        QTest::newRow("empty text") << "" << QStringList{t};
        QTest::newRow("bare LF is no break") << "a\nb" << QStringList{t + "a\nb"};
    }
    void addTxtSplitting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        m_log.AddTxt(text, true);
        QCOMPARE(m_log.lines(ActivityLog::List::Status), lines);
        // The selection follows the newest line, so it sits at the last index after several lines
        // were added in one call.
        QCOMPARE(m_log.selected(ActivityLog::List::Status), lines.size() - 1);
    }

    void addTxtRouting()
    {
        auto &log = m_log;
        // The flag false sends a text to the command list, which accepts it only in debug mode or
        // while its view is shown. Neither holds yet, so this text must appear nowhere.
        log.AddTxt(QStringLiteral("dropped"), false);
        log.AddTxt(QStringLiteral("status"), true);
        QCOMPARE(log.lines(ActivityLog::List::Command).size(), 0);
        QCOMPARE(log.lines(ActivityLog::List::Status).size(), 1);
        log.setDebugMode(true);
        log.AddTxt(QStringLiteral("debug"), false);
        // Debug mode is switched off before the view is shown, so each of the two conditions is
        // seen to be enough on its own.
        log.setDebugMode(false);
        log.setViewShown(true);
        log.AddTxt(QStringLiteral("shown"), false);
        QCOMPARE(log.lines(ActivityLog::List::Command),
                 (QStringList{QStringLiteral("12:34:56 » debug"), QStringLiteral("12:34:56 » shown")}));
    }

    // A line keeps 1000 characters of its text, then "…" and the text's full length; every part of
    // a text of several lines on its own.
    void addTxtCapsLongLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QString t = QStringLiteral("12:34:56 » ");
        const QString x999(999, u'x');
        const QString x1000(1000, u'x');
        // These rows stand on both sides of the limit: 1000 characters pass untouched, and 1001
        // lose one character and gain the note. The length in the note is grouped with a point, as
        // in "1.001".
        QTest::newRow("999 characters") << x999 << QStringList{t + x999};
        QTest::newRow("1000 characters") << x1000 << QStringList{t + x1000};
        QTest::newRow("1001 characters")
            << x1000 + u'y' << QStringList{t + x1000 + QStringLiteral("… (1.001 Zeichen)")};
        // The text before the digits is 31 characters long, so the filling of 60000 - 31 brings
        // the whole to exactly 60000.
        const QString answer = QStringLiteral("setvar LCDfilename a.avi -> 00 ") + QString(60000 - 31, u'7');
        QTest::newRow("60000 characters")
            << answer << QStringList{t + answer.left(1000) + QStringLiteral("… (60.000 Zeichen)")};
        // The text is split first and capped afterwards, so only the middle line is shortened, and
        // its note gives the length of that line, not of the whole text.
        QTest::newRow("one long line among short ones")
            << QStringLiteral("a\r\n") + QString(5000, u'z') + QStringLiteral("\r\nb\r\n")
            << QStringList{t + "a", t + QString(1000, u'z') + QStringLiteral("… (5.000 Zeichen)"), t + "b"};
        // A character outside the basic plane is two code units; the cut never falls between them.
        const QString smiley = QStringLiteral("\U0001F600");
        // The pair takes up positions 1000 and 1001, so a cut after 1000 would halve it. The line
        // keeps 999 units instead, and the note still gives the full 999 + 2 + 10 = 1011.
        QTest::newRow("cut before a pair") << x999 + smiley + QString(10, u'x')
                                           << QStringList{t + x999 + QStringLiteral("… (1.011 Zeichen)")};
        // Here the pair takes up positions 999 and 1000 and just fits, so it stays whole. The full
        // length is 998 + 2 + 10 = 1010.
        QTest::newRow("pair before the cut")
            << QString(998, u'x') + smiley + QString(10, u'x')
            << QStringList{t + QString(998, u'x') + smiley + QStringLiteral("… (1.010 Zeichen)")};
    }
    void addTxtCapsLongLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        m_log.AddTxt(text, true);
        QCOMPARE(m_log.lines(ActivityLog::List::Status), lines);
    }

    // Every line is stamped with the time its log's clock tells at that moment, also within one text.
    void stampsComeFromTheClock()
    {
        struct TickingClock : Clock {
            // mutable because now() is const in the interface, yet must move the time on. Starting
            // two seconds before midnight takes the third stamp into the next day.
            mutable QDateTime t{QDate(2004, 3, 5), QTime(23, 59, 58)};
            QDateTime now() const override
            {
                // Returns the time before the step, so the first caller sees 23:59:58. Since each
                // call costs a second, the expected stamps also prove that the clock is asked
                // exactly once per line.
                const QDateTime was = t;
                t = t.addSecs(1);
                return was;
            }
        } ticking;
        ActivityLog log(ticking);
        log.AddTxt(QStringLiteral("a\r\nb"), true);
        log.AddTxt(QStringLiteral("c"), true);
        QCOMPARE(log.lines(ActivityLog::List::Status),
                 (QStringList{QStringLiteral("23:59:58 » a"), QStringLiteral("23:59:59 » b"),
                              QStringLiteral("00:00:00 » c")}));
        // A log without a clock of its own tells the system's time.
        ActivityLog plain;
        const QTime before = QTime::currentTime();
        plain.AddTxt(QString(), true);
        // The empty text leaves a line with nothing but its stamp, whose first eight characters
        // are the time.
        const QTime stamped = QTime::fromString(plain.lines(ActivityLog::List::Status).first().left(8),
                                                QStringLiteral("HH:mm:ss"));
        QVERIFY(stamped.isValid());
        // QTime knows no date, so a run across midnight shows as nearly a whole day: from 23:59:59
        // to 00:00:00 is -86399 seconds. A distance within a minute of 86400 is therefore accepted
        // as well.
        const int apart = qAbs(before.secsTo(stamped));
        QVERIFY2(apart <= 60 || apart >= 86400 - 60, qPrintable(stamped.toString())); // around midnight too
    }

    // Each log is an object of its own: reports, lines and store failures go to the log they are
    // handed, and nowhere else.
    void logsAreTheirOwn()
    {
        // A different time from that of the shared clock, so the stamp alone tells which log wrote
        // a line.
        StandingClock early(QTime(1, 2, 3));
        ActivityLog other(early);
        // Boxes are told to whoever shows them for that log; here the same recorder.
        other.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + QStringLiteral("|") + prompt;
            return basError::BoxButton::Ok;
        });
        // Box not wanted, status list wanted. No box may come from this call, which the count of 1
        // further down relies on.
        ReportModuleError(other, ErrorInfo{5, QStringLiteral("x"), QStringLiteral("y")},
                          QStringLiteral("basMain"), QStringLiteral("Main"), false, true);
        QCOMPARE(other.lines(ActivityLog::List::Status),
                 (QStringList{QStringLiteral("01:02:03 » Fehler 5: x!"),
                              QStringLiteral("01:02:03 » basMain (Main: y)")}));
        // Debug mode belongs to one log: the same call is kept by the other log and dropped by the
        // shared one.
        other.setDebugMode(true);
        other.AddTxt(QStringLiteral("c"), false);
        m_log.AddTxt(QStringLiteral("c"), false);
        QCOMPARE(other.lines(ActivityLog::List::Command).size(), 1);
        QVERIFY(m_log.lines(ActivityLog::List::Command).isEmpty());

        // A refusal is boxed once per log; the other log's run has not seen it yet.
        writeStore(QByteArray("\x00\xff[General\n", 11));
        // The same write twice: each refusal gets a status line, but only the first gets a box.
        basMain::WriteSettingLong(other, QStringLiteral("jaLCDsPort"), 9826);
        basMain::WriteSettingLong(other, QStringLiteral("jaLCDsPort"), 9826);
        QCOMPARE(other.lines(ActivityLog::List::Status).filter(QStringLiteral("überschrieben")).size(), 2);
        QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
        QCOMPARE(m_boxes.size(), 1);
        // The shared log has not met this refusal yet, so it raises a box of its own, and the
        // common recorder goes from 1 to 2.
        basMain::WriteSettingLong(m_log, QStringLiteral("jaLCDsPort"), 9826);
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_log.lines(ActivityLog::List::Status).filter(QStringLiteral("überschrieben")).size(), 1);

        // A log without a box handler never blocks: the box is answered at once.
        ActivityLog bare(early);
        QCOMPARE(ShowErrorBox(bare, QStringLiteral("p"), QString()), basError::BoxButton::Ok);
        // Still 2: a log without a handler does not borrow that of another log.
        QCOMPARE(m_boxes.size(), 2);
    }

    void addTxtCapsList()
    {
        auto &log = m_log;
        int dropped = 0;
        // The last signal argument tells how many old lines went to make room for the new one, so
        // that a view can drop the same number.
        auto c = connect(&log, &ActivityLog::lineAppended, this,
                         [&](ActivityLog::List, const QString &, int d) { dropped += d; });
        for (int i = 0; i < ActivityLog::MaxLines + 5; ++i)
            log.AddTxt(QString::number(i), true);
        // The log outlives this test, and the lambda holds a reference to a local variable. Left
        // connected, it would write to a dead variable on the next line added.
        disconnect(c);
        // Numbers from 0 to MaxLines + 4 were added, so 0 to 4 have gone and 5 is now the oldest
        // line.
        QCOMPARE(log.lines(ActivityLog::List::Status).size(), ActivityLog::MaxLines);
        QCOMPARE(dropped, 5);
        QCOMPARE(log.lines(ActivityLog::List::Status).first(), QStringLiteral("12:34:56 » 5"));
    }

    void valueNamesIgnoreCase()
    {
        // Three spellings of one name: the second write must find the entry of the first and
        // replace its value, and the read with yet another spelling must see 3000.
        basMain::WriteSettingLong(m_log, QStringLiteral("TimerjaLCDs"), 2000);
        basMain::WriteSettingLong(m_log, QStringLiteral("timerjalcds"), 3000);
        QCOMPARE(basMain::ReadSettingLong(m_log, QStringLiteral("Timerjalcds")), 3000);
        QSettings raw(storeFile(), QSettings::IniFormat);
        QCOMPARE(raw.childKeys(), QStringList{QStringLiteral("TimerjaLCDs")}); // one entry, first spelling
    }

    void typesAndStrings()
    {
        // An empty value is stored and reads back as empty. QCOMPARE sees no difference between a
        // null and an empty string.
        basMain::WriteSettingString(m_log, QStringLiteral("TempVerz"), QString());
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("TempVerz")), QString());
        // A comma matters because QSettings takes an unquoted one as the separator of a list, and
        // the umlaut must survive the file's encoding.
        basMain::WriteSettingString(m_log, QStringLiteral("Incoming"), QStringLiteral("/home/me/a,b/Größe/"));
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("Incoming")),
                 QStringLiteral("/home/me/a,b/Größe/"));
        writeStore("[General]\njaLCDsPort=abc\nTempVerz=/home/me/.aMule/Temp/\nIncoming=/x,y/\n");
        // Text that is no number reads as 0, not as an error.
        QCOMPARE(basMain::ReadSettingLong(m_log, QStringLiteral("jaLCDsPort")), 0);
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("tempverz")),
                 QStringLiteral("/home/me/.aMule/Temp/"));
        // Unquoted in the file, yet the comma does not break the value into a list.
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("Incoming")), QStringLiteral("/x,y/"));
    }

    // A value written by hand reads as it stands after the "=" (without the blanks around it).
    void handWrittenValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank after a comma")
            << QByteArray("TempVerz=/home/a/My Downloads, alt/") << "/home/a/My Downloads, alt/";
        QTest::newRow("semicolon") << QByteArray("TempVerz=/data/Temp;1/") << "/data/Temp;1/";
        // Blanks are stripped before and after the equals sign and at the end of the line, tabs
        // included.
        QTest::newRow("blanks around") << QByteArray("TempVerz =  /data/x/ \t") << "/data/x/";
        // Only the first equals sign separates name and value; later ones belong to the value.
        QTest::newRow("equals sign") << QByteArray("TempVerz=/data/a=b/") << "/data/a=b/";
        QTest::newRow("quotes inside") << QByteArray("TempVerz=/data/\"alt\"/") << "/data/\"alt\"/";
        // QSettings would not write a value in this form, so the quotes are ordinary characters
        // and the text after the semicolon is no comment.
        QTest::newRow("quoted with a comment after")
            << QByteArray("TempVerz=\"/x/\" ; alt") << "\"/x/\" ; alt";
        QTest::newRow("two commas") << QByteArray("TempVerz=/a,b,c/") << "/a,b,c/";
        QTest::newRow("backslashes") << QByteArray("TempVerz=/data/\\\\srv\\x/") << "/data/\\\\srv\\x/";
        // Together with the line feed added by the test this makes a CR LF ending, and the CR must
        // not end up in the value.
        QTest::newRow("CRLF line end") << QByteArray("TempVerz=/data/Temp;1/\r") << "/data/Temp;1/";
        QTest::newRow("name in other case") << QByteArray("tempverz=/a, b/") << "/a, b/";
        QTest::newRow("empty") << QByteArray("TempVerz=") << "";
    }
    void handWrittenValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        // The second entry shows that an odd line leaves the one after it intact.
        writeStore("[General]\n" + line + "\nIncoming=/in/\n");
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("TempVerz")), expected);
        Settings settings{m_log};
        QVERIFY(settings.read());
        // ReadSettingString gives the bare text, while Settings adds the final separator to
        // folders. So "/x/\" ; alt" with its quotes gets one, and the empty value stays empty.
        QCOMPARE(settings.TempVerz(), asDirectory(expected));
        QCOMPARE(settings.Incoming(), QStringLiteral("/in/"));
    }

    // A backslash at the end of a hand-written line is part of the value, not a continuation that
    // would swallow the next line; lines in other sections and comment lines do not count.
    void handWrittenLinesStayApart()
    {
        // The decoys come first: a search that took the first line with the right name would find
        // the comment or the entry under [Andere] instead of the one under [General].
        writeStore("; TempVerz=/kommentar/\n[Andere]\nTempVerz=/anderswo/\n[General]\nTempVerz=/data/x\\\n"
                   "Incoming=/in/\njaLCDsServer=lcd;1\n");
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("TempVerz")), QStringLiteral("/data/x\\"));
        Settings settings{m_log};
        QVERIFY(settings.read());
        // A backslash is no separator here, so the folder still gets its slash and ends in both
        // characters.
        QCOMPARE(settings.TempVerz(), asDirectory(QStringLiteral("/data/x\\")));
        QCOMPARE(settings.Incoming(), QStringLiteral("/in/"));
        QCOMPARE(settings.jaLCDsServer(), QStringLiteral("lcd;1"));
        // Entries above the first section header count as belonging to [General].
        writeStore("TempVerz=/oben, vor dem Abschnitt/\n[Andere]\nIncoming=/anderswo/\n");
        QVERIFY(settings.read());
        QCOMPARE(settings.TempVerz(), QStringLiteral("/oben, vor dem Abschnitt/"));
        // The entry under [Andere] does not count, and the "/in/" from the previous read is gone:
        // reading again replaces old values also where the file no longer has them.
        QCOMPARE(settings.Incoming(), QString());
    }

    // The fault as the user meets it: a hand-written folder that exists counts as usable.
    void handWrittenFolderIsUsable_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("comma and blank") << "My Downloads, alt";
        QTest::newRow("semicolon") << "Temp;1";
    }
    void handWrittenFolderIsUsable()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString path = dir.path() + u'/' + folder + u'/';
        // The folder has to exist for real, as usable() is to accept it. A path cut at the comma
        // or the semicolon would name a folder that does not exist.
        QVERIFY(QDir().mkpath(path));
        writeStore("[General]\nTempVerz=" + path.toUtf8() + "\njaLCDsPort=9825\n");
        Settings settings{m_log};
        QVERIFY(settings.read());
        QCOMPARE(settings.TempVerz(), path);
        QVERIFY(settings.usable());
    }

    // What the program writes itself reads back unchanged, and its text is exactly what QSettings
    // writes for it (the store tells the two apart by that text).
    void programWrittenValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "/home/me/.aMule/Temp/";
        QTest::newRow("comma and blank") << "/home/a/My Downloads, alt/";
        QTest::newRow("semicolon") << "/data/Temp;1/";
        QTest::newRow("equals sign") << "a=b";
        // Reading strips the blanks around a plain value, so one at the edge survives only if the
        // written form protects it.
        QTest::newRow("leading blank") << " /lead/";
        QTest::newRow("trailing blank") << "/trail/ ";
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("quote") << "/q\"uote/";
        QTest::newRow("backslash") << "/back\\slash/";
        QTest::newRow("backslash at the end") << "C:\\temp\\";
        // QSettings uses a leading @ to mark typed values and doubles it in plain strings. Both
        // rows must come back with the number of signs they started with.
        QTest::newRow("at sign") << "@home";
        QTest::newRow("two at signs") << "@@home";
        QTest::newRow("umlauts") << "/home/me/Größe/Ä/";
        QTest::newRow("euro and beyond") << QStringLiteral("/\u20AC/\u263A/\U0001F600/");
        QTest::newRow("tab") << "/a\tb/";
        // The literal is split so that C++ does not read the letter as a further digit of the
        // escape. The written file faces the same trap: a hex digit after an escaped control
        // character must not merge with it.
        QTest::newRow("control then hex digit") << QStringLiteral("/\x01"
                                                                  "a\x1f"
                                                                  "F/");
        QTest::newRow("delete character") << QStringLiteral("/a\x7f/");
        QTest::newRow("line breaks") << "/a\r\nb\n/";
        QTest::newRow("comment-like") << "; not a comment";
        QTest::newRow("section-like") << "[General]";
        // These quotes are part of the value. They must not be confused with the quotes the
        // written form may add around it.
        QTest::newRow("quoted by the user") << "\"/x/\"";
        QTest::newRow("empty") << "";
    }
    void programWrittenValues()
    {
        QFETCH(QString, value);
        basMain::WriteSettingString(m_log, QStringLiteral("TempVerz"), value);
        // Read back in another spelling, so the row also covers the search that ignores case.
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("tempverz")), value);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("qt.ini"));
        {
            // The inner block matters: the destructor of QSettings writes the file, which has to
            // happen before it is opened for reading below.
            QSettings qt(file, QSettings::IniFormat);
            qt.setValue(QStringLiteral("TempVerz"), value);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QCOMPARE(IniText::RawValue(text, QStringLiteral("TempVerz")).value_or("<none>"),
                 IniText::WrittenForm(value));
        // The comparison covers the whole file, so the section header and the final line break are
        // fixed too.
        QCOMPARE(text, "[General]\nTempVerz=" + IniText::WrittenForm(value) + '\n');
    }

    void damagedStoreIsNeverRewritten()
    {
        // The length is given because the bytes begin with a zero, at which a plain C string would
        // end.
        const QByteArray junk("\x00\xff[General\n=\n\x01\x02garbage", 22);
        writeStore(junk);
        QFile::setPermissions(storeFile(), QFile::ReadOwner); // read-only as well as odd
        basMain::WriteSettingLong(m_log, QStringLiteral("jaLCDsPort"), 9826);
        QCOMPARE(m_boxes.size(), 1); // the failed write is reported
        // Another value but the same reason for refusing, so the box is not repeated, while the
        // status list gets its second line.
        basMain::WriteSettingLong(m_log, QStringLiteral("jaLCDsPort"), 9827);
        QCOMPARE(m_boxes.size(), 1); // the same refusal again: a status line, no second box
        QCOMPARE(m_log.lines(ActivityLog::List::Status).filter(QStringLiteral("überschrieben")).size(), 2);
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte. Write protection alone would not ensure this, since a file in a
        // writable folder can still be replaced by renaming another over it.
        QCOMPARE(f.readAll(), junk);
        QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner);
        // A directory in place of the store: defaults, no crash.
        QFile::remove(storeFile());
        // Creates a folder with the very name of the store file, so that it exists but cannot be
        // read as a file.
        QVERIFY(QDir().mkpath(storeFile()));
        Settings settings{m_log};
        // The failure is told by the return value, and the object still holds usable defaults,
        // such as 5000 for the timer.
        QVERIFY(!settings.read());
        QCOMPARE(settings.Timerjalcds(), 5000);
        QVERIFY(m_log.lines(ActivityLog::List::Status).last().contains(QStringLiteral("nicht lesbar")));
        // init only removes files, so a folder left here would stand in the way of the store in
        // every later test.
        QVERIFY(QDir().rmdir(storeFile()));
    }

    // Only the program's own file counts: an organisation-wide file beside it and the system-wide
    // configuration folders are never read, for the program's store nor for jaLCDs's.
    void noFallbackStores_data()
    {
        QTest::addColumn<QString>("where"); // "user" = $XDG_CONFIG_HOME, "system" = $XDG_CONFIG_DIRS
        QTest::addColumn<QString>("file");
        QTest::newRow("organisation file beside the own one") << "user"
                                                              << "Halkeno.conf";
        QTest::newRow("system-wide application file") << "system"
                                                      << "Halkeno/Vellamor.conf";
        QTest::newRow("system-wide organisation file") << "system"
                                                       << "Halkeno.conf";
    }
    void noFallbackStores()
    {
        QFETCH(QString, where);
        QFETCH(QString, file);
        QTemporaryDir system;
        QVERIFY(system.isValid());
        const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
        // Puts the variable back even when a check fails and returns early. An empty old value is
        // treated like an unset one.
        auto restore = qScopeGuard([&] {
            if (oldDirs.isEmpty())
                qunsetenv("XDG_CONFIG_DIRS");
            else
                qputenv("XDG_CONFIG_DIRS", oldDirs);
        });
        const QString base = where == QLatin1String("user") ? m_config.path() : system.path();
        const QString path = base + u'/' + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each value differs from what the checks below expect, so any use of this file shows
            // up at once: 700 instead of 5000, "/org/" instead of nothing, 9826 instead of 0.
            f.write("[General]\nTimerjalcds=700\nTempVerz=/org/\njaLCDsPort=9826\nVellamor=/org/bin\n");
        }
        // In the "user" row the file lies in the folder shared by all tests, and init does not
        // know its name.
        auto removeFallback = qScopeGuard([&] { QFile::remove(path); });
        QFile::remove(m_config.path() + QStringLiteral("/jaLCDs.conf"));

        // With and without a file of the program's own.
        Settings settings{m_log};
        // A missing file is no failure: read() returns true and gives defaults, unlike the folder
        // in damagedStoreIsNeverRewritten, where it returns false.
        QVERIFY(settings.read());
        QCOMPARE(settings.Timerjalcds(), 5000);
        QCOMPARE(settings.TempVerz(), QString());
        QCOMPARE(settings.jaLCDsPort(), 0);
        writeStore("[General]\nIncoming=/own/\n");
        QVERIFY(settings.read());
        QCOMPARE(settings.Timerjalcds(), 5000);
        QCOMPARE(settings.TempVerz(), QString());
        QCOMPARE(settings.Incoming(), QStringLiteral("/own/"));

        // A write keeps the own file to its own values.
        basMain::WriteSettingLong(m_log, QStringLiteral("jaLCDsCutNames"), 1);
        QSettings raw(storeFile(), QSettings::IniFormat);
        // Only the entry written by hand and the new one may be there. A store that had merged in
        // the fallback would have saved its values along with them.
        QCOMPARE(raw.allKeys(), (QStringList{QStringLiteral("Incoming"), QStringLiteral("jaLCDsCutNames")}));

        // jaLCDs's store (organisation "jaLCDs", beside the user's own files) has no system-wide
        // fallback either.
        if (where == QLatin1String("system")) {
            const QString jaPath = base + QStringLiteral("/jaLCDs.conf");
            {
                QFile f(jaPath);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("[General]\nVellamor=/org/bin\n");
            }
            auto removeJa = qScopeGuard([&] { QFile::remove(jaPath); });
            basRegistry::Key key(m_log);
            QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER,
                                           QStringLiteral("Software\\jaLCDs\\"), key));
            QCOMPARE(basRegistry::ReadString(key, QStringLiteral("Vellamor")), QString());
            // Deleting reports false because the value is not in the user's own file, even though
            // a system-wide file has one of that name.
            QVERIFY(!basRegistry::DeleteValue(key, QStringLiteral("Vellamor")));
        }
        // Missing files and values are normal, so none of the steps above may raise a box.
        QVERIFY(m_boxes.isEmpty());
    }

    void jaLCDsStoreIsItsOwn()
    {
        basRegistry::Key key(m_log);
        QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\jaLCDs\\"),
                                       key));
        QVERIFY(basRegistry::WriteString(key, QStringLiteral("Vellamor"), QStringLiteral("/opt/vellamor")));
        QVERIFY(basRegistry::CloseKey(key));
        // Closing a key that is already closed reports false and does no harm.
        QVERIFY(!basRegistry::CloseKey(key));
        // This store is a file directly in the configuration folder, without a subfolder for an
        // application as the program's own store has.
        QSettings raw(m_config.path() + QStringLiteral("/jaLCDs.conf"), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Vellamor")).toString(), QStringLiteral("/opt/vellamor"));
        // The path is spelled with a leading backslash and without the final one, yet opens the
        // same store. The closed key object can be used again.
        QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, QStringLiteral("\\Software\\jaLCDs"),
                                       key));
        // The name is found regardless of case. The second attempt reports false because the value
        // is gone.
        QVERIFY(basRegistry::DeleteValue(key, QStringLiteral("vellamor")));
        QVERIFY(!basRegistry::DeleteValue(key, QStringLiteral("Vellamor")));
        basRegistry::CloseKey(key);
    }

    // Keys are the callers' own: opening or closing one leaves another open key where it was.
    void keysAreIndependent()
    {
        basRegistry::Key program(m_log);
        basRegistry::Key jaLCDs(m_log);
        QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER,
                                       QStringLiteral("Software\\Halkeno\\Vellamor"), program));
        QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\jaLCDs"),
                                       jaLCDs));
        // Both keys are open at once, and each write must go to the store of its own key.
        QVERIFY(basRegistry::WriteLong(program, QStringLiteral("jaLCDsPort"), 9830));
        QVERIFY(basRegistry::WriteString(jaLCDs, QStringLiteral("Vellamor"), QStringLiteral("/opt/v")));
        QVERIFY(basRegistry::CloseKey(jaLCDs));
        QVERIFY(program.isOpen());
        QCOMPARE(basRegistry::ReadLong(program, QStringLiteral("jaLCDsPort")), 9830);
        // The value was written through the other key, so here it is missing and reads as empty.
        QCOMPARE(basRegistry::ReadString(program, QStringLiteral("Vellamor")), QString());
        QCOMPARE(basRegistry::OpenStorePath(program), storeFile());
        // A closed key has no path, while the one still open keeps its own.
        QCOMPARE(basRegistry::OpenStorePath(jaLCDs), QString());
        // A closed key writes nothing and reads as missing.
        QVERIFY(!basRegistry::WriteLong(jaLCDs, QStringLiteral("x"), 1));
        QCOMPARE(basRegistry::ReadString(jaLCDs, QStringLiteral("Vellamor")), QString());
        QVERIFY(m_boxes.isEmpty());
        // Only the earlier value is there, so the write through the closed key left no trace in
        // the file.
        QCOMPARE(QSettings(m_config.path() + QStringLiteral("/jaLCDs.conf"), QSettings::IniFormat).allKeys(),
                 QStringList{QStringLiteral("Vellamor")});
        // A key moved elsewhere stays open there and the old handle is closed.
        basRegistry::Key moved = std::move(program);
        QVERIFY(moved.isOpen());
        QVERIFY(!program.isOpen()); // NOLINT(bugprone-use-after-move): a moved-from key is closed
        QCOMPARE(basRegistry::ReadLong(moved, QStringLiteral("jaLCDsPort")), 9830);
    }

    void normaliseKeyPath_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("leading") << "\\Software\\A"
                                 << "Software\\A\\";
        QTest::newRow("kept") << "Software\\A\\"
                              << "Software\\A\\";
        // In plain characters two backslashes and an x become one backslash, x and a final
        // backslash. Just one is taken from the front, and one is added at the end if missing.
        QTest::newRow("only one leading removed") << "\\\\x"
                                                  << "\\x\\";
    }
    void normaliseKeyPath()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // Changes its argument in place, so the input column itself is compared afterwards.
        basRegistry::NormaliseKeyPath(in);
        QCOMPARE(in, out);
    }

    void waitOption_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<int>("ms");
        // 250 is the wait when the word does not occur at all. It is not the fallback for a bad
        // number, which gives 0 in the rows below.
        QTest::newRow("none") << "" << 250;
        QTest::newRow("upper case") << "WAIT:1500" << 1500;
        QTest::newRow("blank and more") << "wait: 1500 more" << 1500;
        QTest::newRow("not numeric") << "wait:abc" << 0;
        QTest::newRow("bare") << "wait:" << 0;
        QTest::newRow("negative bounded") << "wait:-5" << 0;
        // The number does not fit into 32 bits, so it has to be bounded before it is turned into
        // an int; otherwise it could wrap to some other wait.
        QTest::newRow("too large bounded") << "wait:99999999999" << basMain::MaxWait;
        // The word may stand anywhere in the command line, not only at its start.
        QTest::newRow("other words first") << "x wait:20" << 20;
        QTest::newRow("fraction rounds") << "wait:1500.6" << 1501;
        // The whole word after the colon has to be a number. The 15 at its front is not picked
        // out, so the result is 0.
        QTest::newRow("not a number after all") << "wait:15x" << 0;
    }
    void waitOption()
    {
        QFETCH(QString, cmd);
        QFETCH(int, ms);
        QCOMPARE(basMain::WaitMilliseconds(cmd), ms);
    }

    void getEnvDir()
    {
        const QString sep = QDir::separator();
        // This name gives Qt's temporary folder, and the result ends in a separator like every
        // other result here.
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("%Temp%")), QDir::tempPath() + sep);
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("/plain")), QStringLiteral("/plain") + sep);
        // A separator that is already there is not doubled.
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("/plain/")), QStringLiteral("/plain/"));
        qputenv("VELLAMOR_T", "/v");
        // The variable name ends at the slash, and the rest of the path is kept behind its value:
        // "/v" and "/x" give "/v/x/".
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("$VELLAMOR_T/x")), QStringLiteral("/v/x") + sep);
        // An unknown variable stays in the text as written instead of becoming empty, which would
        // leave only the separator and so point to the root folder.
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("%NO_SUCH_VAR_X%")),
                 QStringLiteral("%NO_SUCH_VAR_X%") + sep);
    }

    void versionText() { QCOMPARE(basMain::VersionText(), QStringLiteral("Version: 1.03.000")); }
};

// No window is opened by these tests, so a core application object without a display is enough.
QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
