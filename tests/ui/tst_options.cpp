// SPDX-License-Identifier: GPL-3.0-or-later
// The options window: what loading it writes, what each control writes and calls, the variable mask,
// blanking switched-off variables on a stand-in jaLCDs, the help links and the window's lifecycle.
#include "ActivityLog.h"
#include "AmuleOptions.h"
#include "AmuleSource.h"
#include "DummyPlatform.h"
#include "FormLayout.h"
#include "Core.h"
#include "LcdProcOptions.h"
#include "LcdProcOutput.h"
#include "LcdLink.h"
#include "JalcdsStandin.h"
#include "IniDocument.h"
#include "IniText.h"
#include "Settings.h"
#include "TestState.h"
#include "X11Platform.h"
#include "basError.h"
#include "basFileInfo.h"
#include "basMain.h"
#include "DownloadScan.h"
#include "frmCommandView.h"
#include "frmInfo.h"
#include "HeldPort.h"
#include "OptionsForm.h"
#include "frmOptionen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The values the window is opened over.
struct Values {
    QString TempVerz, Incoming, jaLCDsServer = QStringLiteral("localhost");
    qint32 jaLCDsPort = 9825, jaLCDsCutNames = 0, jaLCDsShowVars = 2047, jaLCDsAutostart = 0,
           jaLCDsAutostop = 0, Timerjalcds = 5000, NoTrayIcon = 0;
    // Puts the values into settings, then empties the store again: what the window writes shows alone.
    void apply(Settings &s) const
    {
        s.TempVerz.set(TempVerz);
        s.Incoming.set(Incoming);
        s.jaLCDsServer.set(jaLCDsServer);
        s.jaLCDsPort.set(jaLCDsPort);
        s.jaLCDsCutNames.set(jaLCDsCutNames);
        s.jaLCDsShowVars.set(jaLCDsShowVars);
        s.jaLCDsAutostart.set(jaLCDsAutostart);
        s.jaLCDsAutostop.set(jaLCDsAutostop);
        s.Timerjalcds.set(Timerjalcds);
        s.NoTrayIcon.set(NoTrayIcon);
        TestState::removeStores();
    }
};

} // namespace
Q_DECLARE_METATYPE(Values)

class TestOptions : public QObject {
    Q_OBJECT
    QTemporaryDir m_work;
    QStringList m_boxes;
    // Each setting the window set, in its order: "Name=value", the value as the program then holds it.
    QStringList m_changes;
    // Each request the window made of the main window and each folder dialog it opened, in its order.
    QStringList m_calls;
    QString m_folderAnswer;
    ActivityLog m_log;
    std::unique_ptr<Settings> m_settings;
    // What the window opens is in m_platform->opener().opened.
    std::unique_ptr<DummyPlatform> m_platform;
    std::unique_ptr<OptionsForm> m_form;

    QString storeFile() const { return TestState::storeFile(); }
    QString jaLCDsFile() const { return TestState::jaLCDsFile(); }

    // The stored value of a name (matched without regard to case), or an invalid QVariant.
    // Read from the file's text each time: QSettings would keep a parse of its own, and take two
    // writes within its clock's resolution that leave the size alone for none.
    static QVariant stored(const QString &file, const QString &name)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const std::optional<QByteArray> raw = IniDocument(f.readAll()).value(name);
        return raw ? QVariant(IniText::TextValue(raw)) : QVariant();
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

