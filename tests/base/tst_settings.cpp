// SPDX-License-Identifier: GPL-3.0-or-later
// The settings: the table with the stored names, read order, fallbacks and ranges; the typed
// accessors; setters that write through at once and announce the change.
#include "ActivityLog.h"
#include "Settings.h"
#include "TestState.h"
#include "basMain.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Key = Settings::Key;

class TestSettings : public QObject {
    Q_OBJECT
    ActivityLog m_log;
    QStringList m_boxes;

    static QString storeFile() { return TestState::storeFile(); }
    // The raw stored entries, names as spelt in the file.
    static QVariant raw(const QString &name)
    {
        return QSettings(storeFile(), QSettings::IniFormat).value(name);
    }
    static QStringList rawNames() { return QSettings(storeFile(), QSettings::IniFormat).allKeys(); }
    static void writeStore(const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(storeFile()).path());
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QStringList statusLines() const { return m_log.lines(ActivityLog::List::Status); }

private slots:
    void init()
    {
        TestState::removeStores();
        TestState::resetLogAndBoxes(m_log, m_boxes);
    }
    void cleanup() { QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n'))); }

    // The names the store holds, in the order the start reads them.
    void tableNamesAndOrder()
    {
        const QStringList readNames{"TempVerz",       "Incoming",       "jaLCDsPort",       "jaLCDsServer",
                                    "jaLCDsCutNames", "jaLCDsShowVars", "jaLCDsAutostart",  "jaLCDsAutostop",
                                    "Timerjalcds",    "NoTrayIcon",     "LCDprocServer",    "LCDprocPort",
                                    "aMuleServer",    "aMulePort",      "aMulePasswordHash"};
        const auto &table = Settings::Table();
        QCOMPARE(int(table.size()), int(readNames.size()));
        for (int i = 0; i < int(table.size()); ++i) {
            QCOMPARE(int(table[i].key), i);
            QCOMPARE(QLatin1String(table[i].readName), readNames.at(i));
            const QString written = QLatin1String(table[i].writeName);
            QCOMPARE(written, i == int(Key::Timerjalcds) ? QStringLiteral("TimerjaLCDs") : readNames.at(i));
            QCOMPARE(&Settings::entry(table[i].key), &table[i]);
        }
    }

    void freshUserDefaults()
    {
        Settings settings{m_log};
        QVERIFY(settings.read());
        QCOMPARE(settings.TempVerz(), QString());
        QCOMPARE(settings.Incoming(), QString());
        QCOMPARE(settings.jaLCDsServer(), QStringLiteral("localhost"));
        QCOMPARE(settings.jaLCDsShowVars(), 2047);
        QCOMPARE(settings.Timerjalcds(), 5000);
        QCOMPARE(settings.jaLCDsPort(), 0);
        QCOMPARE(settings.jaLCDsCutNames(), 0);
        QCOMPARE(settings.jaLCDsAutostart(), 0);
        QCOMPARE(settings.jaLCDsAutostop(), 0);
        QCOMPARE(settings.NoTrayIcon(), 0);
        QCOMPARE(settings.LCDprocServer(), QString()); // no output to LCDd until asked for
        QCOMPARE(settings.LCDprocPort(), 13666);
        QCOMPARE(settings.aMuleServer(), QString()); // the folders are read until asked otherwise
        QCOMPARE(settings.aMulePort(), 4712);
        QCOMPARE(settings.aMulePasswordHash(), QString());
        QVERIFY(!settings.usable());
        QVERIFY(!QFile::exists(storeFile())); // defaults are never written back
        QVERIFY(statusLines().isEmpty());
    }

    // Before read() an object already holds what a fresh user's store gives, without touching it.
    void newObjectHoldsTheFreshUsersValues()
    {
        writeStore("[General]\njaLCDsPort=9830\nTimerjalcds=700\n");
        Settings settings{m_log};
        QCOMPARE(settings.jaLCDsPort(), 0);
        QCOMPARE(settings.jaLCDsServer(), QStringLiteral("localhost"));
        QCOMPARE(settings.jaLCDsShowVars(), 2047);
        QCOMPARE(settings.Timerjalcds(), 5000);
        QVERIFY(settings.read());
        QCOMPARE(settings.jaLCDsPort(), 9830);
        QCOMPARE(settings.Timerjalcds(), 700);
    }

    void clamps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("timer 500") << "Timerjalcds" << 500 << 500;
        QTest::newRow("timer 10000") << "Timerjalcds" << 10000 << 10000;
        QTest::newRow("timer 499") << "Timerjalcds" << 499 << 5000;
        QTest::newRow("timer 10001") << "Timerjalcds" << 10001 << 5000;
        QTest::newRow("timer negative") << "Timerjalcds" << -600 << 5000;
        QTest::newRow("mask 1 stays") << "jaLCDsShowVars" << 1 << 1;
        QTest::newRow("mask 0 default") << "jaLCDsShowVars" << 0 << 2047;
        QTest::newRow("mask negative stays") << "jaLCDsShowVars" << -5 << -5;
        QTest::newRow("port stays outside its range") << "jaLCDsPort" << 80 << 80;
        QTest::newRow("autostop any non-zero") << "jaLCDsAutostop" << 7 << 7;
        QTest::newRow("LCDproc port 1") << "LCDprocPort" << 1 << 1;
        QTest::newRow("LCDproc port 65535") << "LCDprocPort" << 65535 << 65535;
        QTest::newRow("LCDproc port 0 default") << "LCDprocPort" << 0 << 13666;
        QTest::newRow("LCDproc port 65536 default") << "LCDprocPort" << 65536 << 13666;
        QTest::newRow("LCDproc port negative default") << "LCDprocPort" << -1 << 13666;
        QTest::newRow("aMule port 1") << "aMulePort" << 1 << 1;
        QTest::newRow("aMule port 0 default") << "aMulePort" << 0 << 4712;
        QTest::newRow("aMule port 65536 default") << "aMulePort" << 65536 << 4712;
    }
    void clamps()
    {
        QFETCH(QString, name);
        QFETCH(int, stored);
        QFETCH(int, expected);
        basMain::WriteSettingLong(m_log, name, stored);
        Settings settings{m_log};
        settings.read();
        Key key = Key::TempVerz;
        for (const auto &e : Settings::Table())
            if (name == QLatin1String(e.readName))
                key = e.key;
        QCOMPARE(settings.number(key), expected);
    }

