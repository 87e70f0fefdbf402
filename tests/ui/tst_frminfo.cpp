// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its download list columns, the list's context menu and its two file actions,
// the tray icon and menu, and the order of the shutdown.
#include "NamedChild.h"
#include "ActivityLog.h"
#include "DownloadList.h"
#include "DownloadListModel.h"
#include "DownloadScan.h"
#include "DummyPlatform.h"
#include "FileIconList.h"
#include "FormLayout.h"
#include "Core.h"
#include "LcdLink.h"
#include "MetWriter.h"
#include "basError.h"
#include "Settings.h"
#include "TestState.h"
#include "ThemeFileIcons.h"
#include "basTrayIcon.h"
#include "frmCommandView.h"
#include "OptionsForm.h"
#include "frmInfo.h"
#include "frmOptionen.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

namespace {

// The tag that makes addRow() mark its download as completed; any other tag leaves it active.
const QString Completed = QStringLiteral("Completed");

// Writes one byte and returns whether that worked, so the caller can put QVERIFY around it and
// stop in the test function itself.
bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// The smallest metadata file that reads: the download a.avi of 4096 bytes.
bool writeMet(const QString &path)
{
    // The literal is split before the digits because an octal escape takes up to three digits:
    // "\0" directly followed by "01" would be read as a single byte. The size is taken with sizeof
    // because the data holds zero bytes, and the - 1 below leaves out the terminating zero.
    static const char bytes[] = "\xE0"
                                "\0\0\0\0"
                                "0123456789abcdef"
                                "\0\0"
                                "\x02\0\0\0"
                                "\x02\x01\0\x01\x05\0"
                                "a.avi"
                                "\x03\x01\0\x02\0\x10\0\0";
    QFile f(path);
    // A short write counts as a failure too, so a test does not go on with half a metadata file.
    return f.open(QIODevice::WriteOnly) && f.write(bytes, sizeof bytes - 1) == qint64(sizeof bytes - 1);
}

} // namespace

class tst_frmInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test function and also before each row of its data table, so rows do not
    // see each other's windows or files.
    void init();
    void cleanup();

    void columns();
    void rowsFollowTheScan();
    void clearCompletedLeavesTheViewInStep();
    void contextMenu_data();
    void contextMenu();
    void leftClickThenRightClickOnEmptySpace();
    void keyboardContextMenu_data();
    void keyboardContextMenu();
    void keyboardContextMenuWithoutRows();
    void runOpensTheIncomingFile_data();
    void runOpensTheIncomingFile();
    void runRefusesNamesThatLeaveIncoming_data();
    void runRefusesNamesThatLeaveIncoming();
    void killDeletesOnlyTheRowsFile();
    void killLeavesActiveRowsAlone();
    void fileTypeIcons_data();
    void fileTypeIcons();
    void fileTypeWithoutPicture();
    void formLoad_data();
    void formLoad();
    void keys();
    void trayIconShownOnce();
    void noTrayIconSetting();
    void noNotificationArea();
    void trayMenu();
    void trayActivation_data();
    void trayActivation();
    void iconWaitingForAHost();
    void closeOnlyHides();
    void closeWithoutAVisibleIconMinimises_data();
    void closeWithoutAVisibleIconMinimises();
    void statusLineAndTooltipFollow();
    void quitRunsTheShutdown();

private:
    // A window loaded as at start-up, with a row added to the list for each (key, text, tag): a
    // download named text whose metadata file is fileName, completed when tag is "Completed".
    void loadWindow();
    void addRow(const QString &fileName, const QString &text, const QString &tag, quint8 status = 0);
    void rightClickRow(int row);
    void rightClickEmpty();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_temp;
    QString m_incoming;
    ActivityLog m_log; // these outlive the window
    std::unique_ptr<Settings> m_settings;
    DummyPlatform m_platform; // outlives the window
    // The window is built on the core, so it is declared after it and destroyed before it.
    // loadWindow() and cleanup() keep the same order by hand.
    std::unique_ptr<Core> m_core;
    std::unique_ptr<frmInfo> m_window;
    // Prompts that the box handler has collected. cleanup() requires that there are none, so a box
    // nobody expected fails the test in which it came up.
    QStringList m_boxes;
};

void tst_frmInfo::initTestCase()
{
    // Answers Ok at once instead of leaving a box open, which would hold up an unattended run.
    m_log.setBoxHandler([this](const QString &prompt, const QString &) {
        m_boxes << prompt;
        return basError::BoxButton::Ok;
    });
}

void tst_frmInfo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    TestState::removeStores();
    // Replaces the settings of the test before. Nothing refers to those any more, as cleanup() has
    // already destroyed the window and the core.
    m_settings = std::make_unique<Settings>(m_log);
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("temp"))));
    // The incoming folder has a blank in its name, so the tests that open files also cover paths
    // that would need quoting in a command line.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("in dir"))));
    m_temp = m_dir->filePath(QStringLiteral("temp")) + u'/';
    m_incoming = m_dir->filePath(QStringLiteral("in dir")) + u'/';
    m_settings->TempVerz.set(m_temp);
    m_settings->Incoming.set(m_incoming);
    // No port in jaLCDs's range: the window never looks for a real server.
    m_settings->jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    m_settings->jaLCDsPort.set(0);
    // Set for each test, as noTrayIconSetting and one of the closing cases turn the icon off.
    m_settings->NoTrayIcon.set(0);
    m_settings->Timerjalcds.set(5000);
    // The platform object is shared by all tests, so its host kind, icon counter and record of
    // opened files are put back here. Tests compare the counter with fixed numbers such as 1 and
    // 2.
    m_platform.tray().hostKind = TrayHost::Kind::XEmbed;
    m_platform.tray().iconsMade = 0;
    m_log.clear();
    m_boxes.clear();
    m_platform.opener().opened.clear();
}

void tst_frmInfo::cleanup()
{
    // The options window is closed while its owner still exists; the objects then go in the order
    // window, core, since the window refers to the core.
    if (m_window)
        m_window->options().CloseForm();
    m_window.reset();
    m_core.reset();
    // No event loop need be running between tests, so objects handed to deleteLater() are deleted
    // here, before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The icon must have gone together with the window; one left behind would also disturb the
    // next test.
    QVERIFY(!m_platform.tray().hasIcon());
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    m_dir.reset();
}

