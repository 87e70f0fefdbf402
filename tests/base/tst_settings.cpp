// SPDX-License-Identifier: GPL-3.0-or-later
// The settings: the keys with their stored names, read order, fallbacks and ranges; the typed
// values; changes that write through at once and announce themselves; a store file changed on
// disk while the settings are in use.
#include "ActivityLog.h"
#include "Settings.h"
#include "IniText.h"
#include "TestState.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Compares exactly, case included, and returns null for an unknown name. The tests dereference the
// result at once, so a data row must spell the name as the key table does.
SettingKey *keyNamed(Settings &settings, const QString &name)
{
    for (SettingKey *key : settings.keys())
        if (key->name() == name)
            return key;
    return nullptr;
}

// Sets a key of either type from a QVariant.
void setValue(SettingKey &key, const QVariant &value)
{
    // The pointer cast yields null for a text key and so picks the branch. The reference cast
    // below throws std::bad_cast if a key of some third type is ever added, which makes the test
    // fail loudly.
    if (auto *number = dynamic_cast<Setting<qint32> *>(&key))
        number->set(value.toInt());
    else
        dynamic_cast<Setting<QString> &>(key).set(value.toString());
}

} // namespace

// Runs Settings against a real store file. A test usually writes the file's bytes, builds a
// Settings object, reads or sets values, and then compares three things: what the object holds,
// what the file contains and which signals came. init() removes the store and empties log and
// boxes, so each row starts as a fresh user. A Settings object holds defaults until read() is
// called, and a second object plays the next start of the program.
class TestSettings : public QObject {
    Q_OBJECT
    ActivityLog m_log;
    // Boxes raised during a test. cleanup() demands an empty list, so a test that expects a box
    // must check the list and clear it itself.
    QStringList m_boxes;

