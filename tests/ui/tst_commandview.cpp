// The command view: the two lists fed by the activity log, the selection labels, hiding instead of
// closing, and the saved file byte for byte.
#include "ActivityLog.h"
#include "DummyPlatform.h"
#include "basError.h"
#include "frmCommandView.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestCommandView : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_out;
    QStringList m_boxes;
    QString m_answer; // what the save dialog answers; "" cancels
    int m_asked = 0;
    DummyPlatform m_platform;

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
        basError::SetBoxHandler([this](const QString &prompt, const QString &title) {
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
        ActivityLog::instance().clear();
        ActivityLog::instance().setClock([] { return QStringLiteral("12:34:56"); });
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
        QTest::newRow("both lists empty") << QStringList() << QStringList()
                                          << head + "\r\n\r\nCommandview:\r\n";
        QTest::newRow("lines in Windows-1252, last lines kept")
            << QStringList{"Verbunden mit jaLCDs", "Größe & Ä"}
            << QStringList{"setvar LCDfilename a b.avi -> ok", "setvar LCDspeedtotal 1,5 KB/s -> ok"}
            << head + "12:34:56 \xBB Verbunden mit jaLCDs\r\n12:34:56 \xBB Gr\xF6\xDF" "e & \xC4\r\n\r\n\r\n"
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
        frmCommandView view(m_platform);
        view.show(); // the command list fills while the view is shown
        for (const QString &s : status)
            ActivityLog::instance().AddTxt(s, true);
        for (const QString &c : command)
            ActivityLog::instance().AddTxt(c, false);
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
        frmCommandView view(m_platform);
        ActivityLog::instance().AddTxt(QStringLiteral("neu"), true);
        view.cmdSpeichern_Click();
        QCOMPARE(readAll(m_answer), QByteArray("Vellamor Command View vom 05.03.2004\r\n\r\nStatusanzeige:\r\n"
                                               "12:34:56 \xBB neu\r\n\r\n\r\nCommandview:\r\n"));
    }

    void cancelLeavesNoFile()
    {
        const QString dir = m_out.filePath(QStringLiteral("leer"));
        QVERIFY(QDir().mkpath(dir));
        QDir::setCurrent(dir); // a relative name would land here
        frmCommandView view(m_platform);
        ActivityLog::instance().AddTxt(QStringLiteral("x"), true);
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
        frmCommandView view(m_platform);
        view.cmdSpeichern_Click();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().startsWith(QStringLiteral("Fehler...|Fehler 75: ")), qPrintable(m_boxes.first()));
        QVERIFY(m_boxes.first().contains(QStringLiteral("frmCommandView (cmdSpeichern_Click: Vellamor)")));
        const QStringList status = ActivityLog::instance().lines(ActivityLog::List::Status);
        QVERIFY(!status.isEmpty());
        QVERIFY(status.last().contains(QStringLiteral("cmdSpeichern_Click")));
        QVERIFY(!QFile::exists(m_answer));
        QCOMPARE(readAll(blocker), QByteArray());
    }

    // The lists show what the log holds, the new line selected; the label shows it in full, "&" included.
    void labelsFollowTheSelectedLine()
    {
        ActivityLog::instance().AddTxt(QStringLiteral("vorher"), true);
        frmCommandView view(m_platform);
        QCOMPARE(view.lstStatusView->count(), 1); // lines logged before the view existed
        QCOMPARE(view.lblStatusView->text(), QStringLiteral("selektierter Eintrag: 12:34:56 \u00BB vorher"));
        QCOMPARE(view.lblCommandView->text(), QString());

        view.show();
        ActivityLog::instance().AddTxt(QStringLiteral("Tom & Jerry &Co"), false);
        ActivityLog::instance().AddTxt(QStringLiteral("a\r\n\r\nb"), true);
        QCOMPARE(view.lstStatusView->count(), 4);
        QCOMPARE(view.lstStatusView->currentRow(), 3);
        QCOMPARE(view.lblStatusView->text(), QStringLiteral("selektierter Eintrag: 12:34:56 \u00BB b"));
        QCOMPARE(view.lblCommandView->text(),
                 QStringLiteral("selektierter Eintrag: 12:34:56 \u00BB Tom & Jerry &Co"));

        // A click on an older line shows that one.
        view.lstStatusView->setCurrentRow(0);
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
        frmCommandView view(m_platform);
        ActivityLog &log = ActivityLog::instance();
        log.AddTxt(QStringLiteral("verworfen"), false);
        QCOMPARE(view.lstCommandView->count(), 0);
        view.show();
        QVERIFY(log.viewShown());
        log.AddTxt(QStringLiteral("eins"), false);
        QVERIFY(!view.close());
        QVERIFY(!view.isVisible());
        QVERIFY(!log.viewShown());
        log.AddTxt(QStringLiteral("verworfen"), false);
        view.ShowForm();
        QCOMPARE(view.lstCommandView->count(), 1);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(!view.isVisible());
        view.show();
        view.cmOK->click();
        QVERIFY(!view.isVisible());
        QCOMPARE(view.lstCommandView->count(), 1);

        view.show();
        view.UnloadOk = true;
        QVERIFY(view.close());
        QVERIFY(!log.viewShown());
    }

    void debugModeLogsWhileHidden()
    {
        frmCommandView view(m_platform);
        ActivityLog &log = ActivityLog::instance();
        view.chkDebug->click();
        QVERIFY(log.debugMode());
        log.AddTxt(QStringLiteral("im Debugmodus"), false);
        QCOMPARE(view.lstCommandView->count(), 1);
        view.chkDebug->click();
        QVERIFY(!log.debugMode());
        log.AddTxt(QStringLiteral("verworfen"), false);
        QCOMPARE(view.lstCommandView->count(), 1);
    }

    // When the log drops its oldest lines, the list drops the same ones.
    void listFollowsTheLogsCap()
    {
        frmCommandView view(m_platform);
        ActivityLog &log = ActivityLog::instance();
        for (int i = 0; i < ActivityLog::MaxLines + 3; ++i)
            log.AddTxt(QString::number(i), true);
        const QStringList &lines = log.lines(ActivityLog::List::Status);
        QCOMPARE(view.lstStatusView->count(), int(lines.size()));
        QCOMPARE(view.lstStatusView->item(0)->text(), lines.first());
        QCOMPARE(view.lstStatusView->item(view.lstStatusView->count() - 1)->text(), lines.last());
        QCOMPARE(view.lstStatusView->currentRow(), view.lstStatusView->count() - 1);
    }
};

QTEST_MAIN(TestCommandView)
#include "tst_commandview.moc"