    void textsAtStart_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("incoming");
        QTest::newRow("empty server becomes localhost")
            << QByteArray("[General]\njaLCDsServer=\n") << "localhost"
            << ""
            << "";
        QTest::newRow("server kept") << QByteArray("[General]\njaLCDsServer=lcd\n") << "lcd"
                                     << ""
                                     << "";
        // The program works with directories that end in the separator; the store keeps what was written.
        QTest::newRow("directories get their separator")
            << QByteArray("[General]\nTempVerz=/t\nIncoming=/in/\n") << "localhost"
            << "/t/"
            << "/in/";
        QTest::newRow("names match without case")
            << QByteArray("[General]\ntempverz=/a\nJALCDSSERVER=x\n") << "x"
            << "/a/"
            << "";
        // A hand-edited file may name a key twice; the last line counts, also in another case.
        QTest::newRow("same key twice: the last one counts")
            << QByteArray(
                   "[General]\njaLCDsServer=erst\nTempVerz=/erst\njaLCDsServer=zweit\ntempverz=/zweit\n")
            << "zweit"
            << "/zweit/"
            << "";
    }
    void textsAtStart()
    {
        QFETCH(QByteArray, store);
        writeStore(store);
        Settings settings{m_log};
        QVERIFY(settings.read());
        QTEST(settings.jaLCDsServer(), "server");
        QTEST(settings.TempVerz(), "temp");
        QTEST(settings.Incoming(), "incoming");
        QCOMPARE(QFile(storeFile()).size(), qint64(store.size())); // nothing written back
    }

    void usableSettings_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("amule");
        QTest::addColumn<bool>("usable");
        QTest::newRow("9825") << 9825 << "dir"
                              << "" << true;
        QTest::newRow("9834") << 9834 << "dir"
                              << "" << true;
        QTest::newRow("9824") << 9824 << "dir"
                              << "" << false;
        QTest::newRow("9835") << 9835 << "dir"
                              << "" << false;
        QTest::newRow("port missing") << 0 << "dir"
                                      << "" << false;
        QTest::newRow("temp empty") << 9825 << ""
                                    << "" << false;
        QTest::newRow("temp missing") << 9825 << "missing"
                                      << "" << false;
        QTest::newRow("temp is a file") << 9825 << "file"
                                        << "" << false;
        QTest::newRow("temp without separator") << 9825 << "dir-no-separator"
                                                << "" << true;
        QTest::newRow("aMule read over EC, no temp") << 9825 << ""
                                                     << "nas" << true;
        QTest::newRow("aMule read over EC, port missing") << 0 << ""
                                                          << "nas" << false;
        QTest::newRow("aMule server blank") << 9825 << ""
                                            << "  " << false;
    }
    void usableSettings()
    {
        QFETCH(int, port);
        QFETCH(QString, temp);
        QFETCH(QString, amule);
        QFETCH(bool, usable);
        QTemporaryDir dir;
        if (!amule.isEmpty())
            basMain::WriteSettingString(m_log, QStringLiteral("aMuleServer"), amule);
        QFile f(dir.path() + QStringLiteral("/file"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        basMain::WriteSettingLong(m_log, QStringLiteral("jaLCDsPort"), port);
        basMain::WriteSettingString(m_log, QStringLiteral("TempVerz"),
                                    temp == QLatin1String("dir")                ? dir.path() + u'/'
                                    : temp == QLatin1String("dir-no-separator") ? dir.path()
                                    : temp.isEmpty()                            ? QString()
                                                                                : dir.path() + u'/' + temp);
        Settings settings{m_log};
        settings.read();
        QCOMPARE(settings.usable(), usable);
    }

    // Each setter holds the value, writes it under the key's write name at once and announces it.
    void settersWriteThrough_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QVariant>("held");      // what the object holds afterwards
        QTest::addColumn<QVariant>("nextStart"); // what the next start reads
        auto row = [](const char *name, Key k, const QVariant &v, const char *stored, const QVariant &held,
                      const QVariant &next) {
            QTest::newRow(name) << int(k) << v << QString::fromLatin1(stored) << held << next;
        };
        row("TempVerz", Key::TempVerz, "/neu", "TempVerz", "/neu/", "/neu/");
        row("Incoming", Key::Incoming, "/ein/", "Incoming", "/ein/", "/ein/");
        row("empty directory", Key::Incoming, "", "Incoming", "", "");
        row("jaLCDsPort", Key::jaLCDsPort, 9833, "jaLCDsPort", 9833, 9833);
        row("jaLCDsServer", Key::jaLCDsServer, "lcdhost", "jaLCDsServer", "lcdhost", "lcdhost");
        row("empty server: held for the run, localhost next time", Key::jaLCDsServer, "", "jaLCDsServer", "",
            "localhost");
        row("jaLCDsCutNames", Key::jaLCDsCutNames, 1, "jaLCDsCutNames", 1, 1);
        row("jaLCDsShowVars", Key::jaLCDsShowVars, 1, "jaLCDsShowVars", 1, 1);
        row("jaLCDsAutostart", Key::jaLCDsAutostart, 1, "jaLCDsAutostart", 1, 1);
        row("jaLCDsAutostop", Key::jaLCDsAutostop, 1, "jaLCDsAutostop", 1, 1);
        row("interval under its other spelling", Key::Timerjalcds, 2600, "TimerjaLCDs", 2600, 2600);
        row("interval out of range: held for the run only", Key::Timerjalcds, 20000, "TimerjaLCDs", 20000,
            5000);
        row("NoTrayIcon", Key::NoTrayIcon, 1, "NoTrayIcon", 1, 1);
        row("LCDprocServer", Key::LCDprocServer, "lcd.local", "LCDprocServer", "lcd.local", "lcd.local");
        row("LCDprocServer emptied: off", Key::LCDprocServer, "", "LCDprocServer", "", "");
        row("LCDprocPort", Key::LCDprocPort, 13667, "LCDprocPort", 13667, 13667);
        row("LCDprocPort out of range: held for the run only", Key::LCDprocPort, 70000, "LCDprocPort", 70000,
            13666);
        row("aMuleServer", Key::aMuleServer, "nas.local", "aMuleServer", "nas.local", "nas.local");
        row("aMulePort", Key::aMulePort, 4713, "aMulePort", 4713, 4713);
        row("aMulePasswordHash", Key::aMulePasswordHash, "5ebe2294ecd0e0f08eab7690d2a6ee69",
            "aMulePasswordHash", "5ebe2294ecd0e0f08eab7690d2a6ee69", "5ebe2294ecd0e0f08eab7690d2a6ee69");
    }
    void settersWriteThrough()
    {
        QFETCH(int, key);
        QFETCH(QVariant, value);
        QFETCH(QString, storedName);
        QFETCH(QVariant, held);
        QFETCH(QVariant, nextStart);
        Settings settings{m_log};
        const Key k = Key(key);
        QSignalSpy changed(&settings, &Settings::changed);
        QString seenInSignal;
        connect(&settings, &Settings::changed, this, [&](Key) {
            // Listeners find the value stored already.
            seenInSignal = raw(storedName).toString();
        });
        const bool number = Settings::entry(k).type == Settings::Type::Number;
        if (number)
            settings.setNumber(k, value.toInt());
        else
            settings.setText(k, value.toString());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<Key>(), k);
        QCOMPARE(rawNames(), QStringList{storedName});
        QCOMPARE(raw(storedName).toString(), value.toString());
        QCOMPARE(seenInSignal, value.toString());

        Settings next{m_log};
        QVERIFY(next.read());
        if (number) {
            QCOMPARE(settings.number(k), held.toInt());
            QCOMPARE(next.number(k), nextStart.toInt());
        } else {
            QCOMPARE(settings.text(k), held.toString());
            QCOMPARE(next.text(k), nextStart.toString());
        }
    }

    // A value that stays the same is still a change: written (also where the store had nothing)
    // and announced, as when the options window fills its controls.
    void sameValueIsWrittenAndAnnouncedAgain()
    {
        Settings settings{m_log};
        QSignalSpy changed(&settings, &Settings::changed);
        settings.setjaLCDsServer(settings.jaLCDsServer());
        QCOMPARE(raw(QStringLiteral("jaLCDsServer")).toString(), QStringLiteral("localhost"));
        settings.setjaLCDsServer(QStringLiteral("localhost"));
        QCOMPARE(changed.size(), 2);
    }

    // Typed accessors and the table agree.
    void typedAccessors()
    {
        Settings s{m_log};
        s.setTempVerz(QStringLiteral("/a"));
        s.setIncoming(QStringLiteral("/b"));
        s.setjaLCDsPort(9826);
        s.setjaLCDsServer(QStringLiteral("h"));
        s.setjaLCDsCutNames(1);
        s.setjaLCDsShowVars(5);
        s.setjaLCDsAutostart(1);
        s.setjaLCDsAutostop(2);
        s.setTimerjalcds(900);
        s.setNoTrayIcon(1);
        s.setLCDprocServer(QStringLiteral("lcd"));
        s.setLCDprocPort(13000);
        s.setaMuleServer(QStringLiteral("nas"));
        s.setaMulePort(4713);
        s.setaMulePasswordHash(QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69"));
        QCOMPARE(s.TempVerz(), s.text(Key::TempVerz));
        QCOMPARE(s.TempVerz(), QStringLiteral("/a/"));
        QCOMPARE(s.Incoming(), QStringLiteral("/b/"));
        QCOMPARE(s.jaLCDsPort(), 9826);
        QCOMPARE(s.jaLCDsServer(), QStringLiteral("h"));
        QCOMPARE(s.jaLCDsCutNames(), 1);
        QCOMPARE(s.jaLCDsShowVars(), 5);
        QCOMPARE(s.jaLCDsAutostart(), 1);
        QCOMPARE(s.jaLCDsAutostop(), 2);
        QCOMPARE(s.Timerjalcds(), 900);
        QCOMPARE(s.NoTrayIcon(), 1);
        QCOMPARE(s.LCDprocServer(), QStringLiteral("lcd"));
        QCOMPARE(s.LCDprocPort(), 13000);
        QCOMPARE(s.aMuleServer(), QStringLiteral("nas"));
        QCOMPARE(s.aMulePort(), 4713);
        QCOMPARE(s.aMulePasswordHash(), QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69"));
        QCOMPARE(rawNames().size(), Settings::KeyCount);
    }

    // Reading at start announces nothing; it replaces what was held.
    void readAnnouncesNothing()
    {
        Settings settings{m_log};
        settings.setjaLCDsServer(QStringLiteral("vorher"));
        writeStore("[General]\njaLCDsPort=9827\n");
        QSignalSpy changed(&settings, &Settings::changed);
        QVERIFY(settings.read());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(settings.jaLCDsPort(), 9827);
        QCOMPARE(settings.jaLCDsServer(), QStringLiteral("localhost"));
    }

    // Two objects share the store but not their values: each holds what it read or was given.
    void objectsAreIndependent()
    {
        Settings a{m_log};
        Settings b{m_log};
        a.setjaLCDsPort(9828);
        QCOMPARE(b.jaLCDsPort(), 0);
        QVERIFY(b.read());
        QCOMPARE(b.jaLCDsPort(), 9828);
    }

    // A damaged store is never rewritten: the setter's value holds for the run, the refusal is
    // reported once as a box and every time as a status line.
    void damagedStoreKeepsItsBytes()
    {
        const QByteArray junk("\x00\xff[General\n=\n\x01\x02garbage", 22);
        writeStore(junk);
        Settings settings{m_log};
        QVERIFY(!settings.read());
        QVERIFY(statusLines().last().contains(QStringLiteral("es gelten die Voreinstellungen")));
        QCOMPARE(settings.Timerjalcds(), 5000);
        QSignalSpy changed(&settings, &Settings::changed);
        settings.setTimerjalcds(3000);
        settings.setjaLCDsPort(9830);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(settings.Timerjalcds(), 3000);
        QCOMPARE(settings.jaLCDsPort(), 9830);
        QCOMPARE(statusLines().filter(QStringLiteral("überschrieben")).size(), 2); // one per refused write
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), junk);
        QCOMPARE(m_boxes.size(), 1);
        m_boxes.clear();
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
