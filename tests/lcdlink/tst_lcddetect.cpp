// SPDX-License-Identifier: GPL-3.0-or-later
// Finding jaLCDs: the caption rule, the connection probe where there is no window list, and the
// autostart entry in jaLCDs's store. The rule over the real X11 window list is tested with the
// platform.

#include "Autostart.h"
#include "JalcdsStandin.h"
#include "LcdLink.h"
#include "ActivityLog.h"
#include "Settings.h"
#include "SettingsFile.h"
#include "basWindows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

// IsjaLCDsRunning, to its answer.
bool running(LcdLink &link)
{
    // The optional tells "no answer yet" from the answer false, which a plain bool could not do
    // while waiting.
    std::optional<bool> answer;
    link.IsjaLCDsRunning([&](bool r) { answer = r; });
    // Runs the event loop until the callback has been called. No answer within 5 seconds also
    // gives false.
    return QTest::qWaitFor([&] { return answer.has_value(); }, 5000) && *answer;
}

} // namespace

class tst_LcdDetect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void captionFits_data();
    void captionFits();
    void rule_data();
    void rule();
    void findWindowsKeepsOrder();

    void probeWithoutWindowList();
    void autostart();
    void autostop();

private:
    // A number as the program's store file holds it now.
    qint32 stored(const QString &name)
    {
        // Reads the file afresh with its own SettingsFile instead of asking m_settings, so the
        // tests see what was really written to disk.
        SettingsFile store(SettingsFile::programFile(), m_log);
        store.read();
        return store.number(name);
    }

    QTemporaryDir m_config;
    ActivityLog m_log;
    // m_settings takes a reference to m_log, so m_log has to be declared, and thereby constructed,
    // before it.
    Settings m_settings{m_log};
};

void tst_LcdDetect::initTestCase()
{
    // Without a valid directory the path would be empty, and the stores would no longer be kept
    // apart from the user's own configuration.
    QVERIFY(m_config.isValid());
    // Leads the store files of both programs into the temporary directory. It has to be set before
    // the first test reads or writes one.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

// A star stands for any number of characters, none included; the rest must agree exactly, with
// blanks and capitals counting.
void tst_LcdDetect::captionFits_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("fits");
    QTest::newRow("prefix") << "jaLCDs 3.02.000"
                            << "jaLCDs*" << true;
    QTest::newRow("star matches none") << "jaLCDs"
                                       << "jaLCDs*" << true;
    QTest::newRow("needs the blank") << "jaLCDs"
                                     << "jaLCDs *" << false;
    QTest::newRow("case counts") << "JALCDS 3"
                                 << "jaLCDs*" << false;
    QTest::newRow("inner star") << "Vellamor - Info..."
                                << "Vell*Info*" << true;
    // The star must not settle for the first X, which is followed by b. It has to take in "Xb" so
    // that the second X meets the c.
    QTest::newRow("backtracking") << "aXbXc"
                                  << "a*Xc" << true;
    QTest::newRow("too short") << "jaLC"
                               << "jaLCDs*" << false;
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
    // The first of these rows is the plain case: a main window that is not on top still counts.
    QTest::newRow("main window") << QStringList{"Editor|", "jaLCDs 3.02.000|"} << true;
    QTest::newRow("caption without blank") << QStringList{"jaLCDs|"} << false;
    QTest::newRow("same caption on a dialog") << QStringList{"jaLCDs 3.02.000|d"} << false;
    // A dialog captioned exactly "jaLCDs" means not ready even though the main window is there.
    // This row and the next show that the order of the windows does not matter.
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
    // The text before the bar is the caption; "d" after it makes the window a dialog. Handles are
    // simply numbered from 1.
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
    QVERIFY(basWindows::FindWindows(list, QStringLiteral("jaLCDs*"), handles, captions));
    QCOMPARE(handles, (QList<quint32>{7, 9}));
    QCOMPARE(captions, (QStringList{"jaLCDs 3", "jaLCDs"}));
    // A search without a match returns false and leaves the lists alone, so they still hold the
    // two entries of the search before.
    QVERIFY(!basWindows::FindWindows(list, QStringLiteral("Nothing*"), handles, captions));
    QCOMPARE(handles.size(), 2);
}

// Without a window list the link has to find out by connecting whether jaLCDs runs, so the test
// varies the port: listening, closed and outside the allowed range.
void tst_LcdDetect::probeWithoutWindowList()
{
    LcdLink link(m_settings, m_log);
    // Stops the tick timer so that only the probe uses the link.
    link.tmrjaLCDs.stop();
    link.setWindowList(nullptr);
    link.MinPort = 1;
    link.MaxPort = 65535;
    JalcdsStandin server;
    QVERIFY(server.listen(0));
    m_settings.jaLCDsServer.set(QStringLiteral("//127.0.0.1"));
    m_settings.jaLCDsPort.set(server.port());
    QVERIFY(running(link));
    // The probe does not stay connected.
    QTRY_COMPARE(server.connectionCount(), 0);

    // Listening and closing again yields a port number that was free a moment ago, so a connection
    // to it is refused.
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
    m_settings.jaLCDsPort.set(gone.serverPort());
    gone.close();
    QVERIFY(!running(link));

    link.MinPort = Settings::MinPort;
    link.MaxPort = Settings::MaxPort;
    m_settings.jaLCDsPort.set(server.port());
    QVERIFY(!running(link)); // a port the settings do not allow is not probed
}

void tst_LcdDetect::autostart()
{
    // Looks up this program's entry in the jaLCDs store, read anew at each call. A missing entry
    // gives an empty string.
    auto entry = [this] {
        SettingsFile store(SettingsFile::jaLCDsFile(), m_log);
        store.read();
        return store.text(QStringLiteral("Vellamor"));
    };
    QVERIFY(Autostart::chkjaLCDsAutostart_Click(m_settings, m_log, 1));
    QCOMPARE(m_settings.jaLCDsAutostart(), 1);
    QCOMPARE(stored(QStringLiteral("jaLCDsAutostart")), 1);
    // Besides the setting in the program's own store, switching on must put the path of the
    // running executable into the jaLCDs store.
    QCOMPARE(entry(), QCoreApplication::applicationFilePath());
    QVERIFY(QFileInfo::exists(m_config.filePath(QStringLiteral("jaLCDs.conf"))));

    QVERIFY(Autostart::chkjaLCDsAutostart_Click(m_settings, m_log, 0));
    QCOMPARE(entry(), QString());
    QCOMPARE(stored(QStringLiteral("jaLCDsAutostart")), 0);
    QVERIFY(Autostart::chkjaLCDsAutostart_Click(m_settings, m_log, 0)); // nothing there to delete: fine
    QCOMPARE(entry(), QString());
}

// Unlike the autostart, this switch is checked only in the program's own settings: in memory and
// in the stored file.
void tst_LcdDetect::autostop()
{
    Autostart::chkjaLCDsAutostop_Click(m_settings, 1);
    QCOMPARE(m_settings.jaLCDsAutostop(), 1);
    QCOMPARE(stored(QStringLiteral("jaLCDsAutostop")), 1);
    Autostart::chkjaLCDsAutostop_Click(m_settings, 0);
    QCOMPARE(m_settings.jaLCDsAutostop(), 0);
}

QTEST_GUILESS_MAIN(tst_LcdDetect)
#include "tst_lcddetect.moc"
