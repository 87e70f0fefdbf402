// SPDX-License-Identifier: GPL-3.0-or-later
// The activity log: how a text becomes lines, which list takes them, their time stamps and caps.
#include "ActivityLog.h"
#include "basError.h"

#include <QtTest>

// A clock that says the same time of day whenever it is asked.
class StandingClock : public Clock {
public:
    explicit StandingClock(const QTime &time) : m_time(QDate(2004, 3, 5), time) {}
    QDateTime now() const override { return m_time; }

private:
    QDateTime m_time;
};

class TestActivityLog : public QObject {
    Q_OBJECT
    StandingClock m_clock{QTime(12, 34, 56)};
    ActivityLog m_log{m_clock};
    QStringList m_boxes;

private slots:
    void initTestCase()
    {
        m_log.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + QStringLiteral("|") + prompt;
            return basError::BoxButton::Ok;
        });
    }
    void init()
    {
        m_log.clear();
        m_log.setClock(m_clock);
        m_boxes.clear();
    }

    void addTxtSplitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QString t = QStringLiteral("12:34:56 » ");
        QTest::newRow("blank line kept") << "a\r\n\r\nb" << QStringList{t + "a", t, t + "b"};
        QTest::newRow("one trailing CRLF dropped") << "a\r\n" << QStringList{t + "a"};
        QTest::newRow("two trailing CRLF") << "a\r\n\r\n" << QStringList{t + "a", t};
        QTest::newRow("empty text") << "" << QStringList{t};
        QTest::newRow("bare LF is no break") << "a\nb" << QStringList{t + "a\nb"};
    }
    void addTxtSplitting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        m_log.AddTxt(text, true);
        QCOMPARE(m_log.lines(ActivityLog::List::Status), lines);
        QCOMPARE(m_log.selected(ActivityLog::List::Status), lines.size() - 1);
    }

    void addTxtRouting()
    {
        auto &log = m_log;
        log.AddTxt(QStringLiteral("dropped"), false);
        log.AddTxt(QStringLiteral("status"), true);
        QCOMPARE(log.lines(ActivityLog::List::Command).size(), 0);
        QCOMPARE(log.lines(ActivityLog::List::Status).size(), 1);
        log.setDebugMode(true);
        log.AddTxt(QStringLiteral("debug"), false);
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
        QTest::newRow("999 characters") << x999 << QStringList{t + x999};
        QTest::newRow("1000 characters") << x1000 << QStringList{t + x1000};
        QTest::newRow("1001 characters")
            << x1000 + u'y' << QStringList{t + x1000 + QStringLiteral("… (1.001 Zeichen)")};
        const QString answer = QStringLiteral("setvar LCDfilename a.avi -> 00 ") + QString(60000 - 31, u'7');
        QTest::newRow("60000 characters")
            << answer << QStringList{t + answer.left(1000) + QStringLiteral("… (60.000 Zeichen)")};
        QTest::newRow("one long line among short ones")
            << QStringLiteral("a\r\n") + QString(5000, u'z') + QStringLiteral("\r\nb\r\n")
            << QStringList{t + "a", t + QString(1000, u'z') + QStringLiteral("… (5.000 Zeichen)"), t + "b"};
        // A character outside the basic plane is two code units; the cut never falls between them.
        const QString smiley = QStringLiteral("\U0001F600");
        QTest::newRow("cut before a pair") << x999 + smiley + QString(10, u'x')
                                           << QStringList{t + x999 + QStringLiteral("… (1.011 Zeichen)")};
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
            mutable QDateTime t{QDate(2004, 3, 5), QTime(23, 59, 58)};
            QDateTime now() const override
            {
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
        const QTime stamped = QTime::fromString(plain.lines(ActivityLog::List::Status).first().left(8),
                                                QStringLiteral("HH:mm:ss"));
        QVERIFY(stamped.isValid());
        const int apart = qAbs(before.secsTo(stamped));
        QVERIFY2(apart <= 60 || apart >= 86400 - 60, qPrintable(stamped.toString())); // around midnight too
    }

    // Each log is an object of its own: reports and lines go to the log they are handed, and
    // nowhere else.
    void logsAreTheirOwn()
    {
        StandingClock early(QTime(1, 2, 3));
        ActivityLog other(early);
        // Boxes are told to whoever shows them for that log; here the same recorder.
        other.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + QStringLiteral("|") + prompt;
            return basError::BoxButton::Ok;
        });
        ReportModuleError(other, ErrorInfo{5, QStringLiteral("x"), QStringLiteral("y")},
                          QStringLiteral("basMain"), QStringLiteral("Main"), false, true);
        QCOMPARE(other.lines(ActivityLog::List::Status),
                 (QStringList{QStringLiteral("01:02:03 » Fehler 5: x!"),
                              QStringLiteral("01:02:03 » basMain (Main: y)")}));
        other.setDebugMode(true);
        other.AddTxt(QStringLiteral("c"), false);
        m_log.AddTxt(QStringLiteral("c"), false);
        QCOMPARE(other.lines(ActivityLog::List::Command).size(), 1);
        QVERIFY(m_log.lines(ActivityLog::List::Command).isEmpty());

        // A log without a box handler never blocks: the box is answered at once.
        ActivityLog bare(early);
        QCOMPARE(ShowErrorBox(bare, QStringLiteral("p"), QString()), basError::BoxButton::Ok);
        QVERIFY(m_boxes.isEmpty());
    }

    void addTxtCapsList()
    {
        auto &log = m_log;
        int dropped = 0;
        auto c = connect(&log, &ActivityLog::lineAppended, this,
                         [&](ActivityLog::List, const QString &, int d) { dropped += d; });
        for (int i = 0; i < ActivityLog::MaxLines + 5; ++i)
            log.AddTxt(QString::number(i), true);
        disconnect(c);
        QCOMPARE(log.lines(ActivityLog::List::Status).size(), ActivityLog::MaxLines);
        QCOMPARE(dropped, 5);
        QCOMPARE(log.lines(ActivityLog::List::Status).first(), QStringLiteral("12:34:56 » 5"));
    }
};

QTEST_GUILESS_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
