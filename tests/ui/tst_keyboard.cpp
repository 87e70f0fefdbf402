// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard reaches every button, check box and menu entry: each that shows a letter has a
// mnemonic, and no two in one window or menu share one (Alt+letter would only cycle between them).
// And the letters do what they say: Alt+K hides the main window, Alt+O opens the options.
#include "NamedChild.h"
#include "ActivityLog.h"
#include "Core.h"
#include "DownloadList.h"
#include "DummyPlatform.h"
#include "MetWriter.h"
#include "OptionsForm.h"
#include "Settings.h"
#include "TestState.h"
#include "basError.h"
#include "basTrayIcon.h"
#include "frmCommandView.h"
#include "frmInfo.h"
#include "frmOptionen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace {

// An unnamed object falls back to its class name, so a fault message still points at something,
// such as QPushButton.
QString name(const QObject *o)
{
    return o->objectName().isEmpty() ? QString::fromUtf8(o->metaObject()->className()) : o->objectName();
}

// What a caption shows, "&&" as one "&" and the mnemonic's "&" gone.
QString shown(const QString &text)
{
    // An "&" with a character after it is dropped and that character is copied unchecked, so "O&k"
    // gives "Ok" and "A && B" gives "A & B". An "&" at the very end has nothing to mark and stays.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// Letters are meant in the Unicode sense, so umlauts count; an empty caption, "..." or a bare
// number has none.
bool hasLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// Collects the captions of one window or menu and says what is wrong with their mnemonics.
class Mnemonics {
public:
    // The first caption to use a letter stays its owner. With three captions on Alt+O, the second
    // and the third are each reported against the first.
    void add(const QString &who, const QString &caption)
    {
        // Tested on the shown text; icon buttons without text and captions like "..." need no
        // mnemonic.
        if (!hasLetter(shown(caption)))
            return;
        // Qt skips "&&" here and ignores case: "&Ok" and "&options" both give Alt+O and therefore
        // collide. The key is empty when no "&" marks a character.
        const QKeySequence key = QKeySequence::mnemonic(caption);
        if (key.isEmpty()) {
            m_faults << QStringLiteral("%1 \"%2\" has no mnemonic").arg(who, caption);
            return;
        }
        const QString letter = key.toString(QKeySequence::PortableText);
        if (m_owners.contains(letter))
            m_faults << QStringLiteral("%1 \"%2\" and %3 share %4")
                            .arg(who, caption, m_owners.value(letter), letter);
        else
            m_owners.insert(letter, QStringLiteral("%1 \"%2\"").arg(who, caption));
    }

    // Walks all descendants, not just direct children. isVisibleTo() leaves out controls that
    // would stay hidden even with the window shown, as their letters cannot clash on screen.
    void addWindow(QWidget *window)
    {
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (w->isWindow() || !w->isVisibleTo(window))
                continue;
            // A label counts only when it has a buddy: its mnemonic then moves the focus to that
            // field. Without one, QLabel treats "&" as plain text.
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                add(name(b), b->text());
            else if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy())
                add(name(l), l->text());
        }
    }

    // Looks at the menu's own entries and does not descend into submenus. Hidden entries are
    // passed over, so the result depends on the state the menu is in when this is called.
    void addMenu(QMenu *menu)
    {
        // Text after a tab is the shortcut column: of "Open\tCtrl+O" only "Open" is checked.
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                add(name(menu), a->text().section(u'\t', 0, 0));
    }

    QStringList faults() const { return m_faults; }
    // Counts distinct mnemonics, not captions: one that lacks a letter or repeats another's adds
    // nothing.
    int count() const { return int(m_owners.size()); }

private:
    QHash<QString, QString> m_owners;
    QStringList m_faults;
};

} // namespace

// One main window serves all tests, and Qt Test runs the slots in the order declared. lettersAct()
// comes last because it ends with that window hidden, while menus() has to click into it.
class tst_Keyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windows_data();
    void windows();
    void menus_data();
    void menus();
    void lettersAct();

private:
    QWidget *window(const QString &which);

    QTemporaryDir m_dir;
    ActivityLog m_log; // these outlive the windows
    // Members are built in this order and destroyed in reverse: the settings need the log, the
    // core needs both, and the main window needs all of them.
    Settings m_settings{m_log};
    DummyPlatform m_platform;
    std::unique_ptr<Core> m_core;
    std::unique_ptr<frmInfo> m_main;
};

void tst_Keyboard::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestState::removeStores();
    // Answers every box with Ok so that no test waits for a user; the warning leaves a trace in
    // the output but does not fail the test.
    m_log.setBoxHandler([](const QString &prompt, const QString &) {
        qWarning("unexpected box: %s", qPrintable(prompt));
        return basError::BoxButton::Ok;
    });
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("temp"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("incoming"))));
    // menus() appends a file name straight to this value, so it has to end in "/".
    m_settings.TempVerz.set(m_dir.filePath(QStringLiteral("temp")) + u'/');
    m_settings.Incoming.set(m_dir.filePath(QStringLiteral("incoming")) + u'/');
    m_settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    m_settings.jaLCDsPort.set(0); // outside jaLCDs's range: nothing looks for a server
    m_settings.Timerjalcds.set(5000);
    m_core = std::make_unique<Core>(m_settings, m_log);
    m_main = std::make_unique<frmInfo>(m_settings, m_log, m_platform, *m_core);
    m_main->Form_Load();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void tst_Keyboard::cleanupTestCase()
{
    // m_main is still null when initTestCase() stopped at one of its early checks.
    if (m_main)
        m_main->options().CloseForm();
    // The window goes before the core it refers to. No event loop runs afterwards, so pending
    // deferred deletions are then carried out by hand.
    m_main.reset();
    m_core.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Any name other than the first two yields the command view. The caller does not own the result.
QWidget *tst_Keyboard::window(const QString &which)
{
    if (which == QLatin1String("frmInfo"))
        return m_main.get();
    if (which == QLatin1String("frmOptionen")) {
        // loaded() is null while no options window is open, so the click has to come first.
        m_main->cmdOptionen_Click();
        return m_main->options().loaded();
    }
    m_main->cmdCommandView_Click();
    return m_main->commandView();
}

void tst_Keyboard::windows_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << QStringLiteral("frmInfo");
    QTest::newRow("options window") << QStringLiteral("frmOptionen");
    QTest::newRow("command view") << QStringLiteral("frmCommandView");
}

