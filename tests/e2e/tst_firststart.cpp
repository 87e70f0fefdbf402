// SPDX-License-Identifier: GPL-3.0-or-later
// The first start of a user whose aMule is set up: the program finds aMule's folders in
// ~/.aMule/amule.conf and its downloads reach jaLCDs with no click; folders written by hand as
// "~/…" or "$HOME/…" are used as the home folder and stay written so.
#include "JalcdsStandin.h"
#include "MetWriter.h"
#include "ProgramRig.h"

#include <QSettings>
#include <memory>

namespace {

// A new download is read at the first scan, which the start runs at once; the next publishing
// tick (500 ms) sends it. Generous for a loaded machine, far below the 30 s scan.
constexpr int Soon = 10000;

void writeFile(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

// N.part.met with its data file N.part in dir.
void addDownload(const QString &dir, const QString &base, const QString &name)
{
    writeFile(dir + base, QByteArray());
    MetWriter w;
    w.fileName(name)
        .size(1000000)
        .downloaded(250000)
        .fileType(QStringLiteral("Video"))
        .fileFormat(QStringLiteral("avi"));
    QVERIFY(w.writeTo(dir + base + QStringLiteral(".met")));
}

} // namespace

class TestFirstStart : public QObject {
    Q_OBJECT

    std::unique_ptr<JalcdsStandin> m_lcd;
    std::unique_ptr<ProgramRig> m_rig;
    std::unique_ptr<QProcess> m_program;
    quint16 m_port = 0;

    QString settingsFile() const { return m_rig->home() + QStringLiteral("/config/Halkeno/Vellamor.conf"); }
    QString shown() const { return m_lcd->variables().value(QStringLiteral("LCDfilename")); }
    void start()
    {
        m_program = std::make_unique<QProcess>();
        m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_rig->start(*m_program);
        QVERIFY2(m_program->waitForStarted(10000), qPrintable(m_program->errorString()));
    }

private slots:
    void initTestCase()
    {
        m_lcd = std::make_unique<JalcdsStandin>();
        // The program takes a jaLCDs port of 9825-9834 only; one of them must be free here.
        for (quint16 candidate = 9825; candidate <= 9834 && !m_port; ++candidate)
            if (m_lcd->listen(candidate))
                m_port = candidate;
        if (!m_port)
            QSKIP("every port of 9825-9834 is taken on this machine");
    }
    void init()
    {
        m_lcd->clear();
        m_rig = std::make_unique<ProgramRig>();
    }
    void cleanup()
    {
        if (m_program)
            ProgramRig::end(*m_program);
        m_program.reset();
        m_rig.reset();
    }

    // No folder set: aMule's configuration names them (a home with umlauts and blanks, written as
    // the bytes of the file names, as aMule writes them). The options window opens, as it does
    // whenever the temporary folder is unset, with them filled in; the download is on the LCD
    // without anyone touching it.
    void amuleFoldersWithoutSettings()
    {
        const QString muleHome = m_rig->home() + QStringLiteral("/Jürgen Müller");
        const QString temp = muleHome + QStringLiteral("/.aMule/Temp/");
        const QString incoming = muleHome + QStringLiteral("/.aMule/Incoming/");
        QVERIFY(QDir().mkpath(incoming));
        addDownload(temp, QStringLiteral("001.part"), QStringLiteral("Vom Esel.avi"));
        writeFile(m_rig->home() + QStringLiteral("/.aMule/amule.conf"),
                  "[eMule]\nNick=anna\nTempDir=" + QFile::encodeName(temp.chopped(1)) + "\nIncomingDir=" +
                      QFile::encodeName(incoming.chopped(1)) + "\n[ExternalConnect]\nECPort=4712\n");
        // Only where jaLCDs is: no folder, nothing else.
        m_rig->writeSettings(false, 0,
                             {{QStringLiteral("jaLCDsServer"), QStringLiteral("127.0.0.1")},
                              {QStringLiteral("jaLCDsPort"), m_port},
                              {QStringLiteral("Timerjalcds"), 500}});
        start();
        QTRY_VERIFY_WITH_TIMEOUT(shown().contains(QStringLiteral("Vom Esel.avi")), Soon);
        QTRY_COMPARE_WITH_TIMEOUT(m_lcd->variables().value(QStringLiteral("LCDpercent")),
                                  QStringLiteral("25"), Soon);
        // The options window filled the empty settings with them.
        QTRY_COMPARE_WITH_TIMEOUT(
            QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("TempVerz")).toString(),
            temp, 5000);
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("Incoming")).toString(),
                 incoming);

        // It finishes: the file lands in aMule's Incoming and both files leave Temp.
        QVERIFY(QFile::rename(temp + QStringLiteral("001.part"), incoming + QStringLiteral("Vom Esel.avi")));
        QVERIFY(QFile::remove(temp + QStringLiteral("001.part.met")));
        QTRY_COMPARE_WITH_TIMEOUT(m_lcd->variables().value(QStringLiteral("LCDstatus")),
                                  QStringLiteral("Completed"), Soon);
    }

    // Folders written by hand in the settings file, the way the README writes them. The start is
    // a usable one (hidden), the download arrives and finishes, and the file still says "~".
    void homeWrittenAsTildeOrHome_data()
    {
        QTest::addColumn<QString>("tempSetting");
        QTest::addColumn<QString>("incomingSetting");
        QTest::newRow("~/") << "~/esel/Temp/"
                            << "~/esel/Incoming";
        QTest::newRow("$HOME/") << "$HOME/esel/Temp"
                                << "${HOME}/esel/Incoming/";
    }
    void homeWrittenAsTildeOrHome()
    {
        QFETCH(QString, tempSetting);
        QFETCH(QString, incomingSetting);
        const QString temp = m_rig->home() + QStringLiteral("/esel/Temp/");
        const QString incoming = m_rig->home() + QStringLiteral("/esel/Incoming/");
        QVERIFY(QDir().mkpath(incoming));
        addDownload(temp, QStringLiteral("7.part"), QStringLiteral("Handarbeit.mkv"));
        m_rig->writeSettings(false, 0,
                             {{QStringLiteral("TempVerz"), tempSetting},
                              {QStringLiteral("Incoming"), incomingSetting},
                              {QStringLiteral("jaLCDsServer"), QStringLiteral("127.0.0.1")},
                              {QStringLiteral("jaLCDsPort"), m_port},
                              {QStringLiteral("Timerjalcds"), 500}});
        start();
        QTRY_VERIFY_WITH_TIMEOUT(shown().contains(QStringLiteral("Handarbeit.mkv")), Soon);
        QVERIFY(QFile::rename(temp + QStringLiteral("7.part"), incoming + QStringLiteral("Handarbeit.mkv")));
        QVERIFY(QFile::remove(temp + QStringLiteral("7.part.met")));
        QTRY_COMPARE_WITH_TIMEOUT(m_lcd->variables().value(QStringLiteral("LCDstatus")),
                                  QStringLiteral("Completed"), Soon);
        QSettings stored(settingsFile(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("TempVerz")).toString(), tempSetting);
        QCOMPARE(stored.value(QStringLiteral("Incoming")).toString(), incomingSetting);
    }
};

QTEST_GUILESS_MAIN(TestFirstStart)
#include "tst_firststart.moc"
