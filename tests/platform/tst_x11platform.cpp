// SPDX-License-Identifier: GPL-3.0-or-later
// The real desktop services: the X11 window list under an Xvfb of the test's own, and the jaLCDs
// detection reading it; the file-type pictures by name; the tray icon; where the program runs from.
#include "LcdLink.h"
#include "ActivityLog.h"
#include "Settings.h"
#include "SystemTrayHost.h"
#include "ThemeFileIcons.h"
#include "X11Platform.h"
#include "X11WindowList.h"
#include "XClient.h"
#include "basWindows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const TopLevelWindow *find(const QList<TopLevelWindow> &windows, quint32 handle)
{
    for (const TopLevelWindow &w : windows)
        if (w.Handle == handle)
            return &w;
    return nullptr;
}

// IsjaLCDsRunning over a window list answers at once.
bool running(LcdLink &link)
{
    bool answer = false;
    link.IsjaLCDsRunning([&](bool r) { answer = r; });
    return answer;
}

} // namespace

class tst_X11Platform : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void noDisplayNoList();
    void windowsAsListed();
    void detectionOverTheList_data();
    void detectionOverTheList();
    void standinWindow();

    void fileTypeIcons_data();
    void fileTypeIcons();
    void iconForAnExistingFile();
    void trayIcon();
    void trayActivations_data();
    void trayActivations();
    void programDirectory();

private:
    QTemporaryDir m_config;
    QProcess m_xvfb;
    QByteArray m_display;
};

void tst_X11Platform::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());

    // Our own X server on a free display; it tells us which on its stdout. Without -noreset it
    // restarts whenever its last client leaves and refuses connections meanwhile.
    m_xvfb.setProgram(QStringLiteral("Xvfb"));
    m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("640x480x24")});
    m_xvfb.start();
    if (m_xvfb.waitForStarted(5000) && m_xvfb.waitForReadyRead(10000))
        m_display = ':' + m_xvfb.readLine().trimmed();
}

void tst_X11Platform::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
    }
}

// Without an X display to ask there is no list, and the detection falls back to its probe.
void tst_X11Platform::noDisplayNoList()
{
    // This test runs on the offscreen platform: $DISPLAY is not asked, whatever it says.
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
    QVERIFY(!X11WindowList::Connect());
    QVERIFY(!X11Platform().windowList());
    // A display nobody serves.
    QVERIFY(!X11WindowList::Connect(QStringLiteral(":65000")));
    if (!m_display.isEmpty())
        QVERIFY(X11Platform(QString::fromLatin1(m_display)).windowList());
}

// Each client window once, topmost first, with its caption as written and its kind.
void tst_X11Platform::windowsAsListed()
{
    if (m_display.isEmpty())
        QSKIP("no Xvfb on this machine");
    XClient x(m_display);
    QVERIFY(x.ok());
    auto list = X11WindowList::Connect(QString::fromLatin1(m_display));
    QVERIFY(list);

    const QString umlauts = QStringLiteral("Größe \u00BB Übersicht \u20AC");
    const xcb_window_t utf8 = x.open(umlauts);
    const xcb_window_t latin1 = x.open(QStringLiteral("Fenster \u00C4"), XClient::Main, true, true);
    const xcb_window_t typed = x.open(QStringLiteral("Frage"), XClient::TypedDialog);
    const xcb_window_t transient = x.open(QStringLiteral("Meldung"), XClient::Transient);
    const xcb_window_t hidden = x.open(QStringLiteral("versteckt"), XClient::Main, false);
    const xcb_window_t bare = x.openBare();
    auto closeAll = qScopeGuard([&] {
        for (xcb_window_t w : {utf8, latin1, typed, transient, hidden, bare})
            x.close(w);
    });

    const QList<TopLevelWindow> windows = list->TopLevelWindows();
    QVERIFY(!find(windows, bare));
    const QList<xcb_window_t> ours{hidden, transient, typed, latin1, utf8}; // newest on top
    QList<quint32> order;
    for (const TopLevelWindow &w : windows)
        if (ours.contains(w.Handle))
            order << w.Handle;
    QCOMPARE(order, (QList<quint32>{hidden, transient, typed, latin1, utf8}));

    QCOMPARE(find(windows, utf8)->Caption, umlauts);
    QCOMPARE(find(windows, latin1)->Caption, QStringLiteral("Fenster \u00C4"));
    QCOMPARE(find(windows, hidden)->Caption, QStringLiteral("versteckt"));
    QVERIFY(!find(windows, utf8)->IsDialog);
    QVERIFY(!find(windows, hidden)->IsDialog);
    QVERIFY(find(windows, typed)->IsDialog);
    QVERIFY(find(windows, transient)->IsDialog);

    // Read afresh: a closed window is gone at the next call.
    x.close(typed);
    QVERIFY(!find(list->TopLevelWindows(), typed));
}

