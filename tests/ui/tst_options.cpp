// The options window: what loading it writes, what each control writes and calls, the variable mask,
// blanking switched-off variables on a stand-in jaLCDs, the help links and the window's lifecycle.
#include "ActivityLog.h"
#include "PlatformOpen.h"
#include "DialogSeam.h"
#include "InfoCore.h"
#include "LcdLink.h"
#include "JalcdsStandin.h"
#include "basError.h"
#include "basFileInfo.h"
#include "basMain.h"
#include "frmInfo.h"
#include "frmOptionen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace basMain;

namespace {

struct Settings {
    QString TempVerz, Incoming, jaLCDsServer = QStringLiteral("localhost");
    qint32 jaLCDsPort = 9825, jaLCDsCutNames = 0, jaLCDsShowVars = 2047, jaLCDsAutostart = 0, jaLCDsAutostop = 0,
           Timerjalcds = 5000, NoTrayIcon = 0;
    void apply() const
    {
        basMain::TempVerz = TempVerz;
        basMain::Incoming = Incoming;
        basMain::jaLCDsServer = jaLCDsServer;
        basMain::jaLCDsPort = jaLCDsPort;
        basMain::jaLCDsCutNames = jaLCDsCutNames;
        basMain::jaLCDsShowVars = jaLCDsShowVars;
        basMain::jaLCDsAutostart = jaLCDsAutostart;
        basMain::jaLCDsAutostop = jaLCDsAutostop;
        basMain::Timerjalcds = Timerjalcds;
        basMain::NoTrayIcon = NoTrayIcon;
    }
};

} // namespace
Q_DECLARE_METATYPE(Settings)