void tst_frmInfo::loadWindow()
{
    // A window from an earlier call goes first, because the next line destroys the core it refers
    // to.
    m_window.reset();
    m_core = std::make_unique<Core>(*m_settings, m_log);
    m_window = std::make_unique<frmInfo>(*m_settings, m_log, m_platform, *m_core);
    m_window->Form_Load();
    m_window->show();
    // Mouse clicks and row rectangles need a window that is really laid out on the screen, so wait
    // for that before the test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_frmInfo::addRow(const QString &fileName, const QString &text, const QString &tag, quint8 status)
{
    // The key is the path the metadata file would have, but no file is written here. Tests that
    // need it on the disk, such as those for "Löschen", create it themselves.
    Download d{m_temp + fileName, clsPartFile()};
    // The record is built in memory and parsed by the same reader that takes files, so the row has
    // real field values. Status 0 is the default; 1 shows as "Paused".
    QVERIFY(d.PartFile.ReadFrom(MetWriter().fileName(text).size(1000).status(status).bytes()));
    if (tag == Completed)
        d.State = DownloadState::Completed;
    // Appended straight to the list without a scan, so the files in the folder play no part and
    // the row order is the order of the calls.
    m_window->core().list().append({d});
}

void tst_frmInfo::rightClickRow(int row)
{
    QTreeView *view = namedChild<QTreeView>(m_window.get(), "lvFiles");
    // The rectangle is in the coordinates of the viewport, which is why the click goes to the
    // viewport and not to the tree view. It is invalid for a row that does not exist.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QVERIFY(rect.isValid());
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rect.center());
}

void tst_frmInfo::rightClickEmpty()
{
    QTreeView *view = namedChild<QTreeView>(m_window.get(), "lvFiles");
    // Five pixels above the lower edge of the list. This is only empty space while the rows do not
    // fill the list, which the check below makes sure of.
    const QPoint below(20, view->viewport()->height() - 5);
    QVERIFY(!view->indexAt(below).isValid());
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, below);
}

void tst_frmInfo::columns()
{
    loadWindow();
    struct Expected {
        const char *key, *caption;
        int width;
        Qt::Alignment alignment;
    };
    // The order of this table is the expected order of the columns, as the loop uses its index as
    // the column number. The widths are unscaled and add up to 746, within a window 785 wide.
    const Expected expected[] = {
        {"FileName", "Datei", 267, Qt::AlignLeft},          {"FileFormat", "Format", 47, Qt::AlignHCenter},
        {"FileType", "Typ", 47, Qt::AlignHCenter},          {"Speed", "Speed", 67, Qt::AlignRight},
        {"SizeCopied", "Kopiert", 67, Qt::AlignRight},      {"Size", "Größe", 67, Qt::AlignRight},
        {"PercentComplete", "Prozent", 50, Qt::AlignRight}, {"Status", "Status", 67, Qt::AlignLeft},
        {"Priority", "Priorität", 67, Qt::AlignLeft},
    };
    QTreeView *view = namedChild<QTreeView>(m_window.get(), "lvFiles");
    QAbstractItemModel *model = view->model();
    // Widths and sizes are those of the layout, widened as far as the font in use is wider; the
    // columns with fixed texts (status, priority) as wide as those need, and the file name gives
    // way, so that all stay within the list (the text-fits test checks the texts at each font).
    const FormLayout::Factors factors = FormLayout::FactorsOf(m_window.get());
    QCOMPARE(model->columnCount(), 9);
    int total = 0;
    for (int c = 0; c < 9; ++c) {
        const Expected &e = expected[c];
        QCOMPARE(DownloadListModel::ColumnOfKey(QString::fromUtf8(e.key)), c);
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(e.caption));
        const int width = view->header()->sectionSize(c);
        const int layout = FormLayout::ScaledWidth(e.width, factors);
        total += width;
        // Three rules apply: the file name column may only shrink, columns without fixed texts
        // have exactly the scaled width, and those with fixed texts may only grow. What the last
        // ones gain the first one gives up.
        if (c == 0)
            QVERIFY2(width <= layout, qPrintable(QString::number(width)));
        else if (DownloadListModel::FixedTexts(DownloadFields::Columns()[size_t(c)].field).isEmpty())
            QCOMPARE(width, layout);
        else
            QVERIFY2(width >= layout, qPrintable(QString::number(width)));
        const auto align = Qt::Alignment(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        // Only the horizontal part is compared, since the header's alignment can carry a vertical
        // flag as well.
        QCOMPARE(align & Qt::AlignHorizontal_Mask, e.alignment);
    }
    QVERIFY2(total <= view->viewport()->width(), qPrintable(QString::number(total)));
    // "Datei" is a caption and not a key. Columns are found by key alone, and an unknown one gives
    // -1.
    QCOMPARE(DownloadListModel::ColumnOfKey(QStringLiteral("Datei")), -1);
    QVERIFY(!view->isSortingEnabled());
    QCOMPARE(m_window->size(), FormLayout::Scaled(QSize(785, 409), factors));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vellamor - Info..."));
}

void tst_frmInfo::rowsFollowTheScan()
{
    loadWindow();
    QAbstractItemModel *model = namedChild<QTreeView>(m_window.get(), "lvFiles")->model();
    addRow(QStringLiteral("1.part.met"), QStringLiteral("b.avi"), QString(), 1); // "Paused"
    addRow(QStringLiteral("2.part.met"), QStringLiteral("a.avi"), QString());
    addRow(QStringLiteral("3.part.met"), QStringLiteral("c.avi"), QString());
    QCOMPARE(model->rowCount(), 3);
    // Appended in the scan's order and never sorted.
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("b.avi"));
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("a.avi"));
    QCOMPARE(model->index(0, DownloadListModel::ColumnOfKey(QStringLiteral("Status"))).data().toString(),
             QStringLiteral("Paused"));
    // Positions in the list count from 1, so this removes "a.avi", which is model row 1. "c.avi"
    // moves up from row 2, and its key has to come with it.
    m_window->core().list().removeAt(2);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("c.avi"));
    QCOMPARE(model->index(1, 0).data(DownloadListModel::KeyRole).toString(), m_temp + "3.part.met");
    m_window->core().scan().clear();
    QCOMPARE(model->rowCount(), 0);
}

// "Clear Completed" over rows that leave in several pieces at once: the model stays sound for a
// checker that follows every signal, the view shows exactly the rows that stay, and the selected
// row that stays stays selected.
void tst_frmInfo::clearCompletedLeavesTheViewInStep()
{
    loadWindow();
    QTreeView *view = namedChild<QTreeView>(m_window.get(), "lvFiles");
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList staying;
    for (int i = 0; i < 300; ++i) {
        const QString text = QStringLiteral("%1.avi").arg(i);
        // Two patterns overlap: each third row, and the block 100 to 149. Single rows thus leave
        // between staying ones, while 99 to 150 leaves as one long piece, as both 99 and 150 are
        // multiples of 3. In all 134 rows go and 166 stay.
        const bool completed = i % 3 == 0 || (i >= 100 && i < 150);
        addRow(QStringLiteral("%1.part.met").arg(i), text, completed ? Completed : QString());
        if (!completed)
            staying << text;
    }
    QCOMPARE(view->model()->rowCount(), 300);
    view->setCurrentIndex(view->model()->index(200, 0)); // "200.avi" stays
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->cmdClearCompleted_Click();
    QCOMPARE(view->model()->rowCount(), staying.size());
    for (int r = 0; r < staying.size(); ++r)
        QCOMPARE(view->model()->index(r, 0).data().toString(), staying.at(r));
    // 101 rows in front of it have left, so the current row moved from 200 to 99. The current
    // index must follow the download and not stay with the row number.
    QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("200.avi"));
    m_window->core().scan().clear(); // released before the window goes, as at shutdown
}