void tst_X11Platform::detectionOverTheList_data()
{
    QTest::addColumn<QString>("dialogCaption");
    QTest::addColumn<int>("dialogKind");
    QTest::addColumn<bool>("mainMapped");
    QTest::addColumn<bool>("wmNameOnly");
    QTest::addColumn<bool>("ready");
    QTest::newRow("main window alone") << QString() << 0 << true << false << true;
    QTest::newRow("hidden main window counts") << QString() << 0 << false << false << true;
    QTest::newRow("caption only in WM_NAME") << QString() << 0 << true << true << true;
    QTest::newRow("typed message dialog") << "jaLCDs" << int(XClient::TypedDialog) << true << false << false;
    QTest::newRow("transient message dialog")
        << "jaLCDs" << int(XClient::Transient) << true << false << false;
    QTest::newRow("dialog of another caption")
        << "jaLCDs Info" << int(XClient::TypedDialog) << true << false << true;
}

// The jaLCDs rule over the real list, as the program hands it to the link.
void tst_X11Platform::detectionOverTheList()
{
    QFETCH(QString, dialogCaption);
    QFETCH(int, dialogKind);
    QFETCH(bool, mainMapped);
    QFETCH(bool, wmNameOnly);
    QFETCH(bool, ready);
    if (m_display.isEmpty())
        QSKIP("no Xvfb on this machine");
    XClient x(m_display);
    QVERIFY(x.ok());
    X11Platform platform(QString::fromLatin1(m_display));
    QVERIFY(platform.windowList());
    WindowList &list = *platform.windowList();
    QVERIFY(!basWindows::jaLCDsWindowsReady(list));

    const xcb_window_t main =
        x.open(QStringLiteral("jaLCDs 3.02.000"), XClient::Main, mainMapped, wmNameOnly);
    xcb_window_t dialog = 0;
    if (!dialogCaption.isEmpty())
        dialog = x.open(dialogCaption, XClient::Kind(dialogKind));
    QCOMPARE(basWindows::jaLCDsWindowsReady(list), ready);

    QList<quint32> handles;
    QStringList captions;
    QVERIFY(basWindows::FindWindows(list, QStringLiteral("jaLCDs*"), handles, captions));
    QVERIFY(handles.contains(main));
    if (dialog)
        QCOMPARE(captions.first(), dialogCaption); // the newest window is on top

    if (dialog)
        x.close(dialog);
    QVERIFY(basWindows::jaLCDsWindowsReady(list));
    x.close(main);
    QVERIFY(!basWindows::jaLCDsWindowsReady(list));
}

// The stand-in jaLCDs as a real Qt program on the X server: the link finds it by its window.
void tst_X11Platform::standinWindow()
{
    if (m_display.isEmpty())
        QSKIP("no Xvfb on this machine");
    X11Platform platform(QString::fromLatin1(m_display));
    QVERIFY(platform.windowList());
    ActivityLog log;
    Settings settings(log);
    LcdLink link(settings, log);
    link.setWindowList(std::shared_ptr<WindowList>(std::shared_ptr<WindowList>(), platform.windowList()));
    link.tmrjaLCDs.stop();
    QVERIFY(!running(link));

    QProcess standin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    standin.setProcessEnvironment(env);
    standin.start(QStringLiteral(VELLAMOR_BIN_DIR "/jalcds-standin"), {QStringLiteral("--window")});
    QVERIFY(standin.waitForStarted(5000));
    const bool appeared = QTest::qWaitFor([&] { return running(link); }, 10000);

    // A message box of jaLCDs makes it not ready.
    bool readyWithBox = true;
    if (appeared) {
        XClient x(m_display);
        const xcb_window_t box = x.open(QStringLiteral("jaLCDs"), XClient::Transient);
        readyWithBox = running(link);
        x.close(box);
    }
    standin.kill();
    standin.waitForFinished(5000);
    QVERIFY(appeared);
    QVERIFY(!readyWithBox);
    QTRY_VERIFY_WITH_TIMEOUT(!running(link), 5000);
}

void tst_X11Platform::fileTypeIcons_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("icon");
    QTest::newRow("known type") << "avi" << true;
    QTest::newRow("unknown type") << "zzq" << true;
    QTest::newRow("path-like format") << "../../x" << true;
    QTest::newRow("backslashes") << "..\\..\\x" << true;
    QTest::newRow("ends in a separator") << "x/" << false;
    QTest::newRow("nothing") << "" << false;
}