class TestOptions : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_work;
    QStringList m_boxes;
    QStringList m_calls; // the main window's operations in the order the window called them
    QString m_folderAnswer;
    QList<QUrl> m_opened;

    QString storeFile() const { return m_config.path() + QStringLiteral("/Halkeno/Vellamor.conf"); }
    QString jaLCDsFile() const { return m_config.path() + QStringLiteral("/jaLCDs.conf"); }

    // The stored value of a name (matched without regard to case), or an invalid QVariant.
    static QVariant stored(const QString &file, const QString &name)
    {
        QSettings s(file, QSettings::IniFormat);
        for (const QString &key : s.allKeys())
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return s.value(key);
        return {};
    }
    QVariant stored(const QString &name) const { return stored(storeFile(), name); }
    QStringList storedNames() const
    {
        QStringList names = QSettings(storeFile(), QSettings::IniFormat).allKeys();
        for (QString &n : names)
            n = n.toLower();
        names.sort();
        return names;
    }

    static void closeForm()
    {
        frmOptionen::CloseForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frmOptionen::loaded());
    }

    QTreeWidgetItem *row(frmOptionen *f, int i) { return f->lvShowVars->topLevelItem(i - 1); }

    void installRecorder()
    {
        frmOptionen::MainWindowCalls c;
        c.IniteDonkey = [this] {
            m_calls << QStringLiteral("IniteDonkey ") + basMain::TempVerz + u'|' + basMain::Incoming;
            return true;
        };
        c.InitjaLCDs = [this] { m_calls << QStringLiteral("InitjaLCDs"); };
        c.ResetArray = [this](bool del, qint32 mask) {
            m_calls << QStringLiteral("ResetArray %1 %2").arg(del).arg(mask);
        };
        c.setPublishInterval = [this](int ms) { m_calls << QStringLiteral("setPublishInterval %1").arg(ms); };
        c.ShowTrayIcon = [this] { m_calls << QStringLiteral("ShowTrayIcon"); };
        c.DeleteTrayIcon = [this] { m_calls << QStringLiteral("DeleteTrayIcon"); };
        c.ShowCommandView = [this] { m_calls << QStringLiteral("ShowCommandView"); };
        frmOptionen::SetMainWindowCalls(c);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_work.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        basError::SetBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + u'|' + prompt;
            return basError::BoxButton::Ok;
        });
        DialogSeam::SetFolderHandler([this](const DialogSeam::FolderRequest &r) {
            m_calls << QStringLiteral("BrowseForFolder ") + r.title + u'|' + r.startFolder;
            return m_folderAnswer;
        });
        PlatformOpen::SetOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }
    void init()
    {
        QFile::remove(storeFile());
        QFile::remove(jaLCDsFile());
        ActivityLog::instance().clear();
        m_boxes.clear();
        m_calls.clear();
        m_opened.clear();
        m_folderAnswer.clear();
        installRecorder();
        Settings().apply();
    }
    void cleanup()
    {
        closeForm();
        frmOptionen::SetHelpDirectory(QString());
    }

    // Loading the window counts as changing every text box, check box set to 1 and the port list.
    void formLoadWrites_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QStringList>("names");    // value names stored afterwards (lower case)
        QTest::addColumn<qint32>("port");          // stored port
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("autostartEntry");  // jaLCDs's store holds our entry

        const QStringList plain{"incoming", "jalcdsport", "jalcdsserver", "tempverz"};
        const QStringList twoScans{"IniteDonkey /t|/in", "IniteDonkey /t|/in"};
        Settings s;
        s.TempVerz = "/t";
        s.Incoming = "/in";
        QTest::newRow("defaults") << s << plain << 9825 << twoScans << false;

        Settings p0 = s;
        p0.jaLCDsPort = 0;
        QTest::newRow("port 0 stored as 9825") << p0 << plain << 9825 << twoScans << false;
        Settings p9835 = s;
        p9835.jaLCDsPort = 9835;
        QTest::newRow("port 9835 stored as 9825") << p9835 << plain << 9825 << twoScans << false;
        Settings p9834 = s;
        p9834.jaLCDsPort = 9834;
        QTest::newRow("port 9834 kept") << p9834 << plain << 9834 << twoScans << false;

        Settings tray = s;
        tray.NoTrayIcon = 1;
        QTest::newRow("no tray icon: written back, icon removed")
            << tray << QStringList{"incoming", "jalcdsport", "jalcdsserver", "notrayicon", "tempverz"} << 9825
            << (twoScans + QStringList{"DeleteTrayIcon"}) << false;

        Settings on = s;
        on.jaLCDsCutNames = 1;
        on.jaLCDsAutostart = 1;
        on.jaLCDsAutostop = 1;
        QTest::newRow("check boxes on run their actions")
            << on
            << QStringList{"incoming",     "jalcdsautostart", "jalcdsautostop", "jalcdscutnames",
                           "jalcdsport",   "jalcdsserver",    "tempverz"}
            << 9825 << twoScans << true;

        Settings empty;
        QTest::newRow("empty directories are written back too")
            << empty << plain << 9825 << QStringList{"IniteDonkey |", "IniteDonkey |"} << false;
    }
    void formLoadWrites()
    {
        QFETCH(Settings, settings);
        QFETCH(QStringList, names);
        QFETCH(qint32, port);
        QFETCH(QStringList, calls);
        QFETCH(bool, autostartEntry);
        settings.apply();
        frmOptionen *f = frmOptionen::ShowForm();
        QCOMPARE(storedNames(), names);
        QCOMPARE(stored("jaLCDsPort").toInt(), port);
        QCOMPARE(basMain::jaLCDsPort, port);
        QCOMPARE(f->cbojaLCDsPort->currentText(), QString::number(port));
        QCOMPARE(stored("TempVerz").toString(), settings.TempVerz);
        QCOMPARE(stored("Incoming").toString(), settings.Incoming);
        QCOMPARE(stored("jaLCDsServer").toString(), settings.jaLCDsServer);
        QCOMPARE(m_calls, calls);
        QCOMPARE(stored(jaLCDsFile(), "Vellamor").isValid(), autostartEntry);
        // Filled without their actions: the slider shows the interval, the list the mask.
        QCOMPARE(f->slTimerjaLCDs->value(), settings.Timerjalcds);
        QCOMPARE(f->LastShowVars, settings.jaLCDsShowVars);
        QCOMPARE(f->lblVersion->text(), basMain::VersionText());
        QVERIFY(m_boxes.isEmpty());
    }

    void rowsFollowTheMask_data()
    {
        QTest::addColumn<qint32>("mask");
        QTest::newRow("default 2047: rows 1 to 10") << 2047;
        QTest::newRow("only bit 0") << 1;
        QTest::newRow("row 19 only") << 524289;
        QTest::newRow("every row") << 1048575;
    }
    void rowsFollowTheMask()
    {
        QFETCH(qint32, mask);
        basMain::jaLCDsShowVars = mask;
        frmOptionen *f = frmOptionen::ShowForm();
        QCOMPARE(f->lvShowVars->topLevelItemCount(), 19);
        for (int i = 1; i <= 19; ++i) {
            QCOMPARE(row(f, i)->text(0), frmOptionen::ShowVarRows().at(i - 1));
            QCOMPARE(row(f, i)->checkState(0) == Qt::Checked, bool(mask & (1 << i)));
        }
        QCOMPARE(f->lvShowVars->columnWidth(0), f->lvShowVars->width() - 7);
        QVERIFY(!stored("jaLCDsShowVars").isValid()); // filling the list wrote nothing
    }

    void userChecksSetTheMask_data()
    {
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<qint32>("mask");
        QTest::newRow("nothing checked") << QList<int>{} << 1;
        QTest::newRow("only row 19") << QList<int>{19} << 524289;
        QTest::newRow("rows 1 and 2") << QList<int>{1, 2} << 7;
        QTest::newRow("every row") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}
                                   << 1048575;
    }
    void userChecksSetTheMask()
    {
        QFETCH(QList<int>, checked);
        QFETCH(qint32, mask);
        basMain::jaLCDsShowVars = 2047;
        frmOptionen *f = frmOptionen::ShowForm();
        // Uncheck all, then check the wanted rows, as a user would one click at a time.
        for (int i = 1; i <= 19; ++i)
            row(f, i)->setCheckState(0, Qt::Unchecked);
        for (int i : checked)
            row(f, i)->setCheckState(0, Qt::Checked);
        QCOMPARE(basMain::jaLCDsShowVars, mask);
        QCOMPARE(stored("jaLCDsShowVars").toInt(), mask);
        QCOMPARE(f->LastShowVars, 2047);
    }

    // "&Übernehmen" hands the old mask over only when it changed, and forgets it either way.
    void resetArrayWithLastMask()
    {
        basMain::jaLCDsShowVars = 2047;
        frmOptionen *f = frmOptionen::ShowForm();
        m_calls.clear();
        row(f, 3)->setCheckState(0, Qt::Unchecked);
        row(f, 3)->setCheckState(0, Qt::Checked);
        f->cmdResetArray->click();
        QCOMPARE(m_calls, QStringList());

        row(f, 10)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(basMain::jaLCDsShowVars, 2047 - 1024);
        f->cmdResetArray->click();
        QCOMPARE(m_calls, QStringList{"ResetArray 1 2047"});
        QCOMPARE(f->LastShowVars, 2047 - 1024);
        f->cmdResetArray->click();
        QCOMPARE(m_calls, QStringList{"ResetArray 1 2047"});
    }

    void sliderSetsIntervalAtOnce()
    {
        frmOptionen *f = frmOptionen::ShowForm();
        QVERIFY(!stored("TimerjaLCDs").isValid());
        m_calls.clear();
        f->slTimerjaLCDs->setValue(2000);
        QCOMPARE(m_calls, QStringList{"setPublishInterval 2000"});
        QCOMPARE(basMain::Timerjalcds, 2000);
        QCOMPARE(QSettings(storeFile(), QSettings::IniFormat).value("TimerjaLCDs").toInt(), 2000);
        // Arrow keys step by 100, page keys by 500.
        f->slTimerjaLCDs->setFocus();
        QTest::keyClick(f->slTimerjaLCDs, Qt::Key_Right);
        QCOMPARE(basMain::Timerjalcds, 2100);
        QTest::keyClick(f->slTimerjaLCDs, Qt::Key_PageUp);
        QCOMPARE(basMain::Timerjalcds, 2600);
        QCOMPARE(f->slTimerjaLCDs->minimum(), 500);
        QCOMPARE(f->slTimerjaLCDs->maximum(), 10000);
        QCOMPARE(f->slTimerjaLCDs->tickInterval(), 500);
        // The next start reads it back under the other spelling.
        basMain::Timerjalcds = 0;
        QVERIFY(basMain::ReadSettings());
        QCOMPARE(basMain::Timerjalcds, 2600);
    }

    void controlsWriteTheirSettings()
    {
        frmOptionen *f = frmOptionen::ShowForm();
        m_calls.clear();
        f->txtTempVerz->setText("/neu");
        QCOMPARE(stored("TempVerz").toString(), QStringLiteral("/neu"));
        QCOMPARE(m_calls, QStringList{"IniteDonkey /neu|"});
        f->txtjaLCDsServer->setText("lcdhost");
        QCOMPARE(stored("jaLCDsServer").toString(), QStringLiteral("lcdhost"));
        QCOMPARE(basMain::jaLCDsServer, QStringLiteral("lcdhost"));
        f->cbojaLCDsPort->setFocus();
        QTest::keyClick(f->cbojaLCDsPort, Qt::Key_Down);
        QCOMPARE(stored("jaLCDsPort").toInt(), 9826);
        QCOMPARE(basMain::jaLCDsPort, 9826);
        f->chkjaLCDsCutNames->click();
        QCOMPARE(stored("jaLCDsCutNames").toInt(), 1);
        f->chkjaLCDsCutNames->click();
        QCOMPARE(stored("jaLCDsCutNames").toInt(), 0);
        QCOMPARE(m_calls, QStringList{"IniteDonkey /neu|"}); // server and port do not reconnect
        f->cmdUebernehmen->click();
        QCOMPARE(m_calls.last(), QStringLiteral("InitjaLCDs"));
        QCOMPARE(f->cmdUebernehmen->toolTip(), QStringLiteral("Übernehmen"));
        QVERIFY(f->cmdUebernehmen->text().isEmpty() || f->cmdUebernehmen->toolButtonStyle() == Qt::ToolButtonIconOnly);
        f->cmdCommandView->click();
        QCOMPARE(m_calls.last(), QStringLiteral("ShowCommandView"));
    }

    void trayCheckBox()
    {
        frmOptionen *f = frmOptionen::ShowForm();
        m_calls.clear();
        f->chkNoTrayIcon->click();
        QCOMPARE(stored("NoTrayIcon").toInt(), 1);
        f->chkNoTrayIcon->click();
        QCOMPARE(stored("NoTrayIcon").toInt(), 0);
        QCOMPARE(m_calls, (QStringList{"DeleteTrayIcon", "ShowTrayIcon"}));
    }

    void autostartEntry()
    {
        frmOptionen *f = frmOptionen::ShowForm();
        f->chkjaLCDsAutostart->click();
        QCOMPARE(stored("jaLCDsAutostart").toInt(), 1);
        QCOMPARE(stored(jaLCDsFile(), "Vellamor").toString(), QCoreApplication::applicationFilePath());
        f->chkjaLCDsAutostart->click();
        QCOMPARE(stored("jaLCDsAutostart").toInt(), 0);
        QVERIFY(!stored(jaLCDsFile(), "Vellamor").isValid());
        f->chkjaLCDsAutostop->click();
        QCOMPARE(stored("jaLCDsAutostop").toInt(), 1);
        QCOMPARE(basMain::jaLCDsAutostop, 1);
    }

    void folderButtons_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("chosen: stored, then stored once more by the text box")
            << "/gewählt"
            << QStringList{"BrowseForFolder Bitte Temp-Verzeichnis von eDonkey suchen:|/alt", "IniteDonkey /gewählt|/in",
                           "IniteDonkey /gewählt|/in"};
        QTest::newRow("cancelled: nothing changes")
            << "" << QStringList{"BrowseForFolder Bitte Temp-Verzeichnis von eDonkey suchen:|/alt"};
    }
    void folderButtons()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, calls);
        basMain::TempVerz = "/alt";
        basMain::Incoming = "/in";
        frmOptionen *f = frmOptionen::ShowForm();
        m_calls.clear();
        QFile::remove(storeFile());
        m_folderAnswer = answer;
        f->cmdTempVerz->click();
        QCOMPARE(m_calls, calls);
        const QString expected = answer.isEmpty() ? QStringLiteral("/alt") : answer;
        QCOMPARE(f->txtTempVerz->text(), expected);
        QCOMPARE(basMain::TempVerz, expected);
        QCOMPARE(stored("TempVerz").isValid(), !answer.isEmpty());

        m_calls.clear();
        m_folderAnswer = "/eingang";
        f->cmdIncoming->click();
        QCOMPARE(m_calls.first(), QStringLiteral("BrowseForFolder Bitte Incoming-Verzeichnis von eDonkey suchen:|/in"));
        QCOMPARE(stored("Incoming").toString(), QStringLiteral("/eingang"));
        QCOMPARE(f->txtIncoming->text(), QStringLiteral("/eingang"));
    }

    // With the real main window, which ends a directory in "/": the chosen folder is stored with it,
    // also when it is the folder the box already shows (the box's text does not change then).
    void chosenFolderKeepsItsSeparator_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("sameFolder");
        QTest::newRow("temp: the folder in the box") << "cmdTempVerz" << true;
        QTest::newRow("temp: another folder") << "cmdTempVerz" << false;
        QTest::newRow("incoming: the folder in the box") << "cmdIncoming" << true;
        QTest::newRow("incoming: another folder") << "cmdIncoming" << false;
    }
    void chosenFolderKeepsItsSeparator()
    {
        QFETCH(QString, button);
        QFETCH(bool, sameFolder);
        frmOptionen::SetMainWindowCalls({});
        QTemporaryDir dir;
        const QString current = dir.filePath(QStringLiteral("temp"));
        const QString other = dir.filePath(QStringLiteral("anders"));
        QVERIFY(QDir().mkpath(current) && QDir().mkpath(other));
        frmInfo main;
        basMain::TempVerz = current + u'/';
        basMain::Incoming = current + u'/';
        frmOptionen *f = frmOptionen::ShowForm();
        const bool temp = button == QLatin1String("cmdTempVerz");
        QLineEdit *box = temp ? f->txtTempVerz : f->txtIncoming;
        const QString name = temp ? QStringLiteral("TempVerz") : QStringLiteral("Incoming");
        QCOMPARE(box->text(), current + u'/');

        // The folder dialog answers without a trailing separator.
        const QString chosen = sameFolder ? current : other;
        DialogSeam::SetFolderHandler([&](const DialogSeam::FolderRequest &) { return chosen; });
        auto restore = qScopeGuard([this] {
            DialogSeam::SetFolderHandler([this](const DialogSeam::FolderRequest &r) {
                m_calls << QStringLiteral("BrowseForFolder ") + r.title + u'|' + r.startFolder;
                return m_folderAnswer;
            });
        });
        f->findChild<QPushButton *>(button)->click();
        QCOMPARE(box->text(), chosen + u'/');
        QCOMPARE(temp ? basMain::TempVerz : basMain::Incoming, chosen + u'/');
        QCOMPARE(stored(name).toString(), chosen + u'/');
        closeForm();
        main.core().Shutdown();
    }

    void helpLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("present"); // 0 missing, 1 file, 2 a directory of that name
        QTest::newRow("pdf present") << "lblpdf" << "Vellamor.pdf" << 1;
        QTest::newRow("txt present") << "lbltxt" << "Vellamor.txt" << 1;
        QTest::newRow("txt missing") << "lbltxt" << "Vellamor.txt" << 0;
        QTest::newRow("pdf is a directory") << "lblpdf" << "Vellamor.pdf" << 2;
    }
    void helpLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, file);
        QFETCH(int, present);
        QTemporaryDir dir;
        frmOptionen::SetHelpDirectory(dir.path());
        const QString path = dir.path() + u'/' + file;
        if (present == 1) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (present == 2) {
            QVERIFY(QDir().mkpath(path));
        }
        frmOptionen *f = frmOptionen::ShowForm();
        auto *label = f->findChild<QLabel *>(link);
        QVERIFY(label);
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        emit label->linkActivated(label->text());
        if (present == 1) {
            QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
            QVERIFY(m_boxes.isEmpty());
        } else {
            QVERIFY(m_opened.isEmpty());
            QCOMPARE(m_boxes, QStringList{"Fehler...| '" + path + "' wurde nicht gefunden!"});
        }
    }

    // The default help directory is the program's own.
    void helpFileBesideTheProgram()
    {
        QCOMPARE(frmOptionen::HelpFilePath("Vellamor.txt"), QCoreApplication::applicationDirPath() + "/Vellamor.txt");
    }

    // Loaded once while shown; closed (Ok, Escape, close box) it is gone and loads afresh next time.
    void lifecycle()
    {
        basMain::jaLCDsShowVars = 2047;
        frmOptionen *f = frmOptionen::ShowForm();
        QCOMPARE(f->windowTitle(), QStringLiteral("Optionen..."));
        QCOMPARE(f->size(), QSize(721, 409));
        // The program's icon, as on the main window (a window without one shows the desktop's default).
        QVERIFY(!f->windowIcon().isNull());
        QCOMPARE(f->windowIcon().pixmap(16, 16).toImage(), basFileInfo::AppImage().pixmap(16, 16).toImage());
        const int loads = int(m_calls.size());
        row(f, 1)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(frmOptionen::ShowForm(), f); // no second load
        QCOMPARE(int(m_calls.size()), loads);
        QCOMPARE(row(f, 1)->checkState(0), Qt::Unchecked);

        QPointer<frmOptionen> first(f);
        f->cmdOk->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(!frmOptionen::loaded());

        f = frmOptionen::ShowForm();
        QCOMPARE(int(m_calls.size()), 2 * loads);
        QCOMPARE(f->LastShowVars, 2047 - 2);
        QCOMPARE(row(f, 1)->checkState(0), Qt::Unchecked);
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QPointer<frmOptionen> second(f);
        QTest::keyClick(f, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);

        f = frmOptionen::ShowForm();
        QPointer<frmOptionen> third(f);
        QVERIFY(f->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!third);
        QVERIFY(!frmOptionen::loaded());
    }

    // The real main window and a stand-in jaLCDs: unchecking the numbered file names and pressing
    // "&Übernehmen" blanks the four of them, slot 1 first; without a connection nothing is sent.
    void resetArrayOnTheWire()
    {
        frmOptionen::SetMainWindowCalls({});
        JalcdsStandin standin;
        QVERIFY(standin.listen(0));
        frmInfo main;
        // The stand-in listens where the system puts it, outside jaLCDs's ports.
        main.core().link().MinPort = 1;
        main.core().link().MaxPort = 65535;
        basMain::jaLCDsServer = QStringLiteral("127.0.0.1");
        basMain::Timerjalcds = 10000; // no publishing tick during the test
        basMain::jaLCDsShowVars = 2047;

        frmOptionen *f = frmOptionen::ShowForm();
        row(f, 10)->setCheckState(0, Qt::Unchecked);
        f->cmdResetArray->click(); // not connected: nothing sent, the old mask is forgotten
        QCOMPARE(f->LastShowVars, 2047 - 1024);
        QCOMPARE(standin.totalConnections(), 0);

        row(f, 10)->setCheckState(0, Qt::Checked);
        f->cmdResetArray->click();
        basMain::jaLCDsPort = standin.port(); // the list offers only jaLCDs's ports
        f->cmdUebernehmen->click();
        QTRY_COMPARE(main.socketState(), 7);
        standin.clear();
        row(f, 10)->setCheckState(0, Qt::Unchecked);
        f->cmdResetArray->click();
        // Sent at once, or right after the greeting when the handshake is still under way.
        QTRY_COMPARE(standin.receivedLines(), (QStringList{"setvar LCDfilename1", "setvar LCDfilename2",
                                                       "setvar LCDfilename3", "setvar LCDfilename4"}));
        QCOMPARE(f->LastShowVars, 2047 - 1024);
        closeForm();
        main.core().Shutdown();
    }
};

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