// "Ausführen" needs a completed download whose name is a plain file name; whether the file exists
// is not asked. "Löschen" needs a completed download whose metadata file is there and does not
// look at the name, which is why the rows with a bad name still allow it.
void tst_frmInfo::contextMenu_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("metFileThere");
    QTest::addColumn<bool>("runEnabled");
    QTest::addColumn<bool>("killEnabled");

    QTest::newRow("active row") << QString() << "a b.avi" << true << false << false;
    QTest::newRow("completed, metadata still there") << Completed << "a b.avi" << true << true << true;
    QTest::newRow("completed, metadata already deleted") << Completed << "a b.avi" << false << true << false;
    QTest::newRow("completed, name with a separator") << Completed << "sub/a.avi" << true << false << true;
    QTest::newRow("completed, name is ..") << Completed << ".." << true << false << true;
    QTest::newRow("completed, ampersand shown as itself")
        << Completed << "Tom & Jerry.avi" << true << true << true;
}

void tst_frmInfo::contextMenu()
{
    QFETCH(QString, tag);
    QFETCH(QString, text);
    QFETCH(bool, metFileThere);
    QFETCH(bool, runEnabled);
    QFETCH(bool, killEnabled);

    loadWindow();
    // A row in front of the tested one, so that a menu which used the first row by mistake would
    // show the wrong name and key.
    addRow(QStringLiteral("000.part.met"), QStringLiteral("other.avi"), QString());
    const QString key = m_temp + QStringLiteral("001.part.met");
    // The file has to be there before the click, because the menu decides while it opens whether
    // "Löschen" is enabled.
    if (metFileThere)
        QVERIFY(touch(key));
    addRow(QStringLiteral("001.part.met"), text, tag);

    rightClickRow(1);
    QMenu *menu = namedChild<QMenu>(m_window.get(), "mnulvFilesKontext");
    QVERIFY(menu->isVisible());
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuRun")->isVisible());
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuKill")->isVisible());
    QString shownText = text;
    // Qt takes a single "&" in a caption as the mark of a shortcut letter and shows "&&" as one
    // "&". So "Tom & Jerry.avi" is expected as "Tom && Jerry.avi".
    shownText.replace(u'&', QStringLiteral("&&"));
    // The captions with their mnemonics; the name's own "&" is shown as it is.
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuRun")->text(),
             QStringLiteral("A&usführen: ") + shownText);
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuKill")->text(), QStringLiteral("&Löschen: ") + key);
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuRun")->isEnabled(), runEnabled);
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuKill")->isEnabled(), killEnabled);
    // The action carries the key of its row. The click handlers work from this tag, so it has to
    // be set before one of them runs.
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuRun")->property("Tag").toString(), key);
    // Every release empties the list's tag.
    QVERIFY(namedChild<QTreeView>(m_window.get(), "lvFiles")->property("Tag").toString().isEmpty());
    menu->hide();
}

// Both ways to open a context menu from the keyboard, each over a completed and an active row. The
// completed one is row 1, so an answer that always used the first row would be found out.
void tst_frmInfo::keyboardContextMenu_data()
{
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("runEnabled");

    QTest::newRow("Menu key, completed row") << int(Qt::Key_Menu) << Qt::KeyboardModifiers() << 1 << true;
    QTest::newRow("Shift+F10, completed row")
        << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 1 << true;
    QTest::newRow("Menu key, active row") << int(Qt::Key_Menu) << Qt::KeyboardModifiers() << 0 << false;
    QTest::newRow("Shift+F10, active row")
        << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << false;
}

void tst_frmInfo::keyboardContextMenu()
{
    QFETCH(int, keyCode);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, row);
    QFETCH(bool, runEnabled);

    loadWindow();
    addRow(QStringLiteral("000.part.met"), QStringLiteral("other.avi"), QString());
    const QString completedKey = m_temp + QStringLiteral("001.part.met");
    QVERIFY(touch(completedKey));
    // The metadata file makes "Löschen" available and this one is the file that "Ausführen" opens
    // at the end of the test.
    QVERIFY(touch(m_incoming + QStringLiteral("done.avi")));
    addRow(QStringLiteral("001.part.met"), QStringLiteral("done.avi"), Completed);
    const QString key = row == 1 ? completedKey : m_temp + QStringLiteral("000.part.met");

    QTreeView *view = namedChild<QTreeView>(m_window.get(), "lvFiles");
    view->setFocus();
    // A key press has no position, so the current row decides which download the menu is for.
    view->setCurrentIndex(view->model()->index(row, 0));
    QMenu *menu = namedChild<QMenu>(m_window.get(), "mnulvFilesKontext");
    QSignalSpy shown(menu, &QMenu::aboutToShow);
    QTest::keyClick(view, Qt::Key(keyCode), modifiers);
    QVERIFY(menu->isVisible());
    // Where the desktop also turns the Menu key into a context menu request, the menu opens once.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    // Plays the second request for the same key press. The spy was set up before the key, so a
    // menu opened twice would count 2.
    QCoreApplication::sendEvent(view, &request);
    QCOMPARE(shown.size(), 1);
    // The menu opens at the row it is for.
    const QRect rowRect(view->viewport()->mapToGlobal(view->visualRect(view->currentIndex()).topLeft()),
                        view->visualRect(view->currentIndex()).size());
    // The upper edge of the menu has to meet the lower edge of the current row, with two pixels to
    // spare for frames.
    QVERIFY2(qAbs(menu->geometry().top() - rowRect.bottom()) <= 2, "menu not at the current row");

    QVERIFY(namedChild<QAction>(m_window.get(), "mnuRun")->isVisible());
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuKill")->isVisible());
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuKill")->text(), QStringLiteral("&Löschen: ") + key);
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuRun")->isEnabled(), runEnabled);
    // The same flag serves for both actions: the completed row has a plain name and its metadata
    // file, and the active row is refused by both.
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuKill")->isEnabled(), runEnabled);
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuRun")->property("Tag").toString(), key);
    QVERIFY(namedChild<QTreeView>(m_window.get(), "lvFiles")->property("Tag").toString().isEmpty());
    menu->hide();
    if (runEnabled) {
        // Triggered after the menu has been hidden, as when a user picks an item: the tag has to
        // outlive the menu.
        namedChild<QAction>(m_window.get(), "mnuRun")->trigger();
        QCOMPARE(m_platform.opener().opened,
                 QList<QUrl>{QUrl::fromLocalFile(m_incoming + QStringLiteral("done.avi"))});
    }
}