void tst_X11Platform::fileTypeIcons()
{
    QFETCH(QString, ext);
    QFETCH(bool, icon);
    // The lookup asks by name only: nothing appears in (or beside) the temporary folder. The folder
    // is one of this test's own, so other tests running meanwhile cannot change what it holds.
    QTemporaryDir ownTmp;
    QVERIFY(ownTmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(ownTmp.path()));
    auto restoreTmp = qScopeGuard([&] {
        if (oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    });
    const QString tmp = QDir::tempPath();
    QCOMPARE(tmp, QDir::cleanPath(ownTmp.path()));
    const QStringList before = QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    ThemeFileIcons icons;
    const QIcon small = icons.IconForExtension(ext, 16);
    const QIcon large = icons.IconForExtension(ext, 32);
    QCOMPARE(!small.isNull(), icon);
    QCOMPARE(!large.isNull(), icon);
    QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    if (icon) {
        // One picture of the size asked for, at most.
        const QSize s = small.availableSizes().value(0), l = large.availableSizes().value(0);
        QVERIFY(!s.isEmpty() && s.width() <= 16 && s.height() <= 16);
        QVERIFY(!l.isEmpty() && l.width() <= 32 && l.height() <= 32);
    }
}

void tst_X11Platform::iconForAnExistingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("liesmich.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("Hallo\n") == 6);
    f.close();
    ThemeFileIcons icons;
    QVERIFY(!icons.IconForFile(path, 16).isNull());
    QVERIFY(icons.IconForFile(dir.filePath(QStringLiteral("fehlt.txt")), 16).isNull());
}

// The one icon: made once with its picture, tooltip and menu, shown at once, changed, removed.
void tst_X11Platform::trayIcon()
{
    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    QMenu menu;
    QPointer<QSystemTrayIcon> made;
    {
        SystemTrayHost host;
        // Whatever the desktop has here, the two answers agree.
        QCOMPARE(host.kind() == TrayHost::Kind::None, !host.available());
        QVERIFY(!host.hasIcon());
        QVERIFY(!host.modifyIcon(QIcon(red), QStringLiteral("x")));
        QVERIFY(!host.removeIcon());

        QVERIFY(host.addIcon(QIcon(red), QStringLiteral("Vellamor"), &menu));
        made = host.icon();
        QVERIFY(made);
        QVERIFY(host.hasIcon());
        QVERIFY(made->isVisible());
        QCOMPARE(made->toolTip(), QStringLiteral("Vellamor"));
        QCOMPARE(made->contextMenu(), &menu);
        QCOMPARE(made->icon().pixmap(16, 16).toImage(), red.toImage());
        QVERIFY(!host.addIcon(QIcon(blue), QStringLiteral("zweites"), &menu));
        QCOMPARE(host.icon(), made.data());

        QVERIFY(host.modifyIcon(QIcon(blue), QStringLiteral("Vellamor 2")));
        QCOMPARE(made->toolTip(), QStringLiteral("Vellamor 2"));
        QCOMPARE(made->icon().pixmap(16, 16).toImage(), blue.toImage());

        QVERIFY(host.removeIcon());
        QVERIFY(!host.hasIcon());
        QVERIFY(!host.removeIcon());
        // Deleted once the running event is done, so a menu entry of its own may ask for it.
        QVERIFY(made);
        QVERIFY(!made->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!made);

        QVERIFY(host.addIcon(QIcon(red), QStringLiteral("Vellamor"), &menu));
        made = host.icon();
    }
    // The host takes its icon with it.
    QVERIFY(!made);
}

void tst_X11Platform::trayActivations_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<int>("activation"); // -1: none
    QTest::newRow("click") << QSystemTrayIcon::Trigger << int(TrayHost::Activation::Trigger);
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << int(TrayHost::Activation::DoubleClick);
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << int(TrayHost::Activation::MiddleClick);
    QTest::newRow("context menu") << QSystemTrayIcon::Context << int(TrayHost::Activation::Context);
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << -1;
}

// Each click the icon hears of reaches the host's listeners once, as what it was.
void tst_X11Platform::trayActivations()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(int, activation);
    SystemTrayHost host;
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    QVERIFY(host.addIcon(QIcon(picture), QStringLiteral("Vellamor"), nullptr));
    QSignalSpy spy(&host, &TrayHost::activated);
    emit host.icon()->activated(reason);
    if (activation < 0) {
        QCOMPARE(spy.size(), 0);
        return;
    }
    QCOMPARE(spy.size(), 1);
    QCOMPARE(int(spy.first().first().value<TrayHost::Activation>()), activation);
}

void tst_X11Platform::programDirectory()
{
    QCOMPARE(X11Platform().programDirectory(), QCoreApplication::applicationDirPath());
}

QTEST_MAIN(tst_X11Platform)
#include "tst_x11platform.moc"