void tst_Keyboard::windows()
{
    QFETCH(QString, window);
    // The fetched local "window" hides the member function of that name, hence "this->".
    QWidget *w = this->window(window);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    Mnemonics m;
    m.addWindow(w);
    QVERIFY2(m.faults().isEmpty(), qPrintable(m.faults().join(u'\n')));
    QVERIFY(m.count() >= 3); // the walk found the window's buttons
}

void tst_Keyboard::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<bool>("onRow"); // the list's menu opened on a completed download, else on empty space
    // Used by the tray rows only; the list rows carry 0 as filler.
    QTest::addColumn<int>("socketState");
    QTest::newRow("list menu on a completed download") << QStringLiteral("list") << true << 0;
    QTest::newRow("list menu on empty space") << QStringLiteral("list") << false << 0;
    QTest::newRow("tray menu, not connected") << QStringLiteral("tray") << false << 0;
    QTest::newRow("tray menu, connected") << QStringLiteral("tray") << false << 3;
}

void tst_Keyboard::menus()
{
    QFETCH(QString, menu);
    QFETCH(bool, onRow);
    QFETCH(int, socketState);
    Mnemonics m;
    if (menu == QLatin1String("tray")) {
        // The tray menu is never opened: its entries are read as showSocketState() leaves them.
        TrayMenu *tray = namedChild<TrayMenu>(m_main.get(), "mnuTray");
        tray->showSocketState(socketState);
        m.addMenu(tray);
        QCOMPARE(m.count(), 5);
    } else {
        // The download is added once and stays in the list for later rows, so "empty space" is
        // tested with one entry present.
        if (onRow && m_main->core().list().count() == 0) {
            // A name with an "&" of its own, which stays no mnemonic.
            const QString met = m_settings.TempVerz() + QStringLiteral("001.part.met");
            // The file on disk stays empty; the part file's data is read from the bytes built
            // below.
            QFile file(met);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            Download completed{met, clsPartFile(), DownloadState::Completed};
            QVERIFY(completed.PartFile.ReadFrom(
                MetWriter().fileName(QStringLiteral("Rock & Roll.mp3")).size(1000).bytes()));
            m_main->core().list().append({completed});
        }
        QTreeView *view = namedChild<QTreeView>(m_main.get(), "lvFiles");
        // Both points are in viewport coordinates, where the click is sent: the middle of the
        // first row, or 5 pixels above the bottom edge, well below a single row.
        const QPoint at = onRow ? view->visualRect(view->model()->index(0, 0)).center()
                                : QPoint(view->viewport()->width() / 2, view->viewport()->height() - 5);
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        QMenu *list = namedChild<QMenu>(m_main.get(), "mnulvFilesKontext");
        QVERIFY(QTest::qWaitForWindowExposed(list));
        // Shows that the click hit what was intended: the entry is there on a row and gone on
        // empty space.
        QCOMPARE(namedChild<QAction>(m_main.get(), "mnuRun")->isVisible(), onRow);
        m.addMenu(list);
        // Closed before the checks below, since a failing one returns at once and would leave the
        // popup open for the next test.
        list->hide();
        QCOMPARE(m.count(), onRow ? 4 : 2);
    }
    QVERIFY2(m.faults().isEmpty(), qPrintable(m.faults().join(u'\n')));
}

void tst_Keyboard::lettersAct()
{
    // Alt+O opens the options (it was shared with "&Ok" once), Alt+K is "O&k" and hides the window.
    m_main->options().CloseForm();
    // Other windows are put away first so that the main window can become active; Qt triggers a
    // mnemonic only in the active window.
    m_main->commandView()->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_main->mnuInfo_Click();
    QTRY_COMPARE(QApplication::activeWindow(), m_main.get());
    QTest::keyClick(m_main.get(), Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY(m_main->options().loaded() && m_main->options().loaded()->isVisible());
    // A letter shared with the Ok button could have hidden the window instead.
    QVERIFY(m_main->isVisible());
    m_main->options().CloseForm();
    // The options window had taken the activation, so the main window is brought forward again
    // before the next key.
    m_main->mnuInfo_Click();
    QTRY_COMPARE(QApplication::activeWindow(), m_main.get());
    QTest::keyClick(m_main.get(), Qt::Key_K, Qt::AltModifier);
    QTRY_VERIFY(!m_main->isVisible());
}

QTEST_MAIN(tst_Keyboard)
#include "tst_keyboard.moc"