void tst_frmInfo::keyboardContextMenuWithoutRows()
{
    // An empty list offers what a right click on empty space offers.
    loadWindow();
    QTreeView *view = namedChild<QTreeView>(m_window.get(), "lvFiles");
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Menu);
    QMenu *menu = namedChild<QMenu>(m_window.get(), "mnulvFilesKontext");
    // With no row there is no current index, and the key press must still open the menu, but
    // without the two file actions.
    QVERIFY(menu->isVisible());
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuRun")->isVisible());
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuKill")->isVisible());
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuClearCompleted")->isVisible());
    menu->hide();
    // Other keys and other modifiers leave the menu closed.
    QTest::keyClick(view, Qt::Key_F10);
    // The modifiers have to match exactly: Shift+F10 opens the menu, but neither F10 alone nor
    // Ctrl+Shift+F10 does, nor the Menu key together with Ctrl.
    QTest::keyClick(view, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Menu, Qt::ControlModifier);
    QVERIFY(!menu->isVisible());
}

void tst_frmInfo::leftClickThenRightClickOnEmptySpace()
{
    loadWindow();
    QVERIFY(touch(m_temp + QStringLiteral("001.part.met")));
    addRow(QStringLiteral("001.part.met"), QStringLiteral("a.avi"), Completed);
    QMenu *menu = namedChild<QMenu>(m_window.get(), "mnulvFilesKontext");

    // On empty space from the start: only "Clear Completed", the separator and "Aktualisieren".
    rightClickEmpty();
    QVERIFY(menu->isVisible());
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuRun")->isVisible());
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuKill")->isVisible());
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuClearCompleted")->isVisible());
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuGetInfo")->isVisible());
    menu->hide();

    // A row's right click shows them; a left click on the row and a right click beside the rows
    // hides them again.
    rightClickRow(0);
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuRun")->isVisible());
    menu->hide();
    QTreeView *view = namedChild<QTreeView>(m_window.get(), "lvFiles");
    // A left click selects the row but opens no menu. It must not leave a tag behind either, or
    // the right click on empty space that follows would still act for this row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    QVERIFY(namedChild<QTreeView>(m_window.get(), "lvFiles")->property("Tag").toString().isEmpty());
    QVERIFY(!menu->isVisible());
    rightClickEmpty();
    QVERIFY(menu->isVisible());
    // The two actions were visible a moment ago for the row, so this shows that each opening sets
    // them anew.
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuRun")->isVisible());
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuKill")->isVisible());
    menu->hide();
}

void tst_frmInfo::runOpensTheIncomingFile_data()
{
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("text");
    // The incoming setting normally ends in "/" (IniteDonkey); one without it still opens the
    // file inside, never beside, the folder.
    QTest::newRow("blanks in folder and name") << "in dir/"
                                               << "a b.avi";
    // The "&" is doubled only in the menu caption; the path that is opened must have the single
    // one.
    QTest::newRow("umlauts and ampersand") << "in dir/"
                                           << "Größenwahn & Übermut.mp3";
    QTest::newRow("folder without separator") << "in dir"
                                              << "a b.avi";
}

void tst_frmInfo::runOpensTheIncomingFile()
{
    QFETCH(QString, incoming);
    QFETCH(QString, text);
    loadWindow();
    addRow(QStringLiteral("001.part.met"), text, Completed);
    rightClickRow(0);
    namedChild<QMenu>(m_window.get(), "mnulvFilesKontext")->hide();
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuRun")->isEnabled());
    // Changed after the menu was built, so the path has to be put together from the setting at the
    // moment "Ausführen" is triggered.
    m_settings->Incoming.set(m_dir->filePath(incoming));
    namedChild<QAction>(m_window.get(), "mnuRun")->trigger();

    QCOMPARE(m_platform.opener().opened.size(), 1);
    QVERIFY(m_platform.opener().opened[0].isLocalFile());
    // The same path is expected with and without the separator in the setting. Plain joining would
    // give "in dira b.avi" in the second case, beside the folder.
    QCOMPARE(m_platform.opener().opened[0].toLocalFile(), m_dir->filePath(QStringLiteral("in dir/")) + text);
    // No quotes around the path: the desktop gets the plain path.
    QVERIFY(!m_platform.opener().opened[0].toLocalFile().contains(u'"'));
    // Used once, the tag is emptied, so calling the handler again without a new menu finds no row
    // to act for.
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuRun")->property("Tag").toString().isEmpty());
    // The tag is used up: a second "Run" opens nothing.
    m_window->mnuRun_Click();
    QCOMPARE(m_platform.opener().opened.size(), 1);
}

// Names that would lead out of the incoming folder or name no file in it: ".." and "." contain no
// separator and still mean folders, and the backslash counts as a separator here too. The last row
// has a good name and is refused for its state.
void tst_frmInfo::runRefusesNamesThatLeaveIncoming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tag");
    QTest::newRow("parent folder") << "../secret.txt" << Completed;
    QTest::newRow("absolute path") << "/etc/passwd" << Completed;
    QTest::newRow("dot dot") << ".." << Completed;
    QTest::newRow("dot") << "." << Completed;
    QTest::newRow("backslash") << "..\\x.avi" << Completed;
    QTest::newRow("empty") << "" << Completed;
    QTest::newRow("not completed") << "a.avi" << QString();
}

void tst_frmInfo::runRefusesNamesThatLeaveIncoming()
{
    QFETCH(QString, text);
    QFETCH(QString, tag);
    loadWindow();
    addRow(QStringLiteral("001.part.met"), text, tag);
    // The right click sets the tag although "Ausführen" comes out disabled, so the direct call of
    // the handler below really has a row to refuse.
    rightClickRow(0);
    namedChild<QMenu>(m_window.get(), "mnulvFilesKontext")->hide();
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuRun")->isEnabled());
    // Even reached without the menu (the tag is set), nothing is opened.
    m_window->mnuRun_Click();
    QVERIFY(m_platform.opener().opened.isEmpty());
}