    static QString storeFile() { return TestState::storeFile(); }
    // The raw stored entries, names as spelt in the file.
    static QVariant raw(const QString &name)
    {
        return QSettings(storeFile(), QSettings::IniFormat).value(name);
    }
    // Lists the names with the spelling of the file, which lets a test tell "TimerjaLCDs" from
    // "Timerjalcds"; a lookup by name might not show the difference.
    static QStringList rawNames() { return QSettings(storeFile(), QSettings::IniFormat).allKeys(); }
    // Replaces the whole file with the given bytes, creating its folder first because init() may
    // have left none. The file is closed when f goes out of scope, so a Settings object used
    // afterwards finds it complete. A failed QVERIFY ends this helper but not the test that called
    // it.
    static void writeStore(const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(storeFile()).path());
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QStringList statusLines() const { return m_log.lines(ActivityLog::List::Status); }
    // Returns a marker for a file that cannot be opened, so that a missing store is not mistaken
    // for an empty one.
    static QByteArray storeBytes()
    {
        QFile f(storeFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Each announcement into seen as "name=value", the value as held when it is told.
    static void record(Settings &settings, QStringList &seen)
    {
        // The value is read from the key while the signal is being delivered, which shows that the
        // object already holds it by then. Both connections refer to seen, so the list has to
        // exist for as long as signals may arrive.
        QObject::connect(&settings, &Settings::changed, &settings, [&seen](const SettingKey &key) {
            seen << key.name() + u'=' + key.value().toString();
        });
        QObject::connect(&settings, &Settings::reloaded, &settings,
                         [&seen] { seen << QStringLiteral("reloaded"); });
    }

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
        // The order matters as much as the names: later tests expect announcements after a reload
        // in this sequence.
        const QStringList readNames{"TempVerz",       "Incoming",       "jaLCDsPort",       "jaLCDsServer",
                                    "jaLCDsCutNames", "jaLCDsShowVars", "jaLCDsAutostart",  "jaLCDsAutostop",
                                    "Timerjalcds",    "NoTrayIcon",     "LCDprocServer",    "LCDprocPort",
                                    "aMuleServer",    "aMulePort",      "aMulePasswordHash"};
        Settings settings{m_log};
        const auto &keys = settings.keys();
        QCOMPARE(int(keys.size()), int(readNames.size()));
        for (int i = 0; i < int(keys.size()); ++i) {
            QCOMPARE(keys[i]->name(), readNames.at(i));
            const QString written = keys[i]->writtenName();
            // One key is read under one spelling and written under another. The remaining keys use
            // the same name both ways.
            QCOMPARE(written,
                     *keys[i] == settings.Timerjalcds ? QStringLiteral("TimerjaLCDs") : readNames.at(i));
        }
        // Compares addresses: the table points at the object's own members, so a change made
        // through the table is seen through the member, and the reverse.
        QCOMPARE(settings.keys().front(), &settings.TempVerz);
        QCOMPARE(settings.keys().back(), &settings.aMulePasswordHash);
    }

    void freshUserDefaults()
    {
        Settings settings{m_log};
        // A missing store is not an error: read() returns true, the defaults hold and no status
        // line is written.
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
        // The defaults alone are not enough to run: port 0 lies outside the accepted range and no
        // temp folder is named.
        QVERIFY(!settings.usable());
        QVERIFY(!QFile::exists(storeFile())); // defaults are never written back
        QVERIFY(statusLines().isEmpty());
    }

    // Before read() an object already holds what a fresh user's store gives, without touching it.
    void newObjectHoldsTheFreshUsersValues()
    {
        // The file is written before the object is built, with values that differ from the
        // defaults. The constructor must ignore them, and the same object must show them after
        // read().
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
        // One below the lower end 500. The result is the default 5000 and not the nearest limit,
        // and the same holds for 10001 above the upper end.
        QTest::newRow("timer 499") << "Timerjalcds" << 499 << 5000;
        QTest::newRow("timer 10001") << "Timerjalcds" << 10001 << 5000;
        QTest::newRow("timer negative") << "Timerjalcds" << -600 << 5000;
        QTest::newRow("mask 1 stays") << "jaLCDsShowVars" << 1 << 1;
        // Zero is the one replaced value here; -5 in the next row stays, so this is no range
        // check.
        QTest::newRow("mask 0 default") << "jaLCDsShowVars" << 0 << 2047;
        QTest::newRow("mask negative stays") << "jaLCDsShowVars" << -5 << -5;
        // Reading does not judge this port. Whether it can be used is left to usable(), which
        // accepts 9825 to 9834.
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
        // The row becomes a one-line section, for example "Timerjalcds=499" below "[General]", so
        // reading goes through the same text path as a real file.
        writeStore("[General]\n" + name.toLatin1() + '=' + QByteArray::number(stored) + '\n');
        Settings settings{m_log};
        settings.read();
        QCOMPARE(keyNamed(settings, name)->value().toInt(), expected);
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
    // Reading may change what is held but not the file. For "/t" the object holds "/t/"; had that
    // been written back, the file would be one byte longer and the size check would fail.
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
        // The four number rows mark both ends of the range: 9825 and 9834 are accepted, 9824 and
        // 9835 just outside are refused.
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
        // Passes because reading adds the missing separator, so usable() sees the same folder as
        // in the first row.
        QTest::newRow("temp without separator") << 9825 << "dir-no-separator"
                                                << "" << true;
        // With an aMule server named, an empty temp folder is no obstacle. The port is still
        // required, as the next row shows, and a server name of nothing but blanks counts as none.
        QTest::newRow("aMule read over EC, no temp") << 9825 << ""
                                                     << "nas" << true;
        QTest::newRow("aMule read over EC, port missing") << 0 << ""
                                                          << "nas" << false;
        QTest::newRow("aMule server blank") << 9825 << ""
                                            << "  " << false;
    }
    // The row's word for the temp folder is turned into a real path, since the temporary folder's
    // name is not known when the table is built. "file" exists as a plain file, and "missing" is
    // never created.
    void usableSettings()
    {
        QFETCH(int, port);
        QFETCH(QString, temp);
        QFETCH(QString, amule);
        QFETCH(bool, usable);
        QTemporaryDir dir;
        QFile f(dir.path() + QStringLiteral("/file"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The first three words are special cases; any other text becomes a name inside the
        // temporary folder, which covers "missing" and "file".
        const QString tempVerz = temp == QLatin1String("dir")                ? dir.path() + u'/'
                                 : temp == QLatin1String("dir-no-separator") ? dir.path()
                                 : temp.isEmpty()                            ? QString()
                                                                             : dir.path() + u'/' + temp;
        // The server name goes through WrittenForm() because two bare blanks after '=' would count
        // as padding in the file and not as the value, and the blank row would then test an empty
        // name.
        writeStore("[General]\njaLCDsPort=" + QByteArray::number(port) + "\nTempVerz=" + tempVerz.toUtf8() +
                   "\naMuleServer=" + IniText::WrittenForm(amule) + '\n');
        Settings settings{m_log};
        settings.read();
        QCOMPARE(settings.usable(), usable);
    }

    // Each setter holds the value, writes it under the key's write name at once and announces it.
    void settersWriteThrough_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QVariant>("held");      // what the object holds afterwards
        QTest::addColumn<QVariant>("nextStart"); // what the next start reads
        // The parameters convert plain literals and numbers to QVariant, which the columns need: a
        // value streamed into a row must have exactly the type of its column.
        auto row = [](const char *name, const char *k, const QVariant &v, const char *stored,
                      const QVariant &held, const QVariant &next) {
            QTest::newRow(name) << QString::fromLatin1(k) << v << QString::fromLatin1(stored) << held << next;
        };
        // The file keeps "/neu" as given, while the object and the next start both work with
        // "/neu/".
        row("TempVerz", "TempVerz", "/neu", "TempVerz", "/neu/", "/neu/");
        row("Incoming", "Incoming", "/ein/", "Incoming", "/ein/", "/ein/");
        row("empty directory", "Incoming", "", "Incoming", "", "");
        row("jaLCDsPort", "jaLCDsPort", 9833, "jaLCDsPort", 9833, 9833);
        row("jaLCDsServer", "jaLCDsServer", "lcdhost", "jaLCDsServer", "lcdhost", "lcdhost");
        // Defaults are applied on reading and not on setting, so the empty text is held now and
        // becomes "localhost" in the second object.
        row("empty server: held for the run, localhost next time", "jaLCDsServer", "", "jaLCDsServer", "",
            "localhost");
        row("jaLCDsCutNames", "jaLCDsCutNames", 1, "jaLCDsCutNames", 1, 1);
        row("jaLCDsShowVars", "jaLCDsShowVars", 1, "jaLCDsShowVars", 1, 1);
        row("jaLCDsAutostart", "jaLCDsAutostart", 1, "jaLCDsAutostart", 1, 1);
        row("jaLCDsAutostop", "jaLCDsAutostop", 1, "jaLCDsAutostop", 1, 1);
        row("interval under its other spelling", "Timerjalcds", 2600, "TimerjaLCDs", 2600, 2600);
        // set() accepts 20000 and writes it. It lies above 10000, so the next start replaces it
        // with 5000. The port row with 70000, above 65535, works the same way.
        row("interval out of range: held for the run only", "Timerjalcds", 20000, "TimerjaLCDs", 20000, 5000);
        row("NoTrayIcon", "NoTrayIcon", 1, "NoTrayIcon", 1, 1);
        row("LCDprocServer", "LCDprocServer", "lcd.local", "LCDprocServer", "lcd.local", "lcd.local");
        row("LCDprocServer emptied: off", "LCDprocServer", "", "LCDprocServer", "", "");
        row("LCDprocPort", "LCDprocPort", 13667, "LCDprocPort", 13667, 13667);
        row("LCDprocPort out of range: held for the run only", "LCDprocPort", 70000, "LCDprocPort", 70000,
            13666);
        row("aMuleServer", "aMuleServer", "nas.local", "aMuleServer", "nas.local", "nas.local");
        row("aMulePort", "aMulePort", 4713, "aMulePort", 4713, 4713);
        row("aMulePasswordHash", "aMulePasswordHash", "5eb65d433a752f20d1da4eb86c784c8a", "aMulePasswordHash",
            "5eb65d433a752f20d1da4eb86c784c8a", "5eb65d433a752f20d1da4eb86c784c8a");
    }
    // Sets one value in an untouched store, then looks at the signal, at the file and at a second
    // object that reads the file as the next start would.
    void settersWriteThrough()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, storedName);
        QFETCH(QVariant, held);
        QFETCH(QVariant, nextStart);
        Settings settings{m_log};
        SettingKey &k = *keyNamed(settings, key);
        QStringList changed;
        QString seenInSignal;
        // The slot runs inside set(), so reading the file here shows the order of the two steps:
        // written first, announced second.
        connect(&settings, &Settings::changed, this, [&](const SettingKey &told) {
            changed << told.name();
            // Listeners find the value stored already.
            seenInSignal = raw(storedName).toString();
        });
        setValue(k, value);
        QCOMPARE(changed, QStringList{key});
        // Exactly one entry may exist, under the name used for writing. Defaults of the other keys
        // must not slip into the file along with it.
        QCOMPARE(rawNames(), QStringList{storedName});
        // The file holds the text as it was passed in; the separator that a directory gets belongs
        // to the held value alone.
        QCOMPARE(raw(storedName).toString(), value.toString());
        QCOMPARE(seenInSignal, value.toString());

        Settings next{m_log};
        QVERIFY(next.read());
        QCOMPARE(k.value(), held);
        QCOMPARE(keyNamed(next, key)->value(), nextStart);
    }

