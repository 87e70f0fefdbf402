// Finding jaLCDs: the caption rule, the real X11 window list under Xvfb, the connection probe
// where there is no window list, and the autostart entry in jaLCDs's store.

#include "Autostart.h"
#include "JalcdsStandin.h"
#include "LcdLink.h"
#include "Settings.h"
#include "basMain.h"
#include "basRegistry.h"
#include "basWindows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <cstdlib>

namespace {

// Our own X client that opens top-level windows the way a window toolkit does.
class XClient {
public:
    explicit XClient(const QByteArray &display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XClient() { xcb_disconnect(m_c); }
    bool ok() const { return m_root != 0; }

    xcb_atom_t atom(const char *name)
    {
        auto r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    enum Kind { Main, TypedDialog, Transient };
    xcb_window_t open(const QString &caption, Kind kind = Main, bool map = true, bool wmNameOnly = false)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 100, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray utf8 = caption.toUtf8();
        if (wmNameOnly)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                uint32_t(caption.toLatin1().size()), caption.toLatin1().constData());
        else
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                                uint32_t(utf8.size()), utf8.constData());
        const char cls[] = "jalcds\0jaLCDs";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(cls), cls);
        if (kind == TypedDialog) {
            const xcb_atom_t t = atom("_NET_WM_WINDOW_TYPE_DIALOG");
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &t);
        } else if (kind == Transient) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                                &m_root);
        }
        if (map)
            xcb_map_window(m_c, w);
        sync();
        return w;
    }
    void close(xcb_window_t w)
    {
        xcb_destroy_window(m_c, w);
        sync();
    }
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};

} // namespace

class tst_LcdDetect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void captionFits_data();
    void captionFits();
    void rule_data();
    void rule();
    void findWindowsKeepsOrder();

    void x11WindowList_data();
    void x11WindowList();
    void x11StandinWindow();

    void probeWithoutWindowList();
    void autostart();
    void autostop();

private:
    QTemporaryDir m_config;
    Settings m_settings;
    QProcess m_xvfb;
    QByteArray m_display;
};

void tst_LcdDetect::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());

    // Our own X server on a free display; it tells us which on its stdout. Without -noreset it
    // restarts whenever its last client leaves and refuses connections meanwhile.
    m_xvfb.setProgram(QStringLiteral("Xvfb"));
    m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("640x480x24")});
    m_xvfb.start();
    if (m_xvfb.waitForStarted(5000) && m_xvfb.waitForReadyRead(10000))
        m_display = ':' + m_xvfb.readLine().trimmed();
}

void tst_LcdDetect::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
    }
}

void tst_LcdDetect::captionFits_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("fits");
    QTest::newRow("prefix") << "jaLCDs 3.02.000" << "jaLCDs*" << true;
    QTest::newRow("star matches none") << "jaLCDs" << "jaLCDs*" << true;
    QTest::newRow("needs the blank") << "jaLCDs" << "jaLCDs *" << false;
    QTest::newRow("case counts") << "JALCDS 3" << "jaLCDs*" << false;
    QTest::newRow("inner star") << "Vellamor - Info..." << "Vell*Info*" << true;
    QTest::newRow("backtracking") << "aXbXc" << "a*Xc" << true;
    QTest::newRow("too short") << "jaLC" << "jaLCDs*" << false;
}

void tst_LcdDetect::captionFits()
{
    QFETCH(QString, caption);
    QFETCH(QString, pattern);
    QFETCH(bool, fits);
    QCOMPARE(basWindows::CaptionFits(caption, pattern), fits);
}

// windows: "caption|d" per window, d = dialog; topmost first.
void tst_LcdDetect::rule_data()
{
    QTest::addColumn<QStringList>("windows");
    QTest::addColumn<bool>("ready");
    QTest::newRow("main window") << QStringList{"Editor|", "jaLCDs 3.02.000|"} << true;
    QTest::newRow("caption without blank") << QStringList{"jaLCDs|"} << false;
    QTest::newRow("same caption on a dialog") << QStringList{"jaLCDs 3.02.000|d"} << false;
    QTest::newRow("message dialog after") << QStringList{"jaLCDs 3.02.000|", "jaLCDs|d"} << false;
    QTest::newRow("message dialog before") << QStringList{"jaLCDs|d", "jaLCDs 3.02.000|"} << false;
    QTest::newRow("other dialog") << QStringList{"jaLCDs 3.02.000|", "jaLCDs Optionen|d"} << true;
    QTest::newRow("capitals") << QStringList{"JALCDS 3.02.000|"} << false;
    QTest::newRow("nothing") << QStringList{"Vellamor - Info...|"} << false;
}

void tst_LcdDetect::rule()
{
    QFETCH(QStringList, windows);
    QFETCH(bool, ready);
    FixedWindowList list;
    quint32 h = 1;
    for (const QString &w : windows)
        list.Windows.append({h++, w.section(u'|', 0, 0), w.section(u'|', 1) == QLatin1String("d")});
    QCOMPARE(basWindows::jaLCDsWindowsReady(list), ready);
}

void tst_LcdDetect::findWindowsKeepsOrder()
{
    FixedWindowList list;
    list.Windows = {{7, "jaLCDs 3", false}, {8, "Editor", false}, {9, "jaLCDs", true}};
    QList<quint32> handles;
    QStringList captions;
    QVERIFY(basWindows::FindWindows(list, 0, QStringLiteral("jaLCDs*"), handles, captions));
    QCOMPARE(handles, (QList<quint32>{7, 9}));
    QCOMPARE(captions, (QStringList{"jaLCDs 3", "jaLCDs"}));
    QVERIFY(!basWindows::FindWindows(list, 0, QStringLiteral("Nothing*"), handles, captions));
    QCOMPARE(handles.size(), 2);
}