void tst_frmInfo::killDeletesOnlyTheRowsFile()
{
    loadWindow();
    // The other files are near misses: the metadata and data file of the neighbour, and a name
    // that begins with the one to be deleted. A pattern or a wrong row would take one of them
    // along.
    const QStringList names{QStringLiteral("001.part.met"), QStringLiteral("002.part.met"),
                            QStringLiteral("002.part"), QStringLiteral("001.part.met.bak")};
    for (const QString &n : names)
        QVERIFY(touch(m_temp + n));
    QVERIFY(touch(m_incoming + QStringLiteral("a.avi")));
    addRow(QStringLiteral("001.part.met"), QStringLiteral("a.avi"), Completed);
    addRow(QStringLiteral("002.part.met"), QStringLiteral("b.avi"), Completed);

    rightClickRow(0);
    namedChild<QMenu>(m_window.get(), "mnulvFilesKontext")->hide();
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuKill")->isEnabled());
    namedChild<QAction>(m_window.get(), "mnuKill")->trigger();

    QVERIFY(!QFile::exists(m_temp + names[0]));
    for (const QString &n : names.mid(1))
        QVERIFY2(QFile::exists(m_temp + n), qPrintable(n));
    // "Löschen" removes the metadata file only; the finished download in the incoming folder
    // stays.
    QVERIFY(QFile::exists(m_incoming + QStringLiteral("a.avi")));
    // The row stays as it was; Kill keeps its tag, so the menu rebuilt shows "Kill" disabled.
    QAbstractItemModel *model = namedChild<QTreeView>(m_window.get(), "lvFiles")->model();
    // Deleting the file does not touch the list: the row is still there and still completed until
    // a scan or "Clear Completed" changes that.
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(model->index(0, 0).data(DownloadListModel::CompletedRole).toBool());
    QCOMPARE(namedChild<QAction>(m_window.get(), "mnuRun")->property("Tag").toString(), m_temp + names[0]);
    // The menu is opened afresh and finds the metadata file missing, so "Löschen" is disabled,
    // while "Ausführen" does not need that file.
    rightClickRow(0);
    namedChild<QMenu>(m_window.get(), "mnulvFilesKontext")->hide();
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuKill")->isEnabled());
    QVERIFY(namedChild<QAction>(m_window.get(), "mnuRun")->isEnabled());
}

void tst_frmInfo::killLeavesActiveRowsAlone()
{
    loadWindow();
    QVERIFY(touch(m_temp + QStringLiteral("001.part.met")));
    // The leading dot makes this a hidden file. Its row is completed, so the hidden name is the
    // only reason left to refuse it.
    QVERIFY(touch(m_temp + QStringLiteral(".002.part.met")));
    addRow(QStringLiteral("001.part.met"), QStringLiteral("a.avi"), QString());
    addRow(QStringLiteral(".002.part.met"), QStringLiteral("b.avi"), Completed);

    rightClickRow(0);
    namedChild<QMenu>(m_window.get(), "mnulvFilesKontext")->hide();
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuKill")->isEnabled());
    // Called directly, past the disabled menu item: the handler has to check the state again by
    // itself and leave the file alone.
    m_window->mnuKill_Click();
    QVERIFY(QFile::exists(m_temp + QStringLiteral("001.part.met")));

    // A hidden file does not count.
    rightClickRow(1);
    namedChild<QMenu>(m_window.get(), "mnulvFilesKontext")->hide();
    QVERIFY(!namedChild<QAction>(m_window.get(), "mnuKill")->isEnabled());
    m_window->mnuKill_Click();
    QVERIFY(QFile::exists(m_temp + QStringLiteral(".002.part.met")));
}

void tst_frmInfo::fileTypeIcons_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("icon");
    QTest::newRow("known type") << "avi" << true;
    QTest::newRow("unknown type") << "zzq" << true;
    // The image list takes such a key like any other. That a path-like format is not even asked
    // for is settled before it, as the icons test of the list model shows.
    QTest::newRow("path-like format") << "../../x" << true;
    QTest::newRow("nothing") << "" << false;
}

void tst_frmInfo::fileTypeIcons()
{
    QFETCH(QString, ext);
    QFETCH(bool, icon);
    // Over the desktop's own pictures.
    ThemeFileIcons theme;
    FileIconList list(theme);
    QVERIFY(list.ImageExists(QStringLiteral("Vellamor")));
    QVERIFY(list.ImageExists(QStringLiteral("exe")));
    QVERIFY(!list.Image(QStringLiteral("Vellamor")).isNull());
    // The return value says whether a picture is held under that key afterwards, so it has to
    // agree with ImageExists(). An empty extension adds nothing.
    QCOMPARE(list.AddPsydoIcon(ext), icon);
    QCOMPARE(list.ImageExists(ext), icon);
    if (icon) {
        // A small picture, as the list draws it.
        const QSize size = list.Image(ext).availableSizes().value(0);
        QVERIFY2(!size.isEmpty() && size.width() <= 16 && size.height() <= 16,
                 qPrintable(QString::number(size.width())));
    }
}

void tst_frmInfo::fileTypeWithoutPicture()
{
    // A type the desktop has no picture for is not held, and is asked for again next time.
    DummyFileIcons desktop;
    desktop.withoutIcon << QStringLiteral("zzq");
    FileIconList list(desktop);
    QVERIFY(!list.AddPsydoIcon(QStringLiteral("zzq")));
    QVERIFY(!list.ImageExists(QStringLiteral("zzq")));
    QVERIFY(!list.AddPsydoIcon(QStringLiteral("zzq")));
    // Two calls, two questions: a failure is not remembered, so a picture that the desktop gets
    // later can still be found.
    QCOMPARE(desktop.askedExtensions, (QStringList{"zzq", "zzq"}));
    QVERIFY(list.AddPsydoIcon(QStringLiteral("avi")));
    QVERIFY(list.ImageExists(QStringLiteral("avi")));
}

// Form_Load() is run with a readable download in the temp folder and with a folder that does not
// exist. The window and the tray icon have to come up in both cases.
void tst_frmInfo::formLoad_data()
{
    QTest::addColumn<bool>("tempThere");
    QTest::newRow("a download waiting: the first scan runs at once") << true;
    QTest::newRow("temporary folder missing: no timer, no scan") << false;
}