    // A value that stays the same is still a change: written (also where the store had nothing)
    // and announced, as when the options window fills its controls.
    void sameValueIsWrittenAndAnnouncedAgain()
    {
        Settings settings{m_log};
        QStringList changed;
        record(settings, changed);
        // The object holds "localhost" as a default while the file has no such line. Setting the
        // same text must still create the line, so set() may not skip a value because it is equal.
        // The second call is announced again as well, hence two entries.
        settings.jaLCDsServer.set(settings.jaLCDsServer());
        QCOMPARE(raw(QStringLiteral("jaLCDsServer")).toString(), QStringLiteral("localhost"));
        settings.jaLCDsServer.set(QStringLiteral("localhost"));
        QCOMPARE(changed.size(), 2);
    }

    // Typed accessors and the table agree.
    void typedAccessors()
    {
        Settings s{m_log};
        s.TempVerz.set(QStringLiteral("/a"));
        s.Incoming.set(QStringLiteral("/b"));
        s.jaLCDsPort.set(9826);
        s.jaLCDsServer.set(QStringLiteral("h"));
        s.jaLCDsCutNames.set(1);
        s.jaLCDsShowVars.set(5);
        s.jaLCDsAutostart.set(1);
        s.jaLCDsAutostop.set(2);
        s.Timerjalcds.set(900);
        s.NoTrayIcon.set(1);
        s.LCDprocServer.set(QStringLiteral("lcd"));
        s.LCDprocPort.set(13000);
        s.aMuleServer.set(QStringLiteral("nas"));
        s.aMulePort.set(4713);
        s.aMulePasswordHash.set(QStringLiteral("5eb65d433a752f20d1da4eb86c784c8a"));
        QCOMPARE(s.TempVerz(), s.TempVerz.value().toString());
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
        QCOMPARE(s.aMulePasswordHash(), QStringLiteral("5eb65d433a752f20d1da4eb86c784c8a"));
        // Each key of the table was set above, so the file must have as many entries as the table.
        // A new key makes this fail until it is set and checked here too.
        QCOMPARE(rawNames().size(), qsizetype(s.keys().size()));
    }