    // The test's own options window, or the one of a main window.
    void closeForm(OptionsForm *form = nullptr)
    {
        if (!form)
            form = m_form.get();
        form->CloseForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form->loaded());
    }

    QTreeWidgetItem *row(frmOptionen *f, int i) { return f->lvShowVars->topLevelItem(i - 1); }

    // Records every setting the window sets.
    void installRecorder()
    {
        connect(m_settings.get(), &Settings::changed, this,
                [this](const SettingKey &key) { m_changes << key.name() + u'=' + key.value().toString(); });
    }
    // The program holds these values when the window opens; the store is empty again and nothing
    // is recorded.
    void given(const Values &v)
    {
        const QSignalBlocker quiet(m_settings.get());
        v.apply(*m_settings);
    }
    // Shows the window over the test's settings and records its requests.
    frmOptionen *showForm()
    {
        const bool load = !m_form->loaded();
        frmOptionen *f = m_form->ShowForm();
        if (!load)
            return f;
        connect(f, &frmOptionen::reconnectRequested, this,
                [this] { m_calls << QStringLiteral("InitjaLCDs"); });
        connect(f, &frmOptionen::resetArrayRequested, this, [this](bool del, qint32 mask) {
            m_calls << QStringLiteral("ResetArray %1 %2").arg(del).arg(mask);
        });
        connect(f, &frmOptionen::commandViewRequested, this,
                [this] { m_calls << QStringLiteral("ShowCommandView"); });
        return f;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        TestState::useTemporaryConfig();
        m_log.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + u'|' + prompt;
            return basError::BoxButton::Ok;
        });
    }
    void init()
    {
        m_log.clear();
        m_boxes.clear();
        m_changes.clear();
        m_calls.clear();
        m_folderAnswer.clear();
        m_platform = std::make_unique<DummyPlatform>();
        m_platform->dialogs().folderHandler = [this](const FileDialogs::FolderRequest &r) {
            m_calls << QStringLiteral("BrowseForFolder ") + r.title + u'|' + r.startFolder;
            return m_folderAnswer;
        };
        m_settings = std::make_unique<Settings>(m_log);
        m_form = std::make_unique<OptionsForm>(*m_settings, m_log, *m_platform);
        Values().apply(*m_settings);
        installRecorder();
    }
    void cleanup()
    {
        // No test leaves aMule's configuration behind for the next.
        QDir(QDir::homePath() + QStringLiteral("/.aMule")).removeRecursively();
        closeForm();
        m_form.reset();
        m_settings.reset();
        m_platform.reset();
    }

    // Loading the window counts as changing every text box, check box set to 1 and the port list.
    void formLoadWrites_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QStringList>("names"); // value names stored afterwards (lower case)
        QTest::addColumn<qint32>("port");       // stored port
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("autostartEntry"); // jaLCDs's store holds our entry

        const QStringList plain{"incoming", "jalcdsport", "jalcdsserver", "tempverz"};
        // The directories as the program holds them, with their separator.
        const QStringList dirs{"TempVerz=/t/", "Incoming=/in/"};
        const QStringList linkPlain{"jaLCDsPort=9825", "jaLCDsServer=localhost"};
        Values s;
        s.TempVerz = "/t";
        s.Incoming = "/in";
        QTest::newRow("defaults") << s << plain << 9825 << dirs + linkPlain << false;

        Values p0 = s;
        p0.jaLCDsPort = 0;
        QTest::newRow("port 0 stored as 9825") << p0 << plain << 9825 << dirs + linkPlain << false;
        Values p9835 = s;
        p9835.jaLCDsPort = 9835;
        QTest::newRow("port 9835 stored as 9825") << p9835 << plain << 9825 << dirs + linkPlain << false;
        Values p9834 = s;
        p9834.jaLCDsPort = 9834;
        QTest::newRow("port 9834 kept")
            << p9834 << plain << 9834 << dirs + QStringList{"jaLCDsPort=9834", "jaLCDsServer=localhost"}
            << false;

        Values tray = s;
        tray.NoTrayIcon = 1;
        QTest::newRow("no tray icon: written back, icon removed")
            << tray << QStringList{"incoming", "jalcdsport", "jalcdsserver", "notrayicon", "tempverz"} << 9825
            << dirs + QStringList{"NoTrayIcon=1"} + linkPlain << false;

        Values on = s;
        on.jaLCDsCutNames = 1;
        on.jaLCDsAutostart = 1;
        on.jaLCDsAutostop = 1;
        QTest::newRow("check boxes on run their actions")
            << on << QStringList{"incoming",   "jalcdsautostart", "jalcdsautostop", "jalcdscutnames",
                                 "jalcdsport", "jalcdsserver",    "tempverz"}
            << 9825
            << dirs + QStringList{"jaLCDsPort=9825", "jaLCDsCutNames=1", "jaLCDsServer=localhost",
                                  "jaLCDsAutostart=1", "jaLCDsAutostop=1"}
            << true;

        Values empty;
        QTest::newRow("empty directories are written back too")
            << empty << plain << 9825 << QStringList{"TempVerz=", "Incoming="} + linkPlain << false;
    }
    void formLoadWrites()
    {
        QFETCH(Values, values);
        QFETCH(QStringList, names);
        QFETCH(qint32, port);
        QFETCH(QStringList, changes);
        QFETCH(bool, autostartEntry);
        given(values);
        frmOptionen *f = showForm();
        QCOMPARE(storedNames(), names);
        QCOMPARE(stored("jaLCDsPort").toInt(), port);
        QCOMPARE(m_settings->jaLCDsPort(), port);
        QCOMPARE(f->cbojaLCDsPort->currentText(), QString::number(port));
        auto held = [](const QString &dir) { return dir.isEmpty() ? dir : dir + u'/'; };
        QCOMPARE(stored("TempVerz").toString(), held(values.TempVerz));
        QCOMPARE(stored("Incoming").toString(), held(values.Incoming));
        QCOMPARE(f->txtTempVerz->text(), held(values.TempVerz));
        QCOMPARE(stored("jaLCDsServer").toString(), values.jaLCDsServer);
        QCOMPARE(m_changes, changes);
        QCOMPARE(m_calls, QStringList()); // loading asks nothing of the main window
        QCOMPARE(stored(jaLCDsFile(), "Vellamor").isValid(), autostartEntry);
        // Filled without their actions: the slider shows the interval, the list the mask.
        QCOMPARE(f->slTimerjaLCDs->value(), values.Timerjalcds);
        QCOMPARE(f->lblTimerjaLCDs->text(), QString::number(values.Timerjalcds) + QStringLiteral(" ms"));
        QCOMPARE(f->LastShowVars, values.jaLCDsShowVars);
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
        Values v;
        v.jaLCDsShowVars = mask;
        given(v);
        frmOptionen *f = showForm();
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
        QTest::newRow("every row") << QList<int>{1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                                 11, 12, 13, 14, 15, 16, 17, 18, 19}
                                   << 1048575;
    }
    void userChecksSetTheMask()
    {
        QFETCH(QList<int>, checked);
        QFETCH(qint32, mask);
        given(Values()); // mask 2047
        frmOptionen *f = showForm();
        // Uncheck all, then check the wanted rows, as a user would one click at a time.
        for (int i = 1; i <= 19; ++i)
            row(f, i)->setCheckState(0, Qt::Unchecked);
        for (int i : checked)
            row(f, i)->setCheckState(0, Qt::Checked);
        QCOMPARE(m_settings->jaLCDsShowVars(), mask);
        QCOMPARE(stored("jaLCDsShowVars").toInt(), mask);
        QCOMPARE(f->LastShowVars, 2047);
    }

    // "&Übernehmen" hands the old mask over only when it changed, and forgets it either way.
    void resetArrayWithLastMask()
    {
        given(Values()); // mask 2047
        frmOptionen *f = showForm();
        m_calls.clear();
        row(f, 3)->setCheckState(0, Qt::Unchecked);
        row(f, 3)->setCheckState(0, Qt::Checked);
        f->cmdResetArray->click();
        QCOMPARE(m_calls, QStringList());

        row(f, 10)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(m_settings->jaLCDsShowVars(), 2047 - 1024);
        f->cmdResetArray->click();
        QCOMPARE(m_calls, QStringList{"ResetArray 1 2047"});
        QCOMPARE(f->LastShowVars, 2047 - 1024);
        f->cmdResetArray->click();
        QCOMPARE(m_calls, QStringList{"ResetArray 1 2047"});
    }

    void sliderSetsIntervalAtOnce()
    {
        frmOptionen *f = showForm();
        QVERIFY(!stored("TimerjaLCDs").isValid());
        m_changes.clear();
        f->slTimerjaLCDs->setValue(2000);
        QCOMPARE(m_changes, QStringList{"Timerjalcds=2000"});
        QCOMPARE(m_settings->Timerjalcds(), 2000);
        QCOMPARE(QSettings(storeFile(), QSettings::IniFormat).value("TimerjaLCDs").toInt(), 2000);
        // Arrow keys step by 100, page keys by 500.
        f->slTimerjaLCDs->setFocus();
        QTest::keyClick(f->slTimerjaLCDs, Qt::Key_Right);
        QCOMPARE(m_settings->Timerjalcds(), 2100);
        QTest::keyClick(f->slTimerjaLCDs, Qt::Key_PageUp);
        QCOMPARE(m_settings->Timerjalcds(), 2600);
        // The value beside it follows, also while it is dragged and nothing is written yet.
        QCOMPARE(f->lblTimerjaLCDs->text(), QStringLiteral("2600 ms"));
        QVERIFY(!f->slTimerjaLCDs->toolTip().isEmpty());
        m_changes.clear();
        f->slTimerjaLCDs->setSliderDown(true);
        f->slTimerjaLCDs->setSliderPosition(7300);
        QCOMPARE(f->lblTimerjaLCDs->text(), QStringLiteral("7300 ms"));
        QVERIFY(m_changes.isEmpty());
        f->slTimerjaLCDs->setSliderDown(false);
        QCOMPARE(m_changes, QStringList{"Timerjalcds=7300"});
        QTest::keyClick(f->slTimerjaLCDs, Qt::Key_Left);
        QCOMPARE(f->lblTimerjaLCDs->text(), QStringLiteral("7200 ms"));
        QCOMPARE(m_settings->Timerjalcds(), 7200);
        QCOMPARE(f->slTimerjaLCDs->minimum(), 500);
        QCOMPARE(f->slTimerjaLCDs->maximum(), 10000);
        QCOMPARE(f->slTimerjaLCDs->tickInterval(), 500);
        // The next start reads it back under the other spelling.
        Settings next{m_log};
        QVERIFY(next.read());
        QCOMPARE(next.Timerjalcds(), 7200);
    }

    void controlsWriteTheirSettings()
    {
        frmOptionen *f = showForm();
        m_changes.clear();
        f->txtTempVerz->setText("/neu");
        QCOMPARE(stored("TempVerz").toString(), QStringLiteral("/neu"));
        QCOMPARE(m_changes, QStringList{"TempVerz=/neu/"});
        f->txtjaLCDsServer->setText("lcdhost");
        QCOMPARE(stored("jaLCDsServer").toString(), QStringLiteral("lcdhost"));
        QCOMPARE(m_settings->jaLCDsServer(), QStringLiteral("lcdhost"));
        f->cbojaLCDsPort->setFocus();
        QTest::keyClick(f->cbojaLCDsPort, Qt::Key_Down);
        QCOMPARE(stored("jaLCDsPort").toInt(), 9826);
        QCOMPARE(m_settings->jaLCDsPort(), 9826);
        f->chkjaLCDsCutNames->click();
        QCOMPARE(stored("jaLCDsCutNames").toInt(), 1);
        f->chkjaLCDsCutNames->click();
        QCOMPARE(stored("jaLCDsCutNames").toInt(), 0);
        QCOMPARE(m_changes, (QStringList{"TempVerz=/neu/", "jaLCDsServer=lcdhost", "jaLCDsPort=9826",
                                         "jaLCDsCutNames=1", "jaLCDsCutNames=0"}));
        QCOMPARE(m_calls, QStringList()); // server and port do not reconnect
        f->cmdUebernehmen->click();
        QCOMPARE(m_calls.last(), QStringLiteral("InitjaLCDs"));
        QCOMPARE(f->cmdUebernehmen->toolTip(), QStringLiteral("Übernehmen"));
        QVERIFY(f->cmdUebernehmen->text().isEmpty() ||
                f->cmdUebernehmen->toolButtonStyle() == Qt::ToolButtonIconOnly);
        f->cmdCommandView->click();
        QCOMPARE(m_calls.last(), QStringLiteral("ShowCommandView"));
    }

    void trayCheckBox()
    {
        frmOptionen *f = showForm();
        m_changes.clear();
        f->chkNoTrayIcon->click();
        QCOMPARE(stored("NoTrayIcon").toInt(), 1);
        f->chkNoTrayIcon->click();
        QCOMPARE(stored("NoTrayIcon").toInt(), 0);
        QCOMPARE(m_changes, (QStringList{"NoTrayIcon=1", "NoTrayIcon=0"}));
    }

    void autostartEntry()
    {
        frmOptionen *f = showForm();
        f->chkjaLCDsAutostart->click();
        QCOMPARE(stored("jaLCDsAutostart").toInt(), 1);
        QCOMPARE(stored(jaLCDsFile(), "Vellamor").toString(), QCoreApplication::applicationFilePath());
        f->chkjaLCDsAutostart->click();
        QCOMPARE(stored("jaLCDsAutostart").toInt(), 0);
        QVERIFY(!stored(jaLCDsFile(), "Vellamor").isValid());
        f->chkjaLCDsAutostop->click();
        QCOMPARE(stored("jaLCDsAutostop").toInt(), 1);
        QCOMPARE(m_settings->jaLCDsAutostop(), 1);
    }

    // The dialog starts at the directory as the program holds it. A chosen folder is stored, then
    // shown with its separator, which the text box stores once more.
    void folderButtons_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::newRow("chosen: stored, then stored once more by the text box")
            << "/gewählt" << QStringList{"TempVerz=/gewählt/", "TempVerz=/gewählt/"} << "/gewählt/"
            << "/gewählt/";
        QTest::newRow("chosen with its separator: the same")
            << "/gewählt/" << QStringList{"TempVerz=/gewählt/", "TempVerz=/gewählt/"} << "/gewählt/"
            << "/gewählt/";
        QTest::newRow("cancelled: nothing changes") << "" << QStringList{} << "/alt/"
                                                    << "";
    }
    void folderButtons()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, changes);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        Values v;
        v.TempVerz = "/alt";
        v.Incoming = "/in";
        given(v);
        frmOptionen *f = showForm();
        m_changes.clear();
        QFile::remove(storeFile());
        m_folderAnswer = answer;
        f->cmdTempVerz->click();
        // Neither "/alt/" nor ~/.aMule exists: the dialog opens in the home folder.
        QCOMPARE(m_calls, QStringList{"BrowseForFolder Bitte Temp-Verzeichnis von eDonkey suchen:|" +
                                      QDir::homePath()});
        // The dialog belongs to the options window, so it stays in front of it.
        QCOMPARE(m_platform->dialogs().folderRequests.last().owner, f);
        QCOMPARE(m_changes, changes);
        QCOMPARE(f->txtTempVerz->text(), shown);
        QCOMPARE(m_settings->TempVerz(), shown);
        QCOMPARE(this->stored(QStringLiteral("TempVerz")).toString(), stored);
        QCOMPARE(this->stored(QStringLiteral("TempVerz")).isValid(), !answer.isEmpty());

        m_calls.clear();
        m_folderAnswer = "/eingang";
        f->cmdIncoming->click();
        QCOMPARE(m_calls.first(),
                 QStringLiteral("BrowseForFolder Bitte Incoming-Verzeichnis von eDonkey suchen:|") +
                     QDir::homePath());
        QCOMPARE(this->stored(QStringLiteral("Incoming")).toString(), QStringLiteral("/eingang/"));
        QCOMPARE(f->txtIncoming->text(), QStringLiteral("/eingang/"));
    }

    // The folder dialog opens in the box's folder (as typed, "~" too), else in ~/.aMule, else in
    // the home folder; never in the folder the program was started in.
    void folderDialogStart_data()
    {
        QTest::addColumn<QString>("box");     // <home> stands for the home folder
        QTest::addColumn<bool>("amuleThere"); // ~/.aMule exists
        QTest::addColumn<QString>("start");
        QTest::newRow("the box's folder") << "<home>/esel/" << true << "<home>/esel/";
        QTest::newRow("the box's folder as ~/") << "~/esel" << true << "<home>/esel";
        QTest::newRow("a missing folder: ~/.aMule") << "/gibt/es/nicht" << true << "<home>/.aMule/";
        QTest::newRow("empty: ~/.aMule") << "" << true << "<home>/.aMule/";
        QTest::newRow("empty, no aMule: home") << "" << false << "<home>";
        QTest::newRow("relative: never the working folder") << "." << false << "<home>";
    }
    void folderDialogStart()
    {
        QFETCH(QString, box);
        QFETCH(bool, amuleThere);
        QFETCH(QString, start);
        const QString home = QDir::homePath();
        QVERIFY(QDir().mkpath(home + QStringLiteral("/esel")));
        QDir(home + QStringLiteral("/.aMule")).removeRecursively();
        if (amuleThere)
            QVERIFY(QDir().mkpath(home + QStringLiteral("/.aMule")));
        frmOptionen *f = showForm();
        f->txtIncoming->setText(box.replace(QLatin1String("<home>"), home));
        m_calls.clear();
        f->cmdIncoming->click();
        QCOMPARE(m_calls, QStringList{QStringLiteral(
                                          "BrowseForFolder Bitte Incoming-Verzeichnis von eDonkey suchen:|") +
                                      start.replace(QLatin1String("<home>"), home)});
        QDir(home + QStringLiteral("/.aMule")).removeRecursively();
    }

    // Empty folder settings are filled in from aMule's configuration, and the status line says so;
    // a folder the user set stays, and the line says when aMule's is used in its place (the whole
    // text is the line's tooltip; the window shows it on one line).
    void foldersFromAmule_data()
    {
        QTest::addColumn<QString>("temp"); // the settings; <home> stands for the home folder
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("tempBox");
        QTest::addColumn<QString>("incomingBox");
        QTest::addColumn<QString>("status");
        const QString a = "<home>/.aMule/";
        QTest::newRow("both empty")
            << ""
            << "" << a + "Temp/" << a + "Incoming/"
            << "Temp-Verzeichnis und Incoming-Verzeichnis aus ~/.aMule/amule.conf übernommen.";
        QTest::newRow("incoming empty") << "~/eigen/"
                                        << ""
                                        << "~/eigen/" << a + "Incoming/"
                                        << "Incoming-Verzeichnis aus ~/.aMule/amule.conf übernommen.";
        QTest::newRow("both set") << "~/eigen/"
                                  << "~/eigen/"
                                  << "~/eigen/"
                                  << "~/eigen/"
                                  << "Temp- und Incoming-Verzeichnis gefunden.";
        QTest::newRow("none anywhere")
            << ""
            << ""
            << ""
            << ""
            << "Kein Temp-Verzeichnis eingestellt!\nKein Incoming-Verzeichnis eingestellt!";
        QTest::newRow("set to a missing folder")
            << "<home>/weg/"
            << "~/eigen"
            << "<home>/weg/"
            << "~/eigen/"
            << "Temp-Verzeichnis '<home>/weg/' existiert nicht – es gilt das von aMule: '<home>/.aMule/Temp/'";
    }
    void foldersFromAmule()
    {
        QFETCH(QString, temp);
        QFETCH(QString, incoming);
        QFETCH(QString, tempBox);
        QFETCH(QString, incomingBox);
        QFETCH(QString, status);
        const QString home = QDir::homePath();
        QVERIFY(QDir().mkpath(home + QStringLiteral("/eigen")));
        if (QByteArray(QTest::currentDataTag()) != "none anywhere") {
            QVERIFY(QDir().mkpath(home + QStringLiteral("/.aMule/Temp")));
            QVERIFY(QDir().mkpath(home + QStringLiteral("/.aMule/Incoming")));
            QFile conf(home + QStringLiteral("/.aMule/amule.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[eMule]\nNick=x\n");
        }
        Values v;
        v.TempVerz = temp.replace(QLatin1String("<home>"), home);
        v.Incoming = incoming.replace(QLatin1String("<home>"), home);
        given(v);
        frmOptionen *f = showForm();
        QCOMPARE(f->txtTempVerz->text(), tempBox.replace(QLatin1String("<home>"), home));
        QCOMPARE(f->txtIncoming->text(), incomingBox.replace(QLatin1String("<home>"), home));
        QCOMPARE(m_settings->TempVerz(), tempBox);
        QCOMPARE(m_settings->Incoming(), incomingBox);
        QCOMPARE(f->lblFolderStatus->toolTip(), status.replace(QLatin1String("<home>"), home));
        QVERIFY(!f->lblFolderStatus->text().contains(u'\n'));
        // Edited, the box is the user's: the line tells about what is typed.
        f->txtIncoming->setText(QStringLiteral("~/fehlt"));
        QVERIFY(!f->lblFolderStatus->toolTip().contains(QStringLiteral("Incoming-Verzeichnis aus")));
        const bool amule = QByteArray(QTest::currentDataTag()) != "none anywhere";
        const QString said = amule ? QStringLiteral("Incoming-Verzeichnis '~/fehlt' existiert nicht – "
                                                    "es gilt das von aMule: '") +
                                         home + QStringLiteral("/.aMule/Incoming/'")
                                   : QStringLiteral("Incoming-Verzeichnis '") + home +
                                         QStringLiteral("/fehlt/' existiert nicht!");
        QVERIFY2(f->lblFolderStatus->toolTip().contains(said), qPrintable(f->lblFolderStatus->toolTip()));
        QDir(home + QStringLiteral("/.aMule")).removeRecursively();
    }

    // With the real main window. The program holds a directory ending in "/": the chosen folder is
    // stored with it, also when it is the folder the box already shows (the box's text does not
    // change then).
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
        QTemporaryDir dir;
        const QString current = dir.filePath(QStringLiteral("temp"));
        const QString other = dir.filePath(QStringLiteral("anders"));
        QVERIFY(QDir().mkpath(current) && QDir().mkpath(other));
        Values v;
        v.TempVerz = current + u'/';
        v.Incoming = current + u'/';
        given(v);
        Core core(*m_settings, m_log);
        frmInfo main(*m_settings, m_log, *m_platform, core);
        frmOptionen *f = showForm();
        const bool temp = button == QLatin1String("cmdTempVerz");
        QLineEdit *box = temp ? f->txtTempVerz : f->txtIncoming;
        const QString name = temp ? QStringLiteral("TempVerz") : QStringLiteral("Incoming");
        QCOMPARE(box->text(), current + u'/');

        // The folder dialog answers without a trailing separator.
        const QString chosen = sameFolder ? current : other;
        m_platform->dialogs().folderHandler = [&](const FileDialogs::FolderRequest &) { return chosen; };
        f->findChild<QPushButton *>(button)->click();
        QCOMPARE(box->text(), chosen + u'/');
        QCOMPARE(temp ? m_settings->TempVerz() : m_settings->Incoming(), chosen + u'/');
        QCOMPARE(stored(name).toString(), chosen + u'/');
        closeForm(&main.options());
        main.core().Shutdown();
    }

    void helpLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("present"); // 0 missing, 1 file, 2 a directory of that name
        QTest::newRow("pdf present") << "lblpdf"
                                     << "Vellamor.pdf" << 1;
        QTest::newRow("txt present") << "lbltxt"
                                     << "Vellamor.txt" << 1;
        QTest::newRow("txt missing") << "lbltxt"
                                     << "Vellamor.txt" << 0;
        QTest::newRow("pdf is a directory") << "lblpdf"
                                            << "Vellamor.pdf" << 2;
    }
    void helpLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, file);
        QFETCH(int, present);
        QTemporaryDir dir;
        m_platform->setProgramDirectory(dir.path());
        const QString path = dir.path() + u'/' + file;
        if (present == 1) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (present == 2) {
            QVERIFY(QDir().mkpath(path));
        }
        frmOptionen *f = showForm();
        auto *label = f->findChild<QLabel *>(link);
        QVERIFY(label);
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        emit label->linkActivated(label->text());
        if (present == 1) {
            QCOMPARE(m_platform->opener().opened, QList<QUrl>{QUrl::fromLocalFile(path)});
            QVERIFY(m_boxes.isEmpty());
        } else {
            QVERIFY(m_platform->opener().opened.isEmpty());
            QCOMPARE(m_boxes, QStringList{"Fehler...| '" + path + "' wurde nicht gefunden!"});
        }
    }

    // The default help directory is the program's own.
    void helpFileBesideTheProgram()
    {
        X11Platform desktop;
        QCOMPARE(desktop.programDirectory(), QCoreApplication::applicationDirPath());
        QCOMPARE(frmOptionen::InstalledHelpFilePath(desktop.programDirectory(), "Vellamor.txt"),
                 QCoreApplication::applicationDirPath() + "/Vellamor.txt");
    }

    // Loaded once while shown; closed (Ok, Escape, close box) it is gone and loads afresh next time.
    void lifecycle()
    {
        given(Values()); // mask 2047
        frmOptionen *f = showForm();
        QCOMPARE(f->windowTitle(), QStringLiteral("Optionen..."));
        // 409 pixels as ever, the output to LCDd below them, reading aMule below that, and the
        // folders' status line last.
        QCOMPARE(f->size(), FormLayout::Scaled(QSize(721, 545 + frmOptionen::FolderStatusHeight),
                                               FormLayout::FactorsOf(f)));
        // The program's icon, as on the main window (a window without one shows the desktop's default).
        QVERIFY(!f->windowIcon().isNull());
        QCOMPARE(f->windowIcon().pixmap(16, 16).toImage(), basFileInfo::AppImage().pixmap(16, 16).toImage());
        const int loads = int(m_changes.size());
        row(f, 1)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(showForm(), f);                    // no second load
        QCOMPARE(int(m_changes.size()), loads + 1); // only the unchecked row
        QCOMPARE(row(f, 1)->checkState(0), Qt::Unchecked);

        QPointer<frmOptionen> first(f);
        f->cmdOk->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(!m_form->loaded());

        f = showForm();
        QCOMPARE(int(m_changes.size()), 2 * loads + 1);
        QCOMPARE(f->LastShowVars, 2047 - 2);
        QCOMPARE(row(f, 1)->checkState(0), Qt::Unchecked);
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QPointer<frmOptionen> second(f);
        QTest::keyClick(f, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);

        f = showForm();
        QPointer<frmOptionen> third(f);
        QVERIFY(f->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!third);
        QVERIFY(!m_form->loaded());
    }

    // Through the real main window: what each control sets reaches what depends on it at once.
    void controlsReachTheMainWindow()
    {
        QTemporaryDir dirs;
        QVERIFY(QDir(dirs.path()).mkdir(QStringLiteral("temp")));
        {
            Core core(*m_settings, m_log);
            frmInfo main(*m_settings, m_log, *m_platform, core);
            main.Form_Load(); // no temporary directory yet: no scan timer; the tray icon is shown
            QVERIFY(!main.core().scan().tmrGetInfo.isActive());
            QVERIFY(m_platform->tray().hasIcon());
            main.cmdOptionen_Click();
            frmOptionen *f = main.options().loaded();
            QVERIFY(f);
            f->txtTempVerz->setText(dirs.filePath(QStringLiteral("temp")));
            QVERIFY(main.core().scan().tmrGetInfo.isActive());
            f->txtTempVerz->setText(dirs.filePath(QStringLiteral("none")));
            QVERIFY(!main.core().scan().tmrGetInfo.isActive());
            f->slTimerjaLCDs->setValue(3000);
            QCOMPARE(main.core().link().tmrjaLCDs.interval(), 3000);
            f->chkNoTrayIcon->click();
            QVERIFY(!m_platform->tray().hasIcon());
            f->chkNoTrayIcon->click();
            QVERIFY(m_platform->tray().hasIcon());
            f->cmdCommandView->click();
            QVERIFY(main.commandView()->isVisible());
            main.cmdOptionen_Click(); // shown again: its requests still reach the window once
            QCOMPARE(main.options().loaded(), f);
            closeForm(&main.options());
            main.core().Shutdown();
        }
        QVERIFY(!m_platform->tray().hasIcon());
        QVERIFY(m_boxes.isEmpty());
    }

    // The real main window and a stand-in jaLCDs: unchecking the numbered file names and pressing
    // "&Übernehmen" blanks the four of them, slot 1 first; without a connection nothing is sent.
    void resetArrayOnTheWire()
    {
        JalcdsStandin standin;
        QVERIFY(standin.listen(0));
        Values v;
        v.jaLCDsServer = QStringLiteral("127.0.0.1");
        v.Timerjalcds = 10000; // no publishing tick during the test
        given(v);
        Core core(*m_settings, m_log);
        frmInfo main(*m_settings, m_log, *m_platform, core);
        // The stand-in listens where the system puts it, outside jaLCDs's ports.
        main.core().link().MinPort = 1;
        main.core().link().MaxPort = 65535;

        main.cmdOptionen_Click(); // the main window opens it and takes its requests
        frmOptionen *f = main.options().loaded();
        QVERIFY(f);
        row(f, 10)->setCheckState(0, Qt::Unchecked);
        f->cmdResetArray->click(); // not connected: nothing sent, the old mask is forgotten
        QCOMPARE(f->LastShowVars, 2047 - 1024);
        QCOMPARE(standin.totalConnections(), 0);

        row(f, 10)->setCheckState(0, Qt::Checked);
        f->cmdResetArray->click();
        m_settings->jaLCDsPort.set(standin.port()); // the list offers only jaLCDs's ports
        f->cmdUebernehmen->click();
        QTRY_COMPARE(main.core().link().State(), 7);
        standin.clear();
        row(f, 10)->setCheckState(0, Qt::Unchecked);
        f->cmdResetArray->click();
        // Sent at once, or right after the greeting when the handshake is still under way.
        QTRY_COMPARE(standin.receivedLines(), (QStringList{"setvar LCDfilename1", "setvar LCDfilename2",
                                                           "setvar LCDfilename3", "setvar LCDfilename4"}));
        QCOMPARE(f->LastShowVars, 2047 - 1024);
        closeForm(&main.options());
        main.core().Shutdown();
    }

    // The output to LCDd: the controls start from the settings and write nothing on their own.
    void lcdprocControlsStartFromTheSettings_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<qint32>("port");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("off: the box offers localhost") << QString() << 13666 << false << "localhost";
        QTest::newRow("on") << "lcd.local" << 13667 << true << "lcd.local";
    }
    void lcdprocControlsStartFromTheSettings()
    {
        QFETCH(QString, server);
        QFETCH(qint32, port);
        QFETCH(bool, checked);
        QFETCH(QString, shown);
        {
            const QSignalBlocker quiet(m_settings.get());
            m_settings->LCDprocServer.set(server);
            m_settings->LCDprocPort.set(port);
            TestState::removeStores();
        }
        frmOptionen *f = showForm();
        QCOMPARE(f->lcdProc->chkLCDproc->text(), QStringLiteral("&Auch an LCDproc (LCDd) ausgeben"));
        QCOMPARE(f->lcdProc->chkLCDproc->isChecked(), checked);
        QCOMPARE(f->lcdProc->txtLCDprocServer->text(), shown);
        QCOMPARE(f->lcdProc->txtLCDprocPort->value(), port);
        // Server and port are open for editing only while the output is on.
        QCOMPARE(f->lcdProc->txtLCDprocServer->isEnabled(), checked);
        QCOMPARE(f->lcdProc->txtLCDprocPort->isEnabled(), checked);
        QCOMPARE(f->lcdProc->cmdLCDprocUebernehmen->toolTip(), QStringLiteral("Übernehmen"));
        QCOMPARE(f->lcdProc->lblLCDprocStatus->text(), QStringLiteral("Status: Aus"));
        for (const QString &change : m_changes)
            QVERIFY2(!change.startsWith(QStringLiteral("LCDproc")), qPrintable(change));
        QVERIFY(!stored(QStringLiteral("LCDprocServer")).isValid());
        QVERIFY(!stored(QStringLiteral("LCDprocPort")).isValid());
    }

    // Each change is written at once; the stored server is the switch, empty means off.
    void lcdprocControlsWriteAtOnce()
    {
        frmOptionen *f = showForm();
        LcdProcOptions *o = f->lcdProc;
        m_changes.clear();
        QVERIFY(!o->txtLCDprocServer->isEnabled());
        QVERIFY(!o->txtLCDprocPort->isEnabled());
        o->chkLCDproc->click();
        QCOMPARE(m_changes, QStringList{"LCDprocServer=localhost"});
        QVERIFY(o->txtLCDprocServer->isEnabled());
        QVERIFY(o->txtLCDprocPort->isEnabled());
        QTest::keyClick(o->txtLCDprocServer, Qt::Key_End);
        QTest::keyClicks(o->txtLCDprocServer, "2");
        QCOMPARE(m_changes.last(), QStringLiteral("LCDprocServer=localhost2"));
        QCOMPARE(stored(QStringLiteral("LCDprocServer")).toString(), QStringLiteral("localhost2"));
        // Emptied, the box switches the output off.
        o->txtLCDprocServer->clear();
        QCOMPARE(m_changes.last(), QStringLiteral("LCDprocServer="));
        // It stays open for the next name, which is stored as it is typed.
        QVERIFY(o->chkLCDproc->isChecked());
        QVERIFY(o->txtLCDprocServer->isEnabled());
        m_changes.clear();
        QTest::keyClicks(o->txtLCDprocServer, "lcd");
        QCOMPARE(m_changes.last(), QStringLiteral("LCDprocServer=lcd"));
        // Off and on again: the name in the box is kept and stored anew.
        o->chkLCDproc->click();
        QCOMPARE(m_changes.last(), QStringLiteral("LCDprocServer="));
        QVERIFY(!o->txtLCDprocServer->isEnabled());
        QCOMPARE(o->txtLCDprocServer->text(), QStringLiteral("lcd"));
        o->chkLCDproc->click();
        QCOMPARE(m_changes.last(), QStringLiteral("LCDprocServer=lcd"));
        o->txtLCDprocPort->setValue(13000);
        QCOMPARE(m_changes.last(), QStringLiteral("LCDprocPort=13000"));
        QCOMPARE(stored(QStringLiteral("LCDprocPort")).toInt(), 13000);
        o->chkLCDproc->click();
        QCOMPARE(m_changes.last(), QStringLiteral("LCDprocServer="));
        QCOMPARE(o->txtLCDprocServer->text(), QStringLiteral("lcd"));
        // The port field takes 1 to 65535 only.
        QCOMPARE(o->txtLCDprocPort->minimum(), 1);
        QCOMPARE(o->txtLCDprocPort->maximum(), 65535);
        QSignalSpy apply(o, &LcdProcOptions::reconnectRequested);
        o->cmdLCDprocUebernehmen->click();
        QCOMPARE(apply.size(), 1);
    }

    // The window grew downwards: everything of before keeps its place in the first 409 pixels, the
    // controls for LCDd lie below them.
    void lcdprocBelowTodaysControls()
    {
        frmOptionen *f = showForm();
        const FormLayout::Factors factors = FormLayout::FactorsOf(f);
        const int line = FormLayout::Scaled(QSize(0, 409), factors).height();
        const QList<QWidget *> added{f->lcdProc->chkLCDproc,
                                     f->lcdProc->lblLCDprocServer,
                                     f->lcdProc->txtLCDprocServer,
                                     f->lcdProc->lblLCDprocPort,
                                     f->lcdProc->txtLCDprocPort,
                                     f->lcdProc->cmdLCDprocUebernehmen,
                                     f->lcdProc->lblLCDprocStatus,
                                     f->amule->chkAmule,
                                     f->amule->lblAmuleServer,
                                     f->amule->txtAmuleServer,
                                     f->amule->lblAmulePort,
                                     f->amule->txtAmulePort,
                                     f->amule->cmdAmuleUebernehmen,
                                     f->amule->lblAmulePassword,
                                     f->amule->txtAmulePassword,
                                     f->amule->lblAmuleStatus,
                                     f->lblFolderStatus};
        QCOMPARE(f->cmdOk->geometry(), FormLayout::Scaled(QRect(368, 376, 105, 25), factors));
        QCOMPARE(f->lvShowVars->geometry(), FormLayout::Scaled(QRect(8, 32, 345, 329), factors));
        for (QWidget *w : f->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isWindow())
                continue;
            QVERIFY2(f->rect().contains(w->geometry()), qPrintable(w->objectName()));
            if (added.contains(w))
                QVERIFY2(w->geometry().top() >= line, qPrintable(w->objectName()));
            else
                QVERIFY2(w->geometry().bottom() < line, qPrintable(w->objectName()));
        }
    }

    // The aMule row: the check box is the switch (an empty server is off), the port is written as
    // typed, and of the password only its MD5 reaches the store; the box never shows it again.
    void amuleRow()
    {
        frmOptionen *f = showForm();
        AmuleOptions *a = f->amule;
        QCOMPARE(a->chkAmule->text(), QStringLiteral("Direkt von aMule lesen (&EC)"));
        QVERIFY(!a->chkAmule->isChecked());
        QVERIFY(!a->txtAmulePassword->isEnabled());
        QCOMPARE(a->txtAmuleServer->text(), QStringLiteral("localhost"));
        QCOMPARE(a->txtAmulePort->value(), 4712);
        QVERIFY(!stored("aMuleServer").isValid()); // filling wrote nothing
        a->chkAmule->click();
        QCOMPARE(stored("aMuleServer").toString(), QStringLiteral("localhost"));
        a->txtAmuleServer->setText(QStringLiteral("nas.fritz.box"));
        QCOMPARE(m_settings->aMuleServer(), QStringLiteral("nas.fritz.box"));
        a->txtAmulePort->setValue(4713);
        QCOMPARE(stored("aMulePort").toInt(), 4713);
        a->txtAmulePassword->setText(QStringLiteral("Geheimnis"));
        QCOMPARE(a->txtAmulePassword->echoMode(), QLineEdit::Password);
        QCOMPARE(m_settings->aMulePasswordHash(), EcClient::PasswordHash(QStringLiteral("Geheimnis")));
        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(!text.contains("Geheimnis"), text.constData());
        QVERIFY(text.contains(EcClient::PasswordHash(QStringLiteral("Geheimnis")).toLatin1()));
        // Opened again, the box is empty and says a password is stored.
        closeForm();
        f = showForm();
        QVERIFY(f->amule->chkAmule->isChecked());
        QCOMPARE(f->amule->txtAmuleServer->text(), QStringLiteral("nas.fritz.box"));
        QCOMPARE(f->amule->txtAmulePassword->text(), QString());
        QCOMPARE(f->amule->txtAmulePassword->placeholderText(), QStringLiteral("gespeichert"));
        // Emptying the server switches back to the folders; the box stays open for the next name.
        f->amule->txtAmuleServer->clear();
        QVERIFY(f->amule->txtAmuleServer->isEnabled());
        QCOMPARE(stored("aMuleServer").toString(), QString());
    }

    // Nothing set for aMule, and the user's own aMule accepts external connections: the row offers
    // it, takes nothing before the box is ticked, and then takes aMule's port and password hash.
    void amuleOffersTheLocalDaemon_data()
    {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<bool>("offered");
        QTest::newRow("accepting") << QByteArray(
                                          "[ExternalConnect]\nAcceptExternalConnections=1\nECPort=4713\n"
                                          "ECPassword=5ebe2294ecd0e0f08eab7690d2a6ee69\n")
                                   << true;
        QTest::newRow("not accepting")
            << QByteArray("[ExternalConnect]\nAcceptExternalConnections=0\nECPort=4713\n"
                          "ECPassword=5ebe2294ecd0e0f08eab7690d2a6ee69\n")
            << false;
        QTest::newRow("no aMule") << QByteArray() << false;
    }
    void amuleOffersTheLocalDaemon()
    {
        QFETCH(QByteArray, conf);
        QFETCH(bool, offered);
        QTemporaryDir home;
        if (!conf.isEmpty()) {
            QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/.aMule")));
            QFile f(home.path() + QStringLiteral("/.aMule/amule.conf"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(conf);
        }
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        frmOptionen *f = showForm();
        qputenv("HOME", oldHome);
        AmuleOptions *a = f->amule;
        QVERIFY(!a->chkAmule->isChecked());
        QCOMPARE(a->lblAmuleStatus->text().contains(QStringLiteral("aMule auf diesem Rechner")), offered);
        QCOMPARE(a->txtAmulePort->value(), offered ? 4713 : 4712);
        QCOMPARE(a->txtAmulePassword->placeholderText(),
                 offered ? QStringLiteral("aus amule.conf") : QStringLiteral("nicht gesetzt"));
        QVERIFY(!stored("aMulePasswordHash").isValid()); // nothing taken before the tick
        QVERIFY(!stored("aMulePort").isValid());
        a->chkAmule->click();
        QCOMPARE(m_settings->aMuleServer(), QStringLiteral("localhost"));
        QCOMPARE(m_settings->aMulePasswordHash(),
                 offered ? QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69") : QString());
        if (offered) {
            QCOMPARE(stored("aMulePort").toInt(), 4713);
            QCOMPARE(a->txtAmulePassword->placeholderText(), QStringLiteral("gespeichert"));
        }
        a->showStatus(QStringLiteral("Verbinde mit localhost:4713 …"));
        QCOMPARE(a->lblAmuleStatus->text(), QStringLiteral("aMule: Verbinde mit localhost:4713 …"));
    }

    // Opened from the main window, the row shows the source's status; switching it on reads aMule
    // instead of the folders, "Übernehmen" connects anew, switching it off scans the folders again.
    void amuleStatusAndApplyThroughTheMainWindow()
    {
        const HeldPort closed; // a port nobody listens on
        QVERIFY(closed.port());
        m_settings->aMulePort.set(closed.port());
        Core core(*m_settings, m_log);
        frmInfo main(*m_settings, m_log, *m_platform, core);
        main.cmdOptionen_Click();
        frmOptionen *f = main.options().loaded();
        QVERIFY(f);
        QCOMPARE(f->amule->lblAmuleStatus->text(), QStringLiteral("aMule: Aus"));
        f->amule->txtAmuleServer->setText(QStringLiteral("127.0.0.1"));
        f->amule->chkAmule->click(); // on at once
        QVERIFY(main.core().scan().isSuspended());
        QTRY_VERIFY(f->amule->lblAmuleStatus->text().startsWith(QStringLiteral("aMule: Nicht erreichbar: ")));
        QCOMPARE(main.core().amule().client().state(), EcClient::State::Waiting);
        f->amule->cmdAmuleUebernehmen->click();
        QCOMPARE(main.core().amule().client().state(), EcClient::State::Connecting);
        f->amule->chkAmule->click(); // off at once
        QCOMPARE(main.core().amule().client().state(), EcClient::State::Off);
        QVERIFY(!main.core().scan().isSuspended());
        QCOMPARE(f->amule->lblAmuleStatus->text(), QStringLiteral("aMule: Aus"));
        closeForm(&main.options());
        main.core().Shutdown();
    }

    // Opened from the main window, the controls show the output's status and "Übernehmen" connects anew.
    void lcdprocStatusAndApplyThroughTheMainWindow()
    {
        const HeldPort closed; // a port nobody listens on
        QVERIFY(closed.port());
        m_settings->LCDprocPort.set(closed.port());
        Core core(*m_settings, m_log);
        frmInfo main(*m_settings, m_log, *m_platform, core);
        main.cmdOptionen_Click();
        frmOptionen *f = main.options().loaded();
        QVERIFY(f);
        QCOMPARE(f->lcdProc->lblLCDprocStatus->text(), QStringLiteral("Status: Aus"));
        f->lcdProc->txtLCDprocServer->setText(QStringLiteral("127.0.0.1"));
        f->lcdProc->chkLCDproc->click(); // on at once
        QTRY_VERIFY(f->lcdProc->lblLCDprocStatus->text().contains(QStringLiteral("nicht erreichbar")));
        QCOMPARE(main.core().lcdproc().client().state(), LcdProcClient::State::Waiting);
        f->lcdProc->cmdLCDprocUebernehmen->click();
        QCOMPARE(main.core().lcdproc().client().state(), LcdProcClient::State::Connecting);
        f->lcdProc->chkLCDproc->click(); // off at once
        QCOMPARE(main.core().lcdproc().client().state(), LcdProcClient::State::Off);
        QCOMPARE(f->lcdProc->lblLCDprocStatus->text(), QStringLiteral("Status: Aus"));
        closeForm(&main.options());
        main.core().Shutdown();
    }
    // The store file changed on disk while the window is open: the controls show what was read
    // and nothing is written for it; a box that agrees with its setting keeps its text as typed.
    void followsTheStoreFile()
    {
        frmOptionen *f = showForm();
        f->txtIncoming->setText(QStringLiteral("/tippe")); // being typed; held as "/tippe/"
        const QByteArray edited = "[General]\nTempVerz=/von Hand/\nIncoming=/tippe\njaLCDsPort=9830\n"
                                  "jaLCDsServer=lcdhost\nNoTrayIcon=1\nTimerjaLCDs=2600\njaLCDsShowVars=5\n"
                                  "LCDprocServer=lcd.local\nLCDprocPort=13700\n";
        {
            QFile file(storeFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(edited);
        }
        m_changes.clear();
        QVERIFY(m_settings->reload());
        QCOMPARE(f->txtTempVerz->text(), QStringLiteral("/von Hand/"));
        QCOMPARE(f->txtIncoming->text(), QStringLiteral("/tippe"));
        QCOMPARE(f->txtjaLCDsServer->text(), QStringLiteral("lcdhost"));
        QCOMPARE(f->cbojaLCDsPort->currentText(), QStringLiteral("9830"));
        QVERIFY(f->chkNoTrayIcon->isChecked());
        QCOMPARE(f->slTimerjaLCDs->value(), 2600);
        QCOMPARE(row(f, 1)->checkState(0), Qt::Unchecked);
        QCOMPARE(row(f, 2)->checkState(0), Qt::Checked);
        QCOMPARE(row(f, 3)->checkState(0), Qt::Unchecked);
        QVERIFY(f->lcdProc->chkLCDproc->isChecked());
        QCOMPARE(f->lcdProc->txtLCDprocServer->text(), QStringLiteral("lcd.local"));
        QCOMPARE(f->lcdProc->txtLCDprocPort->value(), 13700);
        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), edited);
        // Only what was read is announced, each once, in the settings' order.
        QCOMPARE(m_changes, (QStringList{"TempVerz=/von Hand/", "jaLCDsPort=9830", "jaLCDsServer=lcdhost",
                                         "jaLCDsShowVars=5", "Timerjalcds=2600", "NoTrayIcon=1",
                                         "LCDprocServer=lcd.local", "LCDprocPort=13700"}));
        QVERIFY(m_calls.isEmpty());
    }
};

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