void tst_frmInfo::formLoad()
{
    QFETCH(bool, tempThere);
    if (tempThere) {
        QVERIFY(writeMet(m_temp + QStringLiteral("001.part.met")));
        QVERIFY(touch(m_temp + QStringLiteral("001.part")));
    } else {
        m_settings->TempVerz.set(m_dir->filePath(QStringLiteral("missing")));
    }
    // Does by hand what loadWindow() does, but without show(), as the test checks that Form_Load()
    // leaves the window hidden.
    m_window.reset();
    m_core = std::make_unique<Core>(*m_settings, m_log);
    m_window = std::make_unique<frmInfo>(*m_settings, m_log, m_platform, *m_core);
    // The command view is made by Form_Load(), so until then the pointer is null.
    QVERIFY(!m_window->commandView());
    m_window->Form_Load();
    QCOMPARE(namedChild<QLabel>(m_window.get(), "lblVersion")->text(), QStringLiteral("Version: 1.03.000"));
    const QStringList status = m_log.lines(ActivityLog::List::Status);
    QCOMPARE(status.size(), 3);
    QVERIFY(status[0].endsWith(QStringLiteral(" » Vellamor")));
    QVERIFY(status[1].endsWith(QStringLiteral(" » Version: 1.03.000")));
    // The third start-up line has no text after the separator, only the usual beginning of a log
    // line.
    QVERIFY(status[2].endsWith(QStringLiteral(" » ")));
    QVERIFY(m_window->commandView());
    QVERIFY(!m_window->commandView()->isVisible());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->core().scan().tmrGetInfo.isActive(), tempThere);
    // No event loop has run since Form_Load(), so the row cannot come from a tick of the timer:
    // the first scan ran within the call.
    QCOMPARE(namedChild<QTreeView>(m_window.get(), "lvFiles")->model()->rowCount(), tempThere ? 1 : 0);
    QVERIFY(m_platform.tray().hasIcon());
}

void tst_frmInfo::keys()
{
    loadWindow();
    // Enter on a focused button presses that button.
    auto *cmdCommandView = m_window->findChild<QPushButton *>(QStringLiteral("cmdCommandView"));
    QVERIFY(cmdCommandView);
    // With the focus on a button, Enter must press that button and not "&Ok". The main window
    // still being visible afterwards shows that "&Ok" was not pressed as well.
    cmdCommandView->setFocus();
    QTest::keyClick(cmdCommandView, Qt::Key_Return);
    QVERIFY(m_window->commandView()->isVisible());
    m_window->commandView()->hide();
    QVERIFY(m_window->isVisible());
    // Elsewhere Enter is "&Ok".
    m_window->activateWindow();
    namedChild<QTreeView>(m_window.get(), "lvFiles")->setFocus();
    QTest::keyClick(namedChild<QTreeView>(m_window.get(), "lvFiles"), Qt::Key_Return);
    // From the list, Enter acts as "&Ok", which hides the window because there is a tray icon to
    // bring it back.
    QVERIFY(!m_window->isVisible());

    // A click on the program's picture pops up the tray menu with "Info..." as its default.
    m_window->mnuInfo_Click();
    QTest::mouseClick(namedChild<QLabel>(m_window.get(), "imgApp"), Qt::LeftButton, {}, {16, 16});
    QVERIFY(namedChild<TrayMenu>(m_window.get(), "mnuTray")->isVisible());
    QCOMPARE(namedChild<TrayMenu>(m_window.get(), "mnuTray")->defaultAction(),
             namedChild<TrayMenu>(m_window.get(), "mnuTray")->mnuInfo);
    namedChild<TrayMenu>(m_window.get(), "mnuTray")->hide();
}

void tst_frmInfo::trayIconShownOnce()
{
    loadWindow();
    DummyTrayHost &tray = m_platform.tray();
    basTrayIcon::TrayIconData &data = m_window->trayIconData();
    QVERIFY(tray.hasIcon());
    // init() sets the counter to 0, so this is the number of icons made by this window alone.
    QCOMPARE(tray.iconsMade, 1);
    // The product name first, then the state (statusLineAndTooltipFollow).
    QVERIFY(tray.tip.startsWith(QStringLiteral("Vellamor\n")));
    // Two QIcon objects cannot be compared directly, so both are drawn at 16 by 16 and the images
    // are compared.
    QCOMPARE(tray.picture.pixmap(16, 16).toImage(), m_window->windowIcon().pixmap(16, 16).toImage());
    QCOMPARE(tray.menu.data(), namedChild<TrayMenu>(m_window.get(), "mnuTray"));
    // Showing an icon that is there already changes nothing. The lower-level call below says so by
    // returning false, and so do deleting and modifying once the icon has gone.
    m_window->ShowTrayIcon();
    QCOMPARE(tray.iconsMade, 1); // the same icon
    QVERIFY(!basTrayIcon::AddTrayIcon(tray, data));
    m_window->DeleteTrayIcon();
    QVERIFY(!tray.hasIcon());
    QVERIFY(!basTrayIcon::DeleteTrayIcon(tray, data));
    QVERIFY(!basTrayIcon::ModifyTrayIcon(tray, data));
    // A removed icon's clicks reach nobody.
    m_window->hide();
    // The window is hidden first, so that a click still wired to the removed icon would show
    // itself by bringing the window back.
    tray.activate(TrayHost::Activation::DoubleClick);
    QVERIFY(!m_window->isVisible());
    m_window->ShowTrayIcon();
    QVERIFY(tray.hasIcon());
    // After a removal a new icon is made, and the double click below proves that its clicks are
    // connected again.
    QCOMPARE(tray.iconsMade, 2);
    tray.activate(TrayHost::Activation::DoubleClick);
    QVERIFY(m_window->isVisible());
}

void tst_frmInfo::noTrayIconSetting()
{
    m_settings->NoTrayIcon.set(1);
    loadWindow();
    DummyTrayHost &tray = m_platform.tray();
    QVERIFY(!tray.hasIcon());
    // The options window's check box shows and removes it at once.
    m_window->ShowTrayIcon();
    // The direct call shows the icon although the setting still says no; the setting decides only
    // at the start and when it changes.
    QVERIFY(tray.hasIcon());
    m_window->DeleteTrayIcon();
    QVERIFY(!tray.hasIcon());
    // The setting itself does the same the moment it changes, whoever changes it.
    m_settings->NoTrayIcon.set(0);
    // The setting was still 1, so this is a real change and the window reacts to it. Setting 0
    // again below must not make a second icon.
    QVERIFY(tray.hasIcon());
    const int made = tray.iconsMade;
    m_settings->NoTrayIcon.set(0); // shown once, not twice
    QCOMPARE(tray.iconsMade, made);
    m_settings->NoTrayIcon.set(1);
    QVERIFY(!tray.hasIcon());
}

void tst_frmInfo::noNotificationArea()
{
    // Set before the window is loaded, because the missing host is found and logged when the icon
    // is first made.
    m_platform.tray().hostKind = TrayHost::Kind::None;
    m_window.reset();
    m_core = std::make_unique<Core>(*m_settings, m_log);
    m_window = std::make_unique<frmInfo>(*m_settings, m_log, m_platform, *m_core);
    m_window->Form_Load();
    // The icon waits for a tray host that may still come; showing it again makes no second one.
    QVERIFY(m_platform.tray().hasIcon());
    m_window->ShowTrayIcon();
    QCOMPARE(m_platform.tray().iconsMade, 1);
    // Three start-up lines and one about the missing notification area, however often it is tried.
    const QStringList status = m_log.lines(ActivityLog::List::Status);
    // Three start-up lines plus one note. ShowTrayIcon() has been called a second time by now, so
    // a note for each attempt would make it five.
    QCOMPARE(status.size(), 4);
    QVERIFY(status.filter(QStringLiteral("TrayIcon")).size() == 1);
}