    // Reading at start announces nothing; it replaces what was held.
    void readAnnouncesNothing()
    {
        Settings settings{m_log};
        // set() puts the value into the file, and the next line replaces the file with one that
        // lacks it. read() must then fall back to "localhost" and not keep the held text. The
        // recording starts afterwards, so this announcement is not counted.
        settings.jaLCDsServer.set(QStringLiteral("vorher"));
        writeStore("[General]\njaLCDsPort=9827\n");
        QStringList changed;
        record(settings, changed);
        QVERIFY(settings.read());
        QCOMPARE(changed, QStringList());
        QCOMPARE(settings.jaLCDsPort(), 9827);
        QCOMPARE(settings.jaLCDsServer(), QStringLiteral("localhost"));
    }

    // Two objects share the store but not their values: each holds what it read or was given.
    void objectsAreIndependent()
    {
        // Both objects exist before the change. The value reaches b by its own read() and not
        // through a, although the file has it at once.
        Settings a{m_log};
        Settings b{m_log};
        a.jaLCDsPort.set(9828);
        QCOMPARE(b.jaLCDsPort(), 0);
        QVERIFY(b.read());
        QCOMPARE(b.jaLCDsPort(), 9828);
    }

    // A damaged store is never rewritten: the setter's value holds for the run, the refusal is
    // reported once as a box and every time as a status line.
    void damagedStoreKeepsItsBytes()
    {
        // The length is given because the data starts with a NUL byte; without it the array would
        // end there and the file would be empty instead of damaged. It is 22 bytes counted with
        // the control characters.
        const QByteArray junk("\x00\xff[General\n=\n\x01\x02garbage", 22);
        writeStore(junk);
        Settings settings{m_log};
        QVERIFY(!settings.read());
        QVERIFY(statusLines().last().contains(QStringLiteral("es gelten die Voreinstellungen")));
        QCOMPARE(settings.Timerjalcds(), 5000);
        QStringList changed;
        record(settings, changed);
        // Two writes are attempted because one could not show the difference: both are refused and
        // leave a status line each, but there is one box in total. Both values are held and
        // announced all the same.
        settings.Timerjalcds.set(3000);
        settings.jaLCDsPort.set(9830);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(settings.Timerjalcds(), 3000);
        QCOMPARE(settings.jaLCDsPort(), 9830);
        QCOMPARE(statusLines().filter(QStringLiteral("überschrieben")).size(), 2); // one per refused write
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), junk);
        QCOMPARE(m_boxes.size(), 1);
        // The box was expected; left in the list, it would make cleanup() fail.
        m_boxes.clear();
    }
    // A store file changed while the settings are in use is read again: the settings whose lines
    // changed take their new values and are announced, then reloaded(); the others keep what they
    // hold, also a value set for the run only.
    void handEditIsTaken()
    {
        writeStore("[General]\nTempVerz=/alt/\njaLCDsPort=9825\nTimerjalcds=700\njaLCDsServer=lcd\n");
        Settings settings{m_log};
        QVERIFY(settings.read());
        settings.Timerjalcds.set(20000); // held for the run, the next start reads 5000
        QStringList changed;
        record(settings, changed);
        QCOMPARE(settings.Timerjalcds(), 20000);
        const QByteArray written = storeBytes();
        // The existing line keeps the spelling the file had. The other spelling is used when the
        // line has to be added, as settersWriteThrough shows.
        QVERIFY(written.contains("Timerjalcds=20000\n"));

        QByteArray edited = written;
        // Adds a comment, puts blanks around '=' and leaves out the closing separator, as a hand
        // might. The value is still announced as "/neu/".
        edited.replace("TempVerz=/alt/", "; neu von Hand\nTempVerz = /neu");
        // The line's bytes change but its value does not, so the port must be missing from the
        // announcements below.
        edited.replace("jaLCDsPort=9825", "jaLCDsPort = \"9825\" ; gleicher Wert");
        edited.replace("jaLCDsServer=lcd", "jaLCDsServer=anderer");
        writeStore(edited);
        // The file's notice arrives through the event loop, so the comparison is repeated while
        // events are processed. The order is that of the key table, with reloaded() once at the
        // end, when all values are in place.
        QTRY_COMPARE(changed, (QStringList{"TempVerz=/neu/", "jaLCDsServer=anderer", "reloaded"}));
        QCOMPARE(settings.TempVerz(), QStringLiteral("/neu/"));
        QCOMPARE(settings.jaLCDsPort(), 9825);
        // The file says 20000, which a fresh read would turn into 5000. This line was not edited,
        // so the value set for the run survives the reload.
        QCOMPARE(settings.Timerjalcds(), 20000);
        QCOMPARE(storeBytes(), edited); // reading writes nothing
        QVERIFY(statusLines().isEmpty());
    }

    // A change made to the settings takes what was written on disk first, and keeps it.
    void changeKeepsHandEdit()
    {
        writeStore("[General]\nTempVerz=/alt/\n");
        Settings settings{m_log};
        QVERIFY(settings.read());
        QStringList changed;
        record(settings, changed);
        // No event is processed between this write and the next set(), so the object cannot have
        // heard of it; set() has to look at the file itself.
        writeStore("[General]\nTempVerz=/von Hand/\n; Notiz\n");
        settings.jaLCDsPort.set(9831); // before the file's change was seen
        // The file's change is taken and closed with reloaded() before the new port is announced.
        // Written the other way round, the old text would overwrite "/von Hand/".
        QCOMPARE(changed, (QStringList{"TempVerz=/von Hand/", "reloaded", "jaLCDsPort=9831"}));
        QCOMPARE(storeBytes(), QByteArray("[General]\nTempVerz=/von Hand/\njaLCDsPort=9831\n; Notiz\n"));
    }

    // reload() as a signal handler calls it: at once, without waiting for the file's own notice.
    // A file that is damaged or gone changes nothing; once it is sound again it is taken.
    void reloadKeepsValuesOfADamagedOrMissingFile()
    {
        writeStore("[General]\nTempVerz=/a/\njaLCDsPort=9826\n");
        Settings settings{m_log};
        QVERIFY(settings.read());
        QStringList changed;
        record(settings, changed);
        // Success does not mean that something changed: an unchanged file returns true and gives
        // no signal, not even reloaded().
        QVERIFY(settings.reload());
        QCOMPARE(changed, QStringList());

        const QByteArray junk("\x00\xff[General\n", 11);
        writeStore(junk);
        // Here a damaged file keeps the values already in use, unlike read() at the start, which
        // falls back to the defaults.
        QVERIFY(!settings.reload());
        QCOMPARE(settings.TempVerz(), QStringLiteral("/a/"));
        QCOMPARE(settings.jaLCDsPort(), 9826);
        QVERIFY(statusLines().last().contains(QStringLiteral("die bisherigen Einstellungen gelten weiter")));
        settings.jaLCDsPort.set(9827); // refused: the damaged file stays as it is
        QCOMPARE(storeBytes(), junk);
        QCOMPARE(m_boxes.size(), 1);
        m_boxes.clear();

        QVERIFY(QFile::remove(storeFile()));
        // A missing file counts as success but brings no defaults back: "/a/" stays. The one
        // announcement in the list is from the refused set() above, which still holds 9827 for the
        // run.
        QVERIFY(settings.reload());
        QCOMPARE(settings.TempVerz(), QStringLiteral("/a/"));
        QCOMPARE(changed, QStringList{"jaLCDsPort=9827"});

        writeStore("[General]\nTempVerz=/a/\njaLCDsPort=9828\n");
        QVERIFY(settings.reload());
        // The port is compared with the 9827 in use and so is announced as 9828. TempVerz is "/a/"
        // as before and stays silent, and reloaded() follows because something changed.
        QCOMPARE(changed, (QStringList{"jaLCDsPort=9827", "jaLCDsPort=9828", "reloaded"}));
    }
};

// Runs without a display, but still with a QCoreApplication, whose event loop handEditIsTaken
// needs for the notice of the changed file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
