// SPDX-License-Identifier: GPL-3.0-or-later
// The command view: the two lists fed by the activity log, the selection labels, hiding instead of
// closing, and the saved file byte for byte.
#include "ActivityLog.h"
#include "AnsiText.h"
#include "DummyPlatform.h"
#include "LogListView.h"
#include "basError.h"
#include "frmCommandView.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The log with a count of who listens to it.
class ListenedLog : public ActivityLog {
public:
    using ActivityLog::ActivityLog;
    int listeners() const
    {
        return receivers(SIGNAL(lineAppended(ActivityLog::List, QString, int))) +
               receivers(SIGNAL(cleared()));
    }
};

} // namespace

class TestCommandView : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_out;
    QStringList m_boxes;
    QString m_answer; // what the save dialog answers; "" cancels
    int m_asked = 0;
    DummyPlatform m_platform;
    ActivityLog m_log{m_platform.clock()}; // the platform's clock stands at 12:34:56

    // The list views read through their models.
    static int rows(const QAbstractItemView *list) { return list->model()->rowCount(); }
    static QString text(const QAbstractItemView *list, int row)
    {
        return list->model()->index(row, 0).data().toString();
    }
    static int currentRow(const QAbstractItemView *list) { return list->currentIndex().row(); }
    static void setCurrentRow(QAbstractItemView *list, int row)
    {
        list->setCurrentIndex(list->model()->index(row, 0));
    }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_out.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        m_log.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + u'|' + prompt;
            return basError::BoxButton::Ok;
        });
        m_platform.dialogs().saveFileHandler = [this](const FileDialogs::SaveFileRequest &) {
            ++m_asked;
            return m_answer;
        };
        m_platform.setNow(QDateTime(QDate(2004, 3, 5), QTime(12, 34, 56)));
    }
    void init()
    {
        m_log.clear();
        m_boxes.clear();
        m_answer.clear();
        m_asked = 0;
    }

    void savedFileByteForByte_data()
    {
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray head = "Vellamor Command View vom 05.03.2004\r\n\r\nStatusanzeige:\r\n";
        QTest::newRow("both lists empty")
            << QStringList() << QStringList() << head + "\r\n\r\nCommandview:\r\n";
        QTest::newRow("lines in Windows-1252, last lines kept")
            << QStringList{"Verbunden mit jaLCDs", "Größe & Ä"}
            << QStringList{"setvar LCDfilename a b.avi -> ok", "setvar LCDspeedtotal 1,5 KB/s -> ok"}
            << head + "12:34:56 \xBB Verbunden mit jaLCDs\r\n12:34:56 \xBB Gr\xF6\xDF"
                      "e & \xC4\r\n\r\n\r\n"
                      "Commandview:\r\n12:34:56 \xBB setvar LCDfilename a b.avi -> ok\r\n"
                      "12:34:56 \xBB setvar LCDspeedtotal 1,5 KB/s -> ok\r\n";
        QTest::newRow("euro sign and a character outside the code page")
            << QStringList{QStringLiteral("5 \u20AC \u263A")} << QStringList()
            << head + "12:34:56 \xBB 5 \x80 ?\r\n\r\n\r\nCommandview:\r\n";
    }
    void savedFileByteForByte()
    {
        QFETCH(QStringList, status);
        QFETCH(QStringList, command);
        QFETCH(QByteArray, expected);
        frmCommandView view(m_log, m_platform);
        view.show(); // the command list fills while the view is shown
        for (const QString &s : status)
            m_log.AddTxt(s, true);
        for (const QString &c : command)
            m_log.AddTxt(c, false);
        m_answer = m_out.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".txt"));
        QFile::remove(m_answer);
        view.cmdSpeichern->click();
        QCOMPARE(m_asked, 1);
        // The dialog proposes the name of the clock's day and belongs to the view.
        QCOMPARE(m_platform.dialogs().saveFileRequests.last().initialName,
                 QStringLiteral("Vellamor Command View vom 05.03.2004.txt"));
        QCOMPARE(m_platform.dialogs().saveFileRequests.last().owner, &view);
        QCOMPARE(readAll(m_answer), expected);
        QVERIFY(m_boxes.isEmpty());
    }

    void saveReplacesAnExistingFile()
    {
        m_answer = m_out.filePath(QStringLiteral("alt.txt"));
        {
            QFile f(m_answer);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'x'));
        }
        frmCommandView view(m_log, m_platform);
        m_log.AddTxt(QStringLiteral("neu"), true);
        view.cmdSpeichern_Click();
        QCOMPARE(readAll(m_answer),
                 QByteArray("Vellamor Command View vom 05.03.2004\r\n\r\nStatusanzeige:\r\n"
                            "12:34:56 \xBB neu\r\n\r\n\r\nCommandview:\r\n"));
    }

    void cancelLeavesNoFile()
    {
        const QString dir = m_out.filePath(QStringLiteral("leer"));
        QVERIFY(QDir().mkpath(dir));
        QDir::setCurrent(dir); // a relative name would land here
        frmCommandView view(m_log, m_platform);
        m_log.AddTxt(QStringLiteral("x"), true);
        m_answer.clear();
        view.cmdSpeichern_Click();
        QCOMPARE(m_asked, 1);
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(m_boxes.isEmpty());
    }

    // A file that cannot be written is reported once (box and status line) and nothing is left behind.
    void saveFailureIsReported()
    {
        const QString blocker = m_out.filePath(QStringLiteral("eine-datei"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        m_answer = blocker + QStringLiteral("/darunter.txt");
        frmCommandView view(m_log, m_platform);
        view.cmdSpeichern_Click();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().startsWith(QStringLiteral("Fehler...|Fehler 75: ")),
                 qPrintable(m_boxes.first()));
        QVERIFY(m_boxes.first().contains(QStringLiteral("frmCommandView (cmdSpeichern_Click: Vellamor)")));
        const QStringList status = m_log.lines(ActivityLog::List::Status);
        QVERIFY(!status.isEmpty());
        QVERIFY(status.last().contains(QStringLiteral("cmdSpeichern_Click")));
        QVERIFY(!QFile::exists(m_answer));
        QCOMPARE(readAll(blocker), QByteArray());
    }

    // The lists show what the log holds, the new line selected; the label shows it in full, "&" included.
    void labelsFollowTheSelectedLine()
    {
        m_log.AddTxt(QStringLiteral("vorher"), true);
        frmCommandView view(m_log, m_platform);
        QCOMPARE(rows(view.lstStatusView), 1); // lines logged before the view existed
        QCOMPARE(view.lblStatusView->text(), QStringLiteral("selektierter Eintrag: 12:34:56 \u00BB vorher"));
        QCOMPARE(view.lblCommandView->text(), QString());

        view.show();
        m_log.AddTxt(QStringLiteral("Tom & Jerry &Co"), false);
        m_log.AddTxt(QStringLiteral("a\r\n\r\nb"), true);
        QCOMPARE(rows(view.lstStatusView), 4);
        QCOMPARE(currentRow(view.lstStatusView), 3);
        QCOMPARE(view.lblStatusView->text(), QStringLiteral("selektierter Eintrag: 12:34:56 \u00BB b"));
        QCOMPARE(view.lblCommandView->text(),
                 QStringLiteral("selektierter Eintrag: 12:34:56 \u00BB Tom & Jerry &Co"));

        // A click on an older line shows that one.
        setCurrentRow(view.lstStatusView, 0);
        QCOMPARE(view.lblStatusView->text(), QStringLiteral("selektierter Eintrag: 12:34:56 \u00BB vorher"));

        // "&" is drawn as itself: the label looks like one showing the escaped rich text.
        QCOMPARE(view.lblCommandView->textFormat(), Qt::PlainText);
        QVERIFY(!view.lblCommandView->buddy());
        QLabel reference;
        reference.setFont(view.lblCommandView->font());
        reference.setWordWrap(true);
        reference.setAlignment(view.lblCommandView->alignment());
        reference.setTextFormat(Qt::RichText);
        reference.setText(view.lblCommandView->text().toHtmlEscaped());
        reference.resize(view.lblCommandView->size());
        QLabel mnemonic;
        mnemonic.setFont(view.lblCommandView->font());
        mnemonic.setWordWrap(true);
        mnemonic.setAlignment(view.lblCommandView->alignment());
        mnemonic.setTextFormat(Qt::RichText);
        mnemonic.setText(QString(view.lblCommandView->text()).remove(u'&').toHtmlEscaped());
        mnemonic.resize(view.lblCommandView->size());
        auto image = [](QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        const QImage shown = image(view.lblCommandView);
        QCOMPARE(shown, image(&reference));
        QVERIFY(shown != image(&mnemonic));
    }

    // The view tells the log whether it is shown; the close box and Escape hide it, lines stay.
    void closeHidesAndKeepsLines()
    {
        frmCommandView view(m_log, m_platform);
        ActivityLog &log = m_log;
        log.AddTxt(QStringLiteral("verworfen"), false);
        QCOMPARE(rows(view.lstCommandView), 0);
        view.show();
        QVERIFY(log.viewShown());
        log.AddTxt(QStringLiteral("eins"), false);
        QVERIFY(!view.close());
        QVERIFY(!view.isVisible());
        QVERIFY(!log.viewShown());
        log.AddTxt(QStringLiteral("verworfen"), false);
        view.ShowForm();
        QCOMPARE(rows(view.lstCommandView), 1);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(!view.isVisible());
        view.show();
        view.cmOK->click();
        QVERIFY(!view.isVisible());
        QCOMPARE(rows(view.lstCommandView), 1);

        view.show();
        view.UnloadOk = true;
        QVERIFY(view.close());
        QVERIFY(!log.viewShown());
    }

    void debugModeLogsWhileHidden()
    {
        frmCommandView view(m_log, m_platform);
        ActivityLog &log = m_log;
        view.chkDebug->click();
        QVERIFY(log.debugMode());
        log.AddTxt(QStringLiteral("im Debugmodus"), false);
        QCOMPARE(rows(view.lstCommandView), 1);
        view.chkDebug->click();
        QVERIFY(!log.debugMode());
        log.AddTxt(QStringLiteral("verworfen"), false);
        QCOMPARE(rows(view.lstCommandView), 1);
    }

    // A server's endless answer reaches the list and its label as a line of about 1000 characters.
    void longAnswerIsShownCapped()
    {
        frmCommandView view(m_log, m_platform);
        view.show();
        const QString answer = QStringLiteral("setvar LCDspeed 1 KB/s -> 00 ") + QString(60000 - 29, u'9');
        m_log.AddTxt(answer + QStringLiteral("\r\n"), false);
        const QString line =
            QStringLiteral("12:34:56 \u00BB ") + answer.left(1000) + QStringLiteral("… (60.000 Zeichen)");
        QCOMPARE(rows(view.lstCommandView), 1);
        QCOMPARE(text(view.lstCommandView, 0), line);
        QCOMPARE(view.lblCommandView->text(), QStringLiteral("selektierter Eintrag: ") + line);
        m_answer = m_out.filePath(QStringLiteral("lang.txt"));
        view.cmdSpeichern_Click();
        QVERIFY(readAll(m_answer).contains(AnsiText::Encode(line) + "\r\n"));
    }

    // The lists are models over the log: rows appear, go at the cap and vanish with a cleared log
    // in the order a view can follow (checked by Qt's model tester), the newest selected.
    void listsAreModelsOverTheLog()
    {
        frmCommandView view(m_log, m_platform);
        view.show();
        ActivityLog &log = m_log;
        // Filled close to the cap first: the tester checks every row at every change.
        for (int i = 0; i < ActivityLog::MaxLines - 3; ++i)
            log.AddTxt(QString::number(i), false);
        log.AddTxt(QStringLiteral("s\r\nt"), true);
        QAbstractItemModelTester statusTester(view.lstStatusView->model(),
                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester commandTester(view.lstCommandView->model(),
                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = ActivityLog::MaxLines - 3; i < ActivityLog::MaxLines + 2; ++i)
            log.AddTxt(QString::number(i), false);
        QCOMPARE(rows(view.lstCommandView), ActivityLog::MaxLines);
        QCOMPARE(text(view.lstCommandView, 0), QStringLiteral("12:34:56 \u00BB 2"));
        QCOMPARE(text(view.lstCommandView, ActivityLog::MaxLines - 1),
                 QStringLiteral("12:34:56 \u00BB %1").arg(ActivityLog::MaxLines + 1));
        QCOMPARE(currentRow(view.lstCommandView), ActivityLog::MaxLines - 1);
        QCOMPARE(rows(view.lstStatusView), 2);
        QCOMPARE(text(view.lstStatusView, 1), QStringLiteral("12:34:56 \u00BB t"));
        QVERIFY(view.findChildren<QListWidget *>().isEmpty()); // no widget item per line
        log.clear();
        QCOMPARE(rows(view.lstCommandView), 0);
        QCOMPARE(rows(view.lstStatusView), 0);
        log.AddTxt(QStringLiteral("neu"), true);
        QCOMPARE(rows(view.lstStatusView), 1);
        QCOMPARE(currentRow(view.lstStatusView), 0);
    }

    // The window and its lists stop listening to the log when they go: lines logged afterwards
    // and a cleared log reach nothing of them, and a window made later shows those lines.
    void goneWindowHearsNoMoreLines()
    {
        ListenedLog log(m_platform.clock());
        auto *view = new frmCommandView(log, m_platform);
        view->show();
        log.setDebugMode(true);
        log.AddTxt(QStringLiteral("vorher"), true);
        QVERIFY(log.listeners() > 0);
        delete view;
        QCOMPARE(log.listeners(), 0);
        QVERIFY(!log.viewShown());
        log.AddTxt(QStringLiteral("danach"), true);
        log.AddTxt(QStringLiteral("Befehl"), false);
        log.clear();
        log.setDebugMode(true);
        log.AddTxt(QStringLiteral("neu"), true);
        log.AddTxt(QStringLiteral("neuer Befehl"), false);
        frmCommandView later(log, m_platform);
        QCOMPARE(rows(later.lstStatusView), 1);
        QCOMPARE(text(later.lstStatusView, 0), QStringLiteral("12:34:56 \u00BB neu"));
        QCOMPARE(rows(later.lstCommandView), 1);
    }

    // The column is as wide as the widest line, so the list scrolls sideways to its end, and only
    // then; the newest line stays in sight when the sideways scroll bar comes.
    void newestLineStaysInSight()
    {
        frmCommandView view(m_log, m_platform);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ActivityLog &log = m_log;
        for (int i = 0; i < 60; ++i)
            log.AddTxt(QStringLiteral("setvar LCDfilename%1 Film.avi -> 00 OK").arg(i), false);
        QCoreApplication::processEvents();
        QScrollBar *sideways = view.lstCommandView->horizontalScrollBar();
        QCOMPARE(sideways->maximum(), 0);
        const QString line = QStringLiteral("setvar LCDspeed -> 00 ") + QString(3000, u'7');
        log.AddTxt(line, false);
        const QModelIndex last = view.lstCommandView->model()->index(rows(view.lstCommandView) - 1, 0);
        QTRY_VERIFY(sideways->isVisible());
        auto inSight = [&] {
            const QRect row = view.lstCommandView->visualRect(last);
            return row.top() >= 0 && row.bottom() < view.lstCommandView->viewport()->height();
        };
        QTRY_VERIFY(inSight());
        QVERIFY(view.lstCommandView->columnWidth(0) >=
                QFontMetrics(view.lstCommandView->font()).horizontalAdvance(text(view.lstCommandView, 60)));
        // Scrolled to the end, the end of the line is in sight.
        sideways->setValue(sideways->maximum());
        const QRect row = view.lstCommandView->visualRect(last);
        QVERIFY(row.right() <= view.lstCommandView->viewport()->width() + 10);
        // The status list with its short lines has nothing to scroll sideways.
        QCOMPARE(view.lstStatusView->horizontalScrollBar()->maximum(), 0);
    }

    // Lines in quick succession change the list and its label at once; their drawing waits for
    // the next frame, and the other list is not held back.
    void drawingWaitsForTheNextFrame()
    {
        frmCommandView view(m_log, m_platform);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ActivityLog &log = m_log;
        log.AddTxt(QStringLiteral("eins"), false);
        log.AddTxt(QStringLiteral("zwei"), false);
        log.AddTxt(QStringLiteral("drei"), false);
        QCOMPARE(rows(view.lstCommandView), 3);
        QCOMPARE(currentRow(view.lstCommandView), 2);
        QCOMPARE(view.lblCommandView->text(), QStringLiteral("selektierter Eintrag: 12:34:56 \u00BB drei"));
        QVERIFY(!view.lstCommandView->updatesEnabled());
        QVERIFY(!view.lblCommandView->updatesEnabled());
        QVERIFY(view.lstStatusView->updatesEnabled());
        QVERIFY(view.lblStatusView->updatesEnabled());
        QTRY_VERIFY(view.lstCommandView->updatesEnabled());
        QVERIFY(view.lblCommandView->updatesEnabled());
        // Hidden, nothing is held back.
        view.hide();
        view.chkDebug->setChecked(true);
        for (int i = 0; i < 3; ++i)
            log.AddTxt(QStringLiteral("versteckt"), false);
        QVERIFY(view.lstCommandView->updatesEnabled());
        QCOMPARE(rows(view.lstCommandView), 6);
    }

    // When the log drops its oldest lines, the list drops the same ones.
    void listFollowsTheLogsCap()
    {
        frmCommandView view(m_log, m_platform);
        ActivityLog &log = m_log;
        for (int i = 0; i < ActivityLog::MaxLines + 3; ++i)
            log.AddTxt(QString::number(i), true);
        const QStringList &lines = log.lines(ActivityLog::List::Status);
        QCOMPARE(rows(view.lstStatusView), int(lines.size()));
        QCOMPARE(text(view.lstStatusView, 0), lines.first());
        QCOMPARE(text(view.lstStatusView, rows(view.lstStatusView) - 1), lines.last());
        QCOMPARE(currentRow(view.lstStatusView), rows(view.lstStatusView) - 1);
    }
};

QTEST_MAIN(TestCommandView)
#include "tst_commandview.moc"