void tst_frmInfo::trayMenu()
{
    loadWindow();
    TrayMenu *menu = namedChild<TrayMenu>(m_window.get(), "mnuTray");
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(captions, (QStringList{"&Command View", "&Optionen...", "&Info...", "-", "&Verbinden mit jaLCDs",
                                    "-", "&Beenden"}));
    QCOMPARE(menu->defaultAction(), menu->mnuInfo);
    QVERIFY(menu->mnuInfo->font().bold());

    // The connection item follows the socket whenever the menu opens, also while connecting.
    QTcpServer server;
    // Port 0 lets the system choose a free port, so the test does not clash with a server that
    // runs on the machine.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket &socket = m_window->core().link().wskjaLCDs;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // No event loop has run since connectToHost(), so the socket is still on its way. Each state
    // other than 0 counts as connected for the caption, which therefore already offers to
    // disconnect.
    QVERIFY(m_window->core().link().State() != 0);
    menu->popup({0, 0});
    QCOMPARE(menu->mnuConnect->text(), QStringLiteral("&Trennen von jaLCDs"));
    menu->hide();
    // abort() closes the socket at once, so the state is 0 by the next line without waiting for
    // events.
    socket.abort();
    QCOMPARE(m_window->core().link().State(), 0);
    // The click on the picture opens the same menu as the tray icon, and its caption has to be
    // brought up to date this way too.
    m_window->imgApp_Click();
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->mnuConnect->text(), QStringLiteral("&Verbinden mit jaLCDs"));
    menu->hide();

    // "Info..." shows the main window, "Command View" the command view.
    m_window->hide();
    menu->mnuInfo->trigger();
    QVERIFY(m_window->isVisible());
    menu->mnuCommandView->trigger();
    QVERIFY(m_window->commandView()->isVisible());
    m_window->commandView()->hide();
    // The connection item changes nothing.
    menu->mnuConnect->trigger();
    QCOMPARE(m_window->core().link().State(), 0);
}

void tst_frmInfo::trayActivation_data()
{
    QTest::addColumn<TrayHost::Kind>("host");
    QTest::addColumn<TrayHost::Activation>("activation");
    QTest::addColumn<bool>("shows");

    // A docking panel reports a double click as a single click and then the double click: only the
    // double click shows the window.
    const auto xembed = TrayHost::Kind::XEmbed;
    QTest::newRow("panel, single click") << xembed << TrayHost::Activation::Trigger << false;
    QTest::newRow("panel, middle click") << xembed << TrayHost::Activation::MiddleClick << false;
    QTest::newRow("panel, right click") << xembed << TrayHost::Activation::Context << false;
    QTest::newRow("panel, double click") << xembed << TrayHost::Activation::DoubleClick << true;
    // A status-notifier host reports each click once: the click shows the window.
    const auto sni = TrayHost::Kind::StatusNotifier;
    QTest::newRow("status notifier, activation") << sni << TrayHost::Activation::Trigger << true;
    QTest::newRow("status notifier, secondary activation")
        << sni << TrayHost::Activation::MiddleClick << false;
    QTest::newRow("status notifier, context menu") << sni << TrayHost::Activation::Context << false;
    QTest::newRow("status notifier, double click") << sni << TrayHost::Activation::DoubleClick << true;
}

void tst_frmInfo::trayActivation()
{
    QFETCH(TrayHost::Kind, host);
    QFETCH(TrayHost::Activation, activation);
    QFETCH(bool, shows);
    m_platform.tray().hostKind = host;
    loadWindow();
    // The window starts hidden, so its being visible at the end can only come from the activation.
    m_window->hide();
    QVERIFY(m_platform.tray().hasIcon());
    // With a host present the icon is in place and waits for nothing, which is what the closing
    // rules depend on.
    QVERIFY(!basTrayIcon::WaitingForHost(m_platform.tray()));
    m_platform.tray().activate(activation);
    QCOMPARE(m_window->isVisible(), shows);
}

void tst_frmInfo::iconWaitingForAHost()
{
    // No notification area: the icon is made and waits; the start shows the window instead.
    m_platform.tray().hostKind = TrayHost::Kind::None;
    loadWindow();
    // An icon object exists although nobody can see it, so hasIcon() alone does not tell whether
    // the user can click it; WaitingForHost() makes the difference.
    QVERIFY(m_platform.tray().hasIcon());
    QVERIFY(basTrayIcon::WaitingForHost(m_platform.tray()));
    // With the icon switched off there is nothing waiting.
    m_window->DeleteTrayIcon();
    QVERIFY(!basTrayIcon::WaitingForHost(m_platform.tray()));
}

void tst_frmInfo::closeOnlyHides()
{
    loadWindow();
    QVERIFY(m_window->isVisible());
    // This hides the window instead of minimising it because init() has set up a visible tray
    // icon; closeWithoutAVisibleIconMinimises covers the other case.
    m_window->cmdOk_Click();
    QVERIFY(!m_window->isVisible());
    m_window->mnuInfo_Click();
    QVERIFY(m_window->isVisible());
    // Escape is "&Ok".
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_platform.tray().hasIcon());
    // The scans go on behind the hidden window, and UnloadOk() stays false: only quitting unloads
    // it.
    QVERIFY(m_window->core().scan().tmrGetInfo.isActive());
    QVERIFY(!m_window->UnloadOk());
}

// Without an icon the user can see and click, a hidden window could only come back through a
// second start: the close box and "&Ok" put it in the task bar instead.
void tst_frmInfo::closeWithoutAVisibleIconMinimises_data()
{
    QTest::addColumn<int>("host");
    QTest::addColumn<int>("noTrayIcon");
    QTest::addColumn<bool>("hides");
    QTest::newRow("a docking panel") << int(TrayHost::Kind::XEmbed) << 0 << true;
    QTest::newRow("a status-notifier host") << int(TrayHost::Kind::StatusNotifier) << 0 << true;
    // Here an icon is made but has no host to show it, while in the next row the host is there and
    // the icon is switched off. Both leave nothing to click.
    QTest::newRow("no notification area") << int(TrayHost::Kind::None) << 0 << false;
    QTest::newRow("icon switched off") << int(TrayHost::Kind::XEmbed) << 1 << false;
}