void tst_LcdDetect::x11WindowList_data()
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
    QTest::newRow("transient message dialog") << "jaLCDs" << int(XClient::Transient) << true << false << false;
    QTest::newRow("dialog of another caption") << "jaLCDs Info" << int(XClient::TypedDialog) << true << false
                                               << true;
}

void tst_LcdDetect::x11WindowList()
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
    auto list = basWindows::CreateDesktopWindowList(QString::fromLatin1(m_display));
    QVERIFY(list);
    QVERIFY(!basWindows::jaLCDsWindowsReady(*list));

    const xcb_window_t main = x.open(QStringLiteral("jaLCDs 3.02.000"), XClient::Main, mainMapped, wmNameOnly);
    xcb_window_t dialog = 0;
    if (!dialogCaption.isEmpty())
        dialog = x.open(dialogCaption, XClient::Kind(dialogKind));
    QCOMPARE(basWindows::jaLCDsWindowsReady(*list), ready);

    QList<quint32> handles;
    QStringList captions;
    QVERIFY(basWindows::FindWindows(*list, 0, QStringLiteral("jaLCDs*"), handles, captions));
    QVERIFY(handles.contains(main));
    if (dialog)
        QCOMPARE(captions.first(), dialogCaption); // the newest window is on top

    if (dialog)
        x.close(dialog);
    QVERIFY(basWindows::jaLCDsWindowsReady(*list));
    x.close(main);
    QVERIFY(!basWindows::jaLCDsWindowsReady(*list));
}

void tst_LcdDetect::x11StandinWindow()
{
    if (m_display.isEmpty())
        QSKIP("no Xvfb on this machine");
    auto list = basWindows::CreateDesktopWindowList(QString::fromLatin1(m_display));
    QVERIFY(list);
    LcdLink link(m_settings);
    link.setWindowList(list);
    link.tmrjaLCDs.stop();
    QVERIFY(!link.IsjaLCDsRunning());

    QProcess standin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    standin.setProcessEnvironment(env);
    standin.start(QStringLiteral(VELLAMOR_BIN_DIR "/jalcds-standin"), {QStringLiteral("--window")});
    QVERIFY(standin.waitForStarted(5000));
    const bool appeared = QTest::qWaitFor([&] { return link.IsjaLCDsRunning(); }, 10000);

    // A message box of jaLCDs makes it not ready.
    bool readyWithBox = true;
    if (appeared) {
        XClient x(m_display);
        const xcb_window_t box = x.open(QStringLiteral("jaLCDs"), XClient::Transient);
        readyWithBox = link.IsjaLCDsRunning();
        x.close(box);
    }
    standin.kill();
    standin.waitForFinished(5000);
    QVERIFY(appeared);
    QVERIFY(!readyWithBox);
    QTRY_VERIFY_WITH_TIMEOUT(!link.IsjaLCDsRunning(), 5000);
}

void tst_LcdDetect::probeWithoutWindowList()
{
    LcdLink link(m_settings);
    link.tmrjaLCDs.stop();
    link.setWindowList(nullptr);
    link.MinPort = 1;
    link.MaxPort = 65535;
    JalcdsStandin server;
    QVERIFY(server.listen(0));
    m_settings.setjaLCDsServer(QStringLiteral("//127.0.0.1"));
    m_settings.setjaLCDsPort(server.port());
    QVERIFY(link.IsjaLCDsRunning());
    // The probe does not stay connected.
    QTRY_COMPARE(server.connectionCount(), 0);

    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
    m_settings.setjaLCDsPort(gone.serverPort());
    gone.close();
    QVERIFY(!link.IsjaLCDsRunning());

    link.MinPort = Settings::MinPort;
    link.MaxPort = Settings::MaxPort;
    m_settings.setjaLCDsPort(server.port());
    QVERIFY(!link.IsjaLCDsRunning()); // a port the settings do not allow is not probed
}

void tst_LcdDetect::autostart()
{
    auto entry = [] {
        basRegistry::Key key;
        basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\jaLCDs\\"), key);
        const QString v = basRegistry::ReadString(key, QStringLiteral("Vellamor"));
        basRegistry::CloseKey(key);
        return v;
    };
    QVERIFY(Autostart::chkjaLCDsAutostart_Click(m_settings, 1));
    QCOMPARE(m_settings.jaLCDsAutostart(), 1);
    QCOMPARE(basMain::ReadSettingLong(QStringLiteral("jaLCDsAutostart")), 1);
    QCOMPARE(entry(), QCoreApplication::applicationFilePath());
    QVERIFY(QFileInfo::exists(m_config.filePath(QStringLiteral("jaLCDs.conf"))));

    QVERIFY(Autostart::chkjaLCDsAutostart_Click(m_settings, 0));
    QCOMPARE(entry(), QString());
    QCOMPARE(basMain::ReadSettingLong(QStringLiteral("jaLCDsAutostart")), 0);
    QVERIFY(Autostart::chkjaLCDsAutostart_Click(m_settings, 0)); // nothing there to delete: fine
    QCOMPARE(entry(), QString());
}

void tst_LcdDetect::autostop()
{
    Autostart::chkjaLCDsAutostop_Click(m_settings, 1);
    QCOMPARE(m_settings.jaLCDsAutostop(), 1);
    QCOMPARE(basMain::ReadSettingLong(QStringLiteral("jaLCDsAutostop")), 1);
    Autostart::chkjaLCDsAutostop_Click(m_settings, 0);
    QCOMPARE(m_settings.jaLCDsAutostop(), 0);
}

QTEST_GUILESS_MAIN(tst_LcdDetect)
#include "tst_lcddetect.moc"
