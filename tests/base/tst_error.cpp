// SPDX-License-Identifier: GPL-3.0-or-later
// The error reporter: the message it builds, and where a report goes (box, status list).
#include "ActivityLog.h"
#include "basError.h"

#include <QtTest>

// A clock that says the same time of day whenever it is asked.
class StandingClock : public Clock {
public:
    // The status lines show the time of day and no date, so any valid date will do; QDateTime
    // needs one to be valid itself.
    explicit StandingClock(const QTime &time) : m_time(QDate(2004, 3, 5), time) {}
    QDateTime now() const override { return m_time; }

private:
    QDateTime m_time;
};

// Builds messages from table rows and then sends whole reports through a real ActivityLog. The log
// gets a standing clock, so its time stamps can be compared as text, and a box handler that notes
// each box and answers at once instead of waiting for a user.
class TestError : public QObject {
    Q_OBJECT
    StandingClock m_clock{QTime(12, 34, 56)};
    // Must stay below m_clock: members are initialised in the order of their declaration, and this
    // one is built from the clock.
    ActivityLog m_log{m_clock};
    // One entry per box as "title|prompt", filled by the handler from initTestCase() and emptied
    // by init().
    QStringList m_boxes;

private slots:
    void initTestCase()
    {
        // Set once for all tests, so init() relies on clear() emptying the log without dropping
        // the handler. Answering Ok is what ShowErrorBox() is later expected to return.
        m_log.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + QStringLiteral("|") + prompt;
            return basError::BoxButton::Ok;
        });
    }
    void init()
    {
        m_log.clear();
        m_boxes.clear();
    }

    void messageAssembly_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("point becomes bang") << 5 << "abc."
                                            << "Command"
                                            << "Fehler 5: abc!\r\nfrmInfo (Command: xyz)";
        QTest::newRow("plain text") << 5 << "abc"
                                    << "Command"
                                    << "Fehler 5: abc!\r\nfrmInfo (Command: xyz)";
        // A lone "?" is dropped like a closing point, but the colon and blank before it stay,
        // giving "Fehler 7: !". An empty description, two rows below, loses the colon as well.
        QTest::newRow("only question mark") << 7 << "?"
                                            << "X"
                                            << "Fehler 7: !\r\nfrmInfo (X: xyz)";
        QTest::newRow("bang kept once") << 7 << "weg!"
                                        << "X"
                                        << "Fehler 7: weg!\r\nfrmInfo (X: xyz)";
        QTest::newRow("empty description") << 9 << ""
                                           << "X"
                                           << "Fehler 9!\r\nfrmInfo (X: xyz)";
        QTest::newRow("negative number") << -2147 << "d"
                                         << "X"
                                         << "Fehler -2147: d!\r\nfrmInfo (X: xyz)";
        // Without a procedure the brackets hold the source "xyz" alone, with no stray colon before
        // it.
        QTest::newRow("no procedure") << 3 << "d"
                                      << ""
                                      << "Fehler 3: d!\r\nfrmInfo (xyz)";
        // Number 0 selects another sentence altogether: description and source are left out, and
        // the procedure is named if there is one.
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
        // The box gets the message in one piece, while the status list splits it at CR LF and
        // stamps both halves with the clock's time.
        QCOMPARE(m_boxes, QStringList{QStringLiteral("Fehler...|Fehler 5: abc!\r\nbasMain (Main: xyz)")});
        QCOMPARE(m_log.lines(ActivityLog::List::Status),
                 (QStringList{QStringLiteral("12:34:56 » Fehler 5: abc!"),
                              QStringLiteral("12:34:56 » basMain (Main: xyz)")}));
        // The last flag is false this time: a second box appears, but the status list stays at its
        // two lines. The default ErrorInfo carries no error of its own.
        ReportFormError(m_log, ErrorInfo{}, QStringLiteral("frmInfo"), QStringLiteral("AddTxt"), true, false);
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_log.lines(ActivityLog::List::Status).size(), 2);
        QCOMPARE(ShowErrorBox(m_log, QStringLiteral("p"), QStringLiteral("Titel")), basError::BoxButton::Ok);
        QCOMPARE(m_boxes.last(), QStringLiteral("Titel|p"));
    }
};

QTEST_GUILESS_MAIN(TestError)
#include "tst_error.moc"