void tst_frmInfo::closeWithoutAVisibleIconMinimises()
{
    QFETCH(int, host);
    QFETCH(int, noTrayIcon);
    QFETCH(bool, hides);
    m_platform.tray().hostKind = TrayHost::Kind(host);
    m_settings->NoTrayIcon.set(noTrayIcon);
    // Loaded after the host kind and the setting are in place, as both are looked at while the
    // icon is being made.
    loadWindow();
    // "&Ok" first, then the close box. Both must end the same way, and neither may unload the
    // window.
    for (int way = 0; way < 2; ++way) {
        if (way == 0)
            m_window->cmdOk_Click();
        else
            m_window->close();
        // Qt counts a minimised window as visible, so the two values are equal here: both false
        // when hidden, both true when minimised.
        QCOMPARE(m_window->isVisible(), !hides);
        QCOMPARE(m_window->isMinimized(), !hides);
        QVERIFY(!m_window->UnloadOk());
        // Brings the window back from either state, so the second way starts from the same point
        // as the first.
        m_window->mnuInfo_Click();
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
    }
}

// The line under the list and the tray icon's tooltip tell the same, and follow the list.
void tst_frmInfo::statusLineAndTooltipFollow()
{
    loadWindow();
    auto *line = m_window->findChild<QLabel *>(QStringLiteral("lblStatus"));
    QVERIFY(line);
    // The line has to lie between the list and the "&Ok" button without overlapping either of
    // them.
    QVERIFY(line->geometry().top() > namedChild<QTreeView>(m_window.get(), "lvFiles")->geometry().bottom());
    QVERIFY(line->geometry().bottom() <
            m_window->findChild<QWidget *>(QStringLiteral("cmdOk"))->geometry().top());
    DummyTrayHost &tray = m_platform.tray();
    // The tooltip is the product name, a line break and then the text of the status line. With no
    // downloads the speed is left out.
    QCOMPARE(tray.tip, QStringLiteral("Vellamor\n0 Downloads"));
    QCOMPARE(line->text(), QStringLiteral("0 Downloads"));

    QVERIFY(writeMet(m_temp + QStringLiteral("001.part.met")));
    QVERIFY(touch(m_temp + QStringLiteral("001.part")));
    m_window->cmdGetInfo_Click();
    // Polled because the texts may follow the scan a moment later. One download gives the singular
    // and adds the total speed, here zero.
    QTRY_COMPARE(line->text(), QStringLiteral("1 Download · 0 byte/s"));
    QCOMPARE(tray.tip, QStringLiteral("Vellamor\n1 Download · 0 byte/s"));
    QCOMPARE(line->toolTip(), tray.tip);

    // A folder that goes: the line says so beside the count, the tooltip on a line of its own.
    m_settings->TempVerz.set(m_dir->filePath(QStringLiteral("weg/")));
    m_window->cmdGetInfo_Click();
    const QString gone = QStringLiteral("Temp-Verzeichnis '") + m_dir->filePath(QStringLiteral("weg/")) +
                         QStringLiteral("' existiert nicht!");
    QTRY_COMPARE(tray.tip, QStringLiteral("Vellamor\n0 Downloads\n") + gone);
    // Only the beginning of the line is compared; the whole sentence has been checked in the
    // tooltip just above.
    QVERIFY2(line->text().startsWith(QStringLiteral("0 Downloads – Temp-Verzeichnis '")),
             qPrintable(line->text()));
}

void tst_frmInfo::quitRunsTheShutdown()
{
    loadWindow();
    QVERIFY(writeMet(m_temp + QStringLiteral("001.part.met")));
    QVERIFY(touch(m_temp + QStringLiteral("001.part")));
    // A real download in the list, both timers, the options window and the command view are all
    // brought up first, so that the shutdown has something to undo in each place.
    m_window->cmdGetInfo_Click();
    QCOMPARE(namedChild<QTreeView>(m_window.get(), "lvFiles")->model()->rowCount(), 1);
    m_window->core().link().tmrjaLCDs.start(5000);
    m_window->options().ShowForm();
    QVERIFY(m_window->options().loaded());
    m_window->cmdCommandView_Click();
    QVERIFY(m_window->commandView()->isVisible());

    // A connection on its way when "&Beenden" is pressed inside a running event loop: unloading ends the
    // loop with exit code 0.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Whoever must know that the program is going (the instance socket stops answering later starts)
    // hears it once, before any step of the shutdown.
    int quitStarted = 0;
    bool startedBeforeShutdown = false;
    connect(m_window.get(), &frmInfo::quitStarted, this, [&] {
        // The icon, the connection and the scan timer are all ended by the shutdown, so finding
        // all three still there proves that the signal came first.
        ++quitStarted;
        startedBeforeShutdown = m_platform.tray().hasIcon() && m_window->core().link().State() != 0 &&
                                m_window->core().scan().tmrGetInfo.isActive();
    });
    QEventLoop loop;
    // A timer of 0 ms fires only once the loop runs. Quitting before exec() would have no loop to
    // end, and exec() would then go on until the time limit.
    QTimer::singleShot(0, m_window.get(), [this, &server] {
        m_window->core().link().wskjaLCDs.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(m_window->core().link().State() != 0);
        m_window->cmdBeenden_Click();
        // Quitting a second time must do nothing: the counter checked below has to stay at 1.
        m_window->mnuBeenden_Click();
    });
    // The way out if the shutdown does not end the loop: after 10 seconds it returns 99, and the
    // comparison with 0 fails instead of the test hanging.
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(99); });
    QCOMPARE(loop.exec(), 0);
    QCOMPARE(quitStarted, 1);
    QVERIFY(startedBeforeShutdown);

    // From here on each thing set up above is checked to be gone: icon, timers, rows, connection
    // and windows. The window object itself still exists, so its parts can be asked.
    QVERIFY(m_window->UnloadOk());
    QVERIFY(!m_platform.tray().hasIcon());
    QVERIFY(!m_window->core().scan().tmrGetInfo.isActive());
    QVERIFY(!m_window->core().link().tmrjaLCDs.isActive());
    // The core's list and the view's model are checked separately: the model has to have followed
    // the list down to zero rows.
    QCOMPARE(m_window->core().list().count(), 0);
    QCOMPARE(namedChild<QTreeView>(m_window.get(), "lvFiles")->model()->rowCount(), 0);
    QCOMPARE(m_window->core().link().State(), 0);
    QVERIFY(m_window->commandView()->UnloadOk);
    QVERIFY(!m_window->commandView()->isVisible());
    // The options window is deleted later and not at once, so the pending deletion is carried out
    // here before loaded() can be false.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_window->options().loaded());
    QVERIFY(!m_window->isVisible());
}

// Provides main() with the application object that the windows need. The moc output is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_frmInfo)
#include "tst_frminfo.moc"
