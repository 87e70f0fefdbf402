// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store: value names without case, values written by hand and by the program, a
// damaged store, the files it reads and writes.
#include "ActivityLog.h"
#include "basError.h"
#include "basMain.h"
#include "IniText.h"
#include "basRegistry.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// A clock that says the same time of day whenever it is asked.
class StandingClock : public Clock {
public:
    // The date is fixed to 5 March 2004 and the caller chooses only the time of day, so text
    // stamped from this clock does not depend on when the test runs.
    explicit StandingClock(const QTime &time) : m_time(QDate(2004, 3, 5), time) {}
    QDateTime now() const override { return m_time; }

private:
    QDateTime m_time;
};

// Tests the store from both ends: files are written as raw bytes and read through basMain,
// Settings and basRegistry, or written through those and checked with a plain QSettings. QtTest
// calls init() before every test function and again before every data row, so each case starts
// without a store file, with a cleared log and with no recorded boxes. The tests share m_log,
// m_config and m_boxes; whatever init() does not reset must be put back by the test that changed
// it.
class TestStore : public QObject {
    Q_OBJECT
    StandingClock m_clock{QTime(12, 34, 56)};
    // Built from m_clock, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    ActivityLog m_log{m_clock};
    // Stands in for the user's configuration folder and is deleted with its contents when the test
    // object goes.
    QTemporaryDir m_config;
    QStringList m_boxes;

    QString storeFile() const { return m_config.path() + QStringLiteral("/Halkeno/Vellamor.conf"); }
    // Puts the bytes in place without QSettings, so a test can store text that QSettings itself
    // would never write. The file is closed on return, so the content is on disk before the code
    // under test opens it. A failing QVERIFY leaves only this helper, not the calling test, which
    // then runs on.
    void writeStore(const QByteArray &content)
    {
        // QFile creates a file but not its folder, and on a fresh m_config the folder is not there
        // yet.
        QDir().mkpath(m_config.path() + QStringLiteral("/Halkeno"));
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // A directory as the program holds it: with its separator when not empty.
    static QString asDirectory(const QString &dir)
    {
        // "" stays "", "/x/" stays as it is and "/data/x" becomes "/data/x/". An empty value must
        // not turn into "/", which would name the root folder.
        return dir.isEmpty() || dir.endsWith(u'/') ? dir : dir + u'/';
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Has to happen before the first access to the store, or the tests would read and change
        // the real configuration of whoever runs them.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // In test mode QStandardPaths uses a folder of its own and ignores XDG_CONFIG_HOME, so the
        // mode has to be off for the temporary folder to be used.
        QStandardPaths::setTestModeEnabled(false);
        // Answers each box with Ok and keeps it as "title|prompt", so the tests can count boxes
        // and nothing waits for a user.
        m_log.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + QStringLiteral("|") + prompt;
            return basError::BoxButton::Ok;
        });
    }
    void init()
    {
        // QFile::remove does not delete a directory, so a test that puts one in place of the store
        // has to remove it itself.
        QFile::remove(storeFile());
        QFile::remove(m_config.path() + QStringLiteral("/jaLCDs.conf"));
        // damagedStoreIsNeverRewritten expects a first box from m_log although
        // refusalIsBoxedOncePerLog has already drawn one from it, so a refusal seen in one test
        // must not count as seen in the next.
        m_log.clear();
        m_log.setClock(m_clock);
        m_boxes.clear();
    }

    // A refusal is boxed once per log: another log's run has not seen it yet.
    void refusalIsBoxedOncePerLog()
    {
        StandingClock early(QTime(1, 2, 3));
        ActivityLog other(early);
        // Both logs record into the same m_boxes, so the sizes below are totals over the two.
        other.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + QStringLiteral("|") + prompt;
            return basError::BoxButton::Ok;
        });
        // The length is given because the first byte is zero; without it the literal would count
        // as an empty string. The 11 bytes are the two odd ones, the eight of "[General" and the
        // line feed.
        writeStore(QByteArray("\x00\xff[General\n", 11));
        basMain::WriteSettingLong(other, QStringLiteral("jaLCDsPort"), 9826);
        basMain::WriteSettingLong(other, QStringLiteral("jaLCDsPort"), 9826);
        // Both refused writes leave a status line, but only the first raises a box.
        QCOMPARE(other.lines(ActivityLog::List::Status).filter(QStringLiteral("überschrieben")).size(), 2);
        QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
        QCOMPARE(m_boxes.size(), 1);
        // The same refusal in the second log raises the total from 1 to 2, which shows that the
        // memory of it belongs to the log and not to the process.
        basMain::WriteSettingLong(m_log, QStringLiteral("jaLCDsPort"), 9826);
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_log.lines(ActivityLog::List::Status).filter(QStringLiteral("überschrieben")).size(), 1);
    }

    void valueNamesIgnoreCase()
    {
        basMain::WriteSettingLong(m_log, QStringLiteral("TimerjaLCDs"), 2000);
        basMain::WriteSettingLong(m_log, QStringLiteral("timerjalcds"), 3000);
        // Read with a third spelling, so neither of the written ones is matched by exact text.
        QCOMPARE(basMain::ReadSettingLong(m_log, QStringLiteral("Timerjalcds")), 3000);
        QSettings raw(storeFile(), QSettings::IniFormat);
        QCOMPARE(raw.childKeys(), QStringList{QStringLiteral("TimerjaLCDs")}); // one entry, first spelling
    }

    void typesAndStrings()
    {
        basMain::WriteSettingString(m_log, QStringLiteral("TempVerz"), QString());
        // QString compares null and empty as equal, so this checks only that the value is empty,
        // not which of the two comes back.
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("TempVerz")), QString());
        basMain::WriteSettingString(m_log, QStringLiteral("Incoming"), QStringLiteral("/home/me/a,b/Größe/"));
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("Incoming")),
                 QStringLiteral("/home/me/a,b/Größe/"));
        writeStore("[General]\njaLCDsPort=abc\nTempVerz=/home/me/.aMule/Temp/\nIncoming=/x,y/\n");
        // Text that is no number reads as 0; the caller gets no separate sign of the failure.
        QCOMPARE(basMain::ReadSettingLong(m_log, QStringLiteral("jaLCDsPort")), 0);
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("tempverz")),
                 QStringLiteral("/home/me/.aMule/Temp/"));
        // QSettings takes an unquoted comma as a list separator and would give "/x" and "y/"; the
        // reader has to return the whole text.
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("Incoming")), QStringLiteral("/x,y/"));
    }

    // A value written by hand reads as it stands after the "=" (without the blanks around it).
    void handWrittenValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank after a comma")
            << QByteArray("TempVerz=/home/a/My Downloads, alt/") << "/home/a/My Downloads, alt/";
        // QSettings takes an unquoted semicolon as the start of a comment, which would cut this
        // value to "/data/Temp".
        QTest::newRow("semicolon") << QByteArray("TempVerz=/data/Temp;1/") << "/data/Temp;1/";
        QTest::newRow("blanks around") << QByteArray("TempVerz =  /data/x/ \t") << "/data/x/";
        QTest::newRow("equals sign") << QByteArray("TempVerz=/data/a=b/") << "/data/a=b/";
        QTest::newRow("quotes inside") << QByteArray("TempVerz=/data/\"alt\"/") << "/data/\"alt\"/";
        // The quotes do not enclose the whole value, so they are ordinary characters and stay, as
        // does the text after them.
        QTest::newRow("quoted with a comment after")
            << QByteArray("TempVerz=\"/x/\" ; alt") << "\"/x/\" ; alt";
        QTest::newRow("two commas") << QByteArray("TempVerz=/a,b,c/") << "/a,b,c/";
        // In the file this is /data/\\srv\x/. The doubled backslash stays double and \x does not
        // begin an escape.
        QTest::newRow("backslashes") << QByteArray("TempVerz=/data/\\\\srv\\x/") << "/data/\\\\srv\\x/";
        // The test adds the line feed after the carriage return, which completes the CRLF; the
        // return must not end up in the value.
        QTest::newRow("CRLF line end") << QByteArray("TempVerz=/data/Temp;1/\r") << "/data/Temp;1/";
        QTest::newRow("name in other case") << QByteArray("tempverz=/a, b/") << "/a, b/";
        QTest::newRow("empty") << QByteArray("TempVerz=") << "";
    }
    void handWrittenValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        // The Incoming line after the tested one shows whether reading the value has spoilt or
        // swallowed what follows.
        writeStore("[General]\n" + line + "\nIncoming=/in/\n");
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("TempVerz")), expected);
        Settings settings{m_log};
        QVERIFY(settings.read());
        // Settings adds the missing separator where basMain returns the bare text: the row ending
        // in "; alt" is expected here as "; alt/", the empty one stays empty.
        QCOMPARE(settings.TempVerz(), asDirectory(expected));
        QCOMPARE(settings.Incoming(), QStringLiteral("/in/"));
    }

    // A backslash at the end of a hand-written line is part of the value, not a continuation that
    // would swallow the next line; lines in other sections and comment lines do not count.
    void handWrittenLinesStayApart()
    {
        // The commented line and the one under [Andere] come before the right one, so a search
        // that takes the first TempVerz it meets fails here.
        writeStore("; TempVerz=/kommentar/\n[Andere]\nTempVerz=/anderswo/\n[General]\nTempVerz=/data/x\\\n"
                   "Incoming=/in/\njaLCDsServer=lcd;1\n");
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("TempVerz")), QStringLiteral("/data/x\\"));
        Settings settings{m_log};
        QVERIFY(settings.read());
        // The value ends in a backslash, which is not a separator here, so a slash is still added
        // after it.
        QCOMPARE(settings.TempVerz(), asDirectory(QStringLiteral("/data/x\\")));
        QCOMPARE(settings.Incoming(), QStringLiteral("/in/"));
        QCOMPARE(settings.jaLCDsServer(), QStringLiteral("lcd;1"));
        // Lines above the first section header count as belonging to [General].
        writeStore("TempVerz=/oben, vor dem Abschnitt/\n[Andere]\nIncoming=/anderswo/\n");
        QVERIFY(settings.read());
        QCOMPARE(settings.TempVerz(), QStringLiteral("/oben, vor dem Abschnitt/"));
        // The same object held "/in/" from the read before, so a new read must also reset values
        // that the store no longer has.
        QCOMPARE(settings.Incoming(), QString());
    }

    // The fault as the user meets it: a hand-written folder that exists counts as usable.
    void handWrittenFolderIsUsable_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("comma and blank") << "My Downloads, alt";
        QTest::newRow("semicolon") << "Temp;1";
    }
    void handWrittenFolderIsUsable()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString path = dir.path() + u'/' + folder + u'/';
        // The folder has to exist under its full name: if the value were cut at the semicolon, it
        // would name "Temp", which is not there, instead of "Temp;1".
        QVERIFY(QDir().mkpath(path));
        writeStore("[General]\nTempVerz=" + path.toUtf8() + "\njaLCDsPort=9825\n");
        Settings settings{m_log};
        QVERIFY(settings.read());
        QCOMPARE(settings.TempVerz(), path);
        QVERIFY(settings.usable());
    }

    // What the program writes itself reads back unchanged, and its text is exactly what QSettings
    // writes for it (the store tells the two apart by that text).
    void programWrittenValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "/home/me/.aMule/Temp/";
        QTest::newRow("comma and blank") << "/home/a/My Downloads, alt/";
        QTest::newRow("semicolon") << "/data/Temp;1/";
        QTest::newRow("equals sign") << "a=b";
        QTest::newRow("leading blank") << " /lead/";
        QTest::newRow("trailing blank") << "/trail/ ";
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("quote") << "/q\"uote/";
        QTest::newRow("backslash") << "/back\\slash/";
        // Written without an escape, the last backslash would join the line to the next one.
        QTest::newRow("backslash at the end") << "C:\\temp\\";
        // QSettings marks typed values with a leading "@" and doubles one that is meant as text,
        // so one and two signs have to stay distinct on the way back.
        QTest::newRow("at sign") << "@home";
        QTest::newRow("two at signs") << "@@home";
        QTest::newRow("umlauts") << "/home/me/Größe/Ä/";
        // The last character lies beyond 16 bits and takes two QChars, which must not be separated
        // or lost.
        QTest::newRow("euro and beyond") << QStringLiteral("/\u20AC/\u263A/\U0001F600/");
        QTest::newRow("tab") << "/a\tb/";
        // The literal is split because a hex escape in C++ takes in every hex digit that follows:
        // "\x01a" would be the single character 0x1a. The stored text has the same problem, as "a"
        // and "F" must not be read as part of the escape before them.
        QTest::newRow("control then hex digit") << QStringLiteral("/\x01"
                                                                  "a\x1f"
                                                                  "F/");
        QTest::newRow("delete character") << QStringLiteral("/a\x7f/");
        QTest::newRow("line breaks") << "/a\r\nb\n/";
        QTest::newRow("comment-like") << "; not a comment";
        QTest::newRow("section-like") << "[General]";
        QTest::newRow("quoted by the user") << "\"/x/\"";
        QTest::newRow("empty") << "";
    }
    void programWrittenValues()
    {
        QFETCH(QString, value);
        basMain::WriteSettingString(m_log, QStringLiteral("TempVerz"), value);
        // Read under a name in other case, so the lookup without case is checked for escaped and
        // quoted values too.
        QCOMPARE(basMain::ReadSettingString(m_log, QStringLiteral("tempverz")), value);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("qt.ini"));
        {
            // The block ends the life of the QSettings object, whose destructor writes the pending
            // value; without it the file could still be missing when it is opened below.
            QSettings qt(file, QSettings::IniFormat);
            qt.setValue(QStringLiteral("TempVerz"), value);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QCOMPARE(IniText::RawValue(text, QStringLiteral("TempVerz")).value_or("<none>"),
                 IniText::WrittenForm(value));
        // The file as a whole is compared too, so an extra line, another section name or another
        // line end would show.
        QCOMPARE(text, "[General]\nTempVerz=" + IniText::WrittenForm(value) + '\n');
    }

    void damagedStoreIsNeverRewritten()
    {
        // The length is again explicit because of the leading zero byte: 11 bytes up to the first
        // line feed, 2 for the "=" line, then 2 control bytes and the 7 of "garbage".
        const QByteArray junk("\x00\xff[General\n=\n\x01\x02garbage", 22);
        writeStore(junk);
        QFile::setPermissions(storeFile(), QFile::ReadOwner); // read-only as well as odd
        basMain::WriteSettingLong(m_log, QStringLiteral("jaLCDsPort"), 9826);
        QCOMPARE(m_boxes.size(), 1); // the failed write is reported
        basMain::WriteSettingLong(m_log, QStringLiteral("jaLCDsPort"), 9827);
        QCOMPARE(m_boxes.size(), 1); // the same refusal again: a status line, no second box
        QCOMPARE(m_log.lines(ActivityLog::List::Status).filter(QStringLiteral("überschrieben")).size(), 2);
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Byte for byte the old content: neither attempt may have truncated or partly replaced the
        // file.
        QCOMPARE(f.readAll(), junk);
        QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner);
        // A directory in place of the store: defaults, no crash.
        QFile::remove(storeFile());
        QVERIFY(QDir().mkpath(storeFile()));
        Settings settings{m_log};
        // A store that is there but cannot be read makes read() return false, while a store that
        // is simply missing counts as success, as noFallbackStores checks.
        QVERIFY(!settings.read());
        QCOMPARE(settings.Timerjalcds(), 5000);
        QVERIFY(m_log.lines(ActivityLog::List::Status).last().contains(QStringLiteral("nicht lesbar")));
        // init() cannot remove a directory, and one left here would make the store impossible to
        // open for the tests that follow.
        QVERIFY(QDir().rmdir(storeFile()));
    }

    // Only the program's own file counts: an organisation-wide file beside it and the system-wide
    // configuration folders are never read, for the program's store nor for jaLCDs's.
    void noFallbackStores_data()
    {
        QTest::addColumn<QString>("where"); // "user" = $XDG_CONFIG_HOME, "system" = $XDG_CONFIG_DIRS
        QTest::addColumn<QString>("file");
        QTest::newRow("organisation file beside the own one") << "user"
                                                              << "Halkeno.conf";
        QTest::newRow("system-wide application file") << "system"
                                                      << "Halkeno/Vellamor.conf";
        QTest::newRow("system-wide organisation file") << "system"
                                                       << "Halkeno.conf";
    }
    void noFallbackStores()
    {
        QFETCH(QString, where);
        QFETCH(QString, file);
        QTemporaryDir system;
        QVERIFY(system.isValid());
        // An unset variable and an empty one both come back empty here, so the guard below unsets
        // it in either case.
        const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
        // A guard, because a failing QVERIFY or QCOMPARE returns from the function at once and
        // later tests would otherwise keep a folder that has been deleted.
        auto restore = qScopeGuard([&] {
            if (oldDirs.isEmpty())
                qunsetenv("XDG_CONFIG_DIRS");
            else
                qputenv("XDG_CONFIG_DIRS", oldDirs);
        });
        const QString base = where == QLatin1String("user") ? m_config.path() : system.path();
        const QString path = base + u'/' + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The values differ from what is expected below, so a leak from this file is visible:
            // 700 against the default 5000, port 9826 against 0.
            f.write("[General]\nTimerjalcds=700\nTempVerz=/org/\njaLCDsPort=9826\nVellamor=/org/bin\n");
        }
        // In the "user" row the file lies in m_config, which outlives the test, and init() does
        // not know its name.
        auto removeFallback = qScopeGuard([&] { QFile::remove(path); });
        QFile::remove(m_config.path() + QStringLiteral("/jaLCDs.conf"));

        // With and without a file of the program's own.
        Settings settings{m_log};
        // init() has removed the program's own file, so this read finds none and still succeeds,
        // with defaults.
        QVERIFY(settings.read());
        QCOMPARE(settings.Timerjalcds(), 5000);
        QCOMPARE(settings.TempVerz(), QString());
        QCOMPARE(settings.jaLCDsPort(), 0);
        writeStore("[General]\nIncoming=/own/\n");
        // An existing own file must not have its gaps filled from the fallback: only Incoming is
        // set in it, the rest stays at the defaults.
        QVERIFY(settings.read());
        QCOMPARE(settings.Timerjalcds(), 5000);
        QCOMPARE(settings.TempVerz(), QString());
        QCOMPARE(settings.Incoming(), QStringLiteral("/own/"));

        // A write keeps the own file to its own values.
        basMain::WriteSettingLong(m_log, QStringLiteral("jaLCDsCutNames"), 1);
        QSettings raw(storeFile(), QSettings::IniFormat);
        // Exactly the entry that was there and the one just written; a value taken over from the
        // fallback would appear as a further key.
        QCOMPARE(raw.allKeys(), (QStringList{QStringLiteral("Incoming"), QStringLiteral("jaLCDsCutNames")}));

        // jaLCDs's store (organisation "jaLCDs", beside the user's own files) has no system-wide
        // fallback either.
        if (where == QLatin1String("system")) {
            const QString jaPath = base + QStringLiteral("/jaLCDs.conf");
            {
                QFile f(jaPath);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("[General]\nVellamor=/org/bin\n");
            }
            auto removeJa = qScopeGuard([&] { QFile::remove(jaPath); });
            basRegistry::Key key(m_log);
            // The key can be opened although the user has no such store yet.
            QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER,
                                           QStringLiteral("Software\\jaLCDs\\"), key));
            QCOMPARE(basRegistry::ReadString(key, QStringLiteral("Vellamor")), QString());
            // Deleting reports false because the own store has no such value; the one in the
            // system-wide file must be neither found nor removed.
            QVERIFY(!basRegistry::DeleteValue(key, QStringLiteral("Vellamor")));
        }
        QVERIFY(m_boxes.isEmpty());
    }

    void jaLCDsStoreIsItsOwn()
    {
        basRegistry::Key key(m_log);
        QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\jaLCDs\\"),
                                       key));
        QVERIFY(basRegistry::WriteString(key, QStringLiteral("Vellamor"), QStringLiteral("/opt/vellamor")));
        QVERIFY(basRegistry::CloseKey(key));
        // Closing a key that is already closed reports false.
        QVERIFY(!basRegistry::CloseKey(key));
        // This store lies directly in the configuration folder, without a subfolder like the one
        // the program's own store has.
        QSettings raw(m_config.path() + QStringLiteral("/jaLCDs.conf"), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Vellamor")).toString(), QStringLiteral("/opt/vellamor"));
        // With a leading backslash and without a trailing one the path still leads to the same
        // store, and the closed key object can be opened again.
        QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, QStringLiteral("\\Software\\jaLCDs"),
                                       key));
        QVERIFY(basRegistry::DeleteValue(key, QStringLiteral("vellamor")));
        // The first call removed the value under another spelling, so nothing is left for the
        // second to delete.
        QVERIFY(!basRegistry::DeleteValue(key, QStringLiteral("Vellamor")));
        basRegistry::CloseKey(key);
    }

    // Keys are the callers' own: opening or closing one leaves another open key where it was.
    void keysAreIndependent()
    {
        basRegistry::Key program(m_log);
        basRegistry::Key jaLCDs(m_log);
        QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER,
                                       QStringLiteral("Software\\Halkeno\\Vellamor"), program));
        QVERIFY(basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\jaLCDs"),
                                       jaLCDs));
        QVERIFY(basRegistry::WriteLong(program, QStringLiteral("jaLCDsPort"), 9830));
        QVERIFY(basRegistry::WriteString(jaLCDs, QStringLiteral("Vellamor"), QStringLiteral("/opt/v")));
        QVERIFY(basRegistry::CloseKey(jaLCDs));
        QVERIFY(program.isOpen());
        QCOMPARE(basRegistry::ReadLong(program, QStringLiteral("jaLCDsPort")), 9830);
        // A value of this name was written through the other key; finding it here would mean that
        // the two keys share a store.
        QCOMPARE(basRegistry::ReadString(program, QStringLiteral("Vellamor")), QString());
        QCOMPARE(basRegistry::OpenStorePath(program), storeFile());
        // A closed key has no store path, which is the empty string and not the path it had last.
        QCOMPARE(basRegistry::OpenStorePath(jaLCDs), QString());
        // A closed key writes nothing and reads as missing.
        QVERIFY(!basRegistry::WriteLong(jaLCDs, QStringLiteral("x"), 1));
        QCOMPARE(basRegistry::ReadString(jaLCDs, QStringLiteral("Vellamor")), QString());
        QVERIFY(m_boxes.isEmpty());
        // Only the value written before closing is in the file; the refused "x" has left no trace.
        QCOMPARE(QSettings(m_config.path() + QStringLiteral("/jaLCDs.conf"), QSettings::IniFormat).allKeys(),
                 QStringList{QStringLiteral("Vellamor")});
        // A key moved elsewhere stays open there and the old handle is closed.
        basRegistry::Key moved = std::move(program);
        QVERIFY(moved.isOpen());
        QVERIFY(!program.isOpen()); // NOLINT(bugprone-use-after-move): a moved-from key is closed
        QCOMPARE(basRegistry::ReadLong(moved, QStringLiteral("jaLCDsPort")), 9830);
    }

    void normaliseKeyPath_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("leading") << "\\Software\\A"
                                 << "Software\\A\\";
        QTest::newRow("kept") << "Software\\A\\"
                              << "Software\\A\\";
        // Of the two leading backslashes one goes and the other stays, and one is added at the
        // end.
        QTest::newRow("only one leading removed") << "\\\\x"
                                                  << "\\x\\";
    }
    void normaliseKeyPath()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // The path is changed in place, so "in" holds the result that is compared next.
        basRegistry::NormaliseKeyPath(in);
        QCOMPARE(in, out);
    }
};

// Runs with a QCoreApplication and therefore needs no display. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
