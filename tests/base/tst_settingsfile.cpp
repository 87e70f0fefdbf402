// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: value names without case, values written by hand and by the program, a
// damaged store, the files it reads and writes.
#include "ActivityLog.h"
#include "IniDocument.h"
#include "IniText.h"
#include "Settings.h"
#include "SettingsFile.h"
#include "basError.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <functional>

// A clock that says the same time of day whenever it is asked.
class StandingClock : public Clock {
public:
    explicit StandingClock(const QTime &time) : m_time(QDate(2004, 3, 5), time) {}
    QDateTime now() const override { return m_time; }

private:
    QDateTime m_time;
};

class TestSettingsFile : public QObject {
    Q_OBJECT
    StandingClock m_clock{QTime(12, 34, 56)};
    ActivityLog m_log{m_clock};
    QTemporaryDir m_config;
    QStringList m_boxes;

    QString storeFile() const { return m_config.path() + QStringLiteral("/Halkeno/Vellamor.conf"); }
    void writeStore(const QByteArray &content)
    {
        QDir().mkpath(m_config.path() + QStringLiteral("/Halkeno"));
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    QByteArray storeBytes() const
    {
        QFile f(storeFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The program's store as it is on disk now, read into a file object of its own for each call.
    QString readText(const QString &name)
    {
        SettingsFile f(SettingsFile::programFile(), m_log);
        f.read();
        return f.text(name);
    }
    qint32 readNumber(const QString &name)
    {
        SettingsFile f(SettingsFile::programFile(), m_log);
        f.read();
        return f.number(name);
    }
    static bool writeText(ActivityLog &log, const QString &name, const QString &value)
    {
        SettingsFile f(SettingsFile::programFile(), log);
        f.read();
        return f.writeText(name, value);
    }
    static bool writeNumber(ActivityLog &log, const QString &name, qint32 value)
    {
        SettingsFile f(SettingsFile::programFile(), log);
        f.read();
        return f.writeNumber(name, value);
    }

    // A directory as the program holds it: with its separator when not empty.
    static QString asDirectory(const QString &dir)
    {
        return dir.isEmpty() || dir.endsWith(u'/') ? dir : dir + u'/';
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(false);
        m_log.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + QStringLiteral("|") + prompt;
            return basError::BoxButton::Ok;
        });
    }
    void init()
    {
        QFile::remove(storeFile());
        QFile::remove(m_config.path() + QStringLiteral("/jaLCDs.conf"));
        m_log.clear();
        m_log.setClock(m_clock);
        m_boxes.clear();
    }

    // A refusal is boxed once per log: another log's run has not seen it yet.
    void refusalIsBoxedOncePerLog()
    {
        StandingClock early(QTime(1, 2, 3));
        ActivityLog other(early);
        other.setBoxHandler([this](const QString &prompt, const QString &title) {
            m_boxes << title + QStringLiteral("|") + prompt;
            return basError::BoxButton::Ok;
        });
        writeStore(QByteArray("\x00\xff[General\n", 11));
        writeNumber(other, QStringLiteral("jaLCDsPort"), 9826);
        writeNumber(other, QStringLiteral("jaLCDsPort"), 9826);
        QCOMPARE(other.lines(ActivityLog::List::Status).filter(QStringLiteral("überschrieben")).size(), 2);
        QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
        QCOMPARE(m_boxes.size(), 1);
        writeNumber(m_log, QStringLiteral("jaLCDsPort"), 9826);
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_log.lines(ActivityLog::List::Status).filter(QStringLiteral("überschrieben")).size(), 1);
    }

    void valueNamesIgnoreCase()
    {
        writeNumber(m_log, QStringLiteral("TimerjaLCDs"), 2000);
        writeNumber(m_log, QStringLiteral("timerjalcds"), 3000);
        QCOMPARE(readNumber(QStringLiteral("Timerjalcds")), 3000);
        QSettings raw(storeFile(), QSettings::IniFormat);
        QCOMPARE(raw.childKeys(), QStringList{QStringLiteral("TimerjaLCDs")}); // one entry, first spelling
    }

    void typesAndStrings()
    {
        writeText(m_log, QStringLiteral("TempVerz"), QString());
        QCOMPARE(readText(QStringLiteral("TempVerz")), QString());
        writeText(m_log, QStringLiteral("Incoming"), QStringLiteral("/home/me/a,b/Größe/"));
        QCOMPARE(readText(QStringLiteral("Incoming")), QStringLiteral("/home/me/a,b/Größe/"));
        writeStore("[General]\njaLCDsPort=abc\nTempVerz=/home/me/.aMule/Temp/\nIncoming=/x,y/\n");
        QCOMPARE(readNumber(QStringLiteral("jaLCDsPort")), 0);
        QCOMPARE(readText(QStringLiteral("tempverz")), QStringLiteral("/home/me/.aMule/Temp/"));
        QCOMPARE(readText(QStringLiteral("Incoming")), QStringLiteral("/x,y/"));
    }

    // A value written by hand reads as it stands after the "=" (without the blanks around it).
    void handWrittenValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank after a comma")
            << QByteArray("TempVerz=/home/a/My Downloads, alt/") << "/home/a/My Downloads, alt/";
        QTest::newRow("semicolon") << QByteArray("TempVerz=/data/Temp;1/") << "/data/Temp;1/";
        QTest::newRow("blanks around") << QByteArray("TempVerz =  /data/x/ \t") << "/data/x/";
        QTest::newRow("equals sign") << QByteArray("TempVerz=/data/a=b/") << "/data/a=b/";
        QTest::newRow("quotes inside") << QByteArray("TempVerz=/data/\"alt\"/") << "/data/\"alt\"/";
        QTest::newRow("quoted with a comment after")
            << QByteArray("TempVerz=\"/x/\" ; alt") << "\"/x/\" ; alt";
        QTest::newRow("two commas") << QByteArray("TempVerz=/a,b,c/") << "/a,b,c/";
        QTest::newRow("backslashes") << QByteArray("TempVerz=/data/\\\\srv\\x/") << "/data/\\\\srv\\x/";
        QTest::newRow("CRLF line end") << QByteArray("TempVerz=/data/Temp;1/\r") << "/data/Temp;1/";
        QTest::newRow("name in other case") << QByteArray("tempverz=/a, b/") << "/a, b/";
        QTest::newRow("empty") << QByteArray("TempVerz=") << "";
    }
    void handWrittenValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        writeStore("[General]\n" + line + "\nIncoming=/in/\n");
        QCOMPARE(readText(QStringLiteral("TempVerz")), expected);
        Settings settings{m_log};
        QVERIFY(settings.read());
        QCOMPARE(settings.TempVerz(), asDirectory(expected));
        QCOMPARE(settings.Incoming(), QStringLiteral("/in/"));
    }

    // A backslash at the end of a hand-written line is part of the value, not a continuation that
    // would swallow the next line; lines in other sections and comment lines do not count.
    void handWrittenLinesStayApart()
    {
        writeStore("; TempVerz=/kommentar/\n[Andere]\nTempVerz=/anderswo/\n[General]\nTempVerz=/data/x\\\n"
                   "Incoming=/in/\njaLCDsServer=lcd;1\n");
        QCOMPARE(readText(QStringLiteral("TempVerz")), QStringLiteral("/data/x\\"));
        Settings settings{m_log};
        QVERIFY(settings.read());
        QCOMPARE(settings.TempVerz(), asDirectory(QStringLiteral("/data/x\\")));
        QCOMPARE(settings.Incoming(), QStringLiteral("/in/"));
        QCOMPARE(settings.jaLCDsServer(), QStringLiteral("lcd;1"));
        writeStore("TempVerz=/oben, vor dem Abschnitt/\n[Andere]\nIncoming=/anderswo/\n");
        QVERIFY(settings.read());
        QCOMPARE(settings.TempVerz(), QStringLiteral("/oben, vor dem Abschnitt/"));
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
        QTest::newRow("backslash at the end") << "C:\\temp\\";
        QTest::newRow("at sign") << "@home";
        QTest::newRow("two at signs") << "@@home";
        QTest::newRow("umlauts") << "/home/me/Größe/Ä/";
        QTest::newRow("euro and beyond") << QStringLiteral("/\u20AC/\u263A/\U0001F600/");
        QTest::newRow("tab") << "/a\tb/";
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
        writeText(m_log, QStringLiteral("TempVerz"), value);
        QCOMPARE(readText(QStringLiteral("tempverz")), value);

        // Written the way QSettings writes it, so QSettings reads it back too, and a written text
        // tells itself apart from one written by hand.
        QCOMPARE(QSettings(storeFile(), QSettings::IniFormat).value(QStringLiteral("TempVerz")).toString(),
                 value);
        QCOMPARE(IniText::FromWrittenForm(IniText::WrittenForm(value)), std::optional<QString>(value));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("qt.ini"));
        {
            QSettings qt(file, QSettings::IniFormat);
            qt.setValue(QStringLiteral("TempVerz"), value);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QCOMPARE(IniDocument(text).value(QStringLiteral("TempVerz")).value_or("<none>"),
                 IniText::WrittenForm(value));
        QCOMPARE(text, "[General]\nTempVerz=" + IniText::WrittenForm(value) + '\n');
    }

    void damagedStoreIsNeverRewritten()
    {
        const QByteArray junk("\x00\xff[General\n=\n\x01\x02garbage", 22);
        writeStore(junk);
        QFile::setPermissions(storeFile(), QFile::ReadOwner); // read-only as well as odd
        writeNumber(m_log, QStringLiteral("jaLCDsPort"), 9826);
        QCOMPARE(m_boxes.size(), 1); // the failed write is reported
        writeNumber(m_log, QStringLiteral("jaLCDsPort"), 9827);
        QCOMPARE(m_boxes.size(), 1); // the same refusal again: a status line, no second box
        QCOMPARE(m_log.lines(ActivityLog::List::Status).filter(QStringLiteral("überschrieben")).size(), 2);
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), junk);
        QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner);
        // A directory in place of the store: defaults, no crash.
        QFile::remove(storeFile());
        QVERIFY(QDir().mkpath(storeFile()));
        Settings settings{m_log};
        QVERIFY(!settings.read());
        QCOMPARE(settings.Timerjalcds(), 5000);
        QVERIFY(m_log.lines(ActivityLog::List::Status).last().contains(QStringLiteral("nicht lesbar")));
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
        const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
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
            f.write("[General]\nTimerjalcds=700\nTempVerz=/org/\njaLCDsPort=9826\nVellamor=/org/bin\n");
        }
        auto removeFallback = qScopeGuard([&] { QFile::remove(path); });
        QFile::remove(m_config.path() + QStringLiteral("/jaLCDs.conf"));

        // With and without a file of the program's own.
        Settings settings{m_log};
        QVERIFY(settings.read());
        QCOMPARE(settings.Timerjalcds(), 5000);
        QCOMPARE(settings.TempVerz(), QString());
        QCOMPARE(settings.jaLCDsPort(), 0);
        writeStore("[General]\nIncoming=/own/\n");
        QVERIFY(settings.read());
        QCOMPARE(settings.Timerjalcds(), 5000);
        QCOMPARE(settings.TempVerz(), QString());
        QCOMPARE(settings.Incoming(), QStringLiteral("/own/"));

        // A write keeps the own file to its own values.
        writeNumber(m_log, QStringLiteral("jaLCDsCutNames"), 1);
        QSettings raw(storeFile(), QSettings::IniFormat);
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
            SettingsFile jaLCDs(SettingsFile::jaLCDsFile(), m_log);
            QCOMPARE(jaLCDs.read(), SettingsFile::State::Missing);
            QCOMPARE(jaLCDs.text(QStringLiteral("Vellamor")), QString());
            QVERIFY(!jaLCDs.remove(QStringLiteral("Vellamor")));
        }
        QVERIFY(m_boxes.isEmpty());
    }

    void jaLCDsStoreIsItsOwn()
    {
        SettingsFile jaLCDs(SettingsFile::jaLCDsFile(), m_log);
        QCOMPARE(jaLCDs.path(), m_config.path() + QStringLiteral("/jaLCDs.conf"));
        QCOMPARE(jaLCDs.read(), SettingsFile::State::Missing);
        QVERIFY(jaLCDs.writeText(QStringLiteral("Vellamor"), QStringLiteral("/opt/vellamor")));
        QSettings raw(m_config.path() + QStringLiteral("/jaLCDs.conf"), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Vellamor")).toString(), QStringLiteral("/opt/vellamor"));
        SettingsFile again(SettingsFile::jaLCDsFile(), m_log);
        QCOMPARE(again.read(), SettingsFile::State::Sound);
        QVERIFY(again.remove(QStringLiteral("vellamor")));
        QVERIFY(!again.remove(QStringLiteral("Vellamor")));
        QCOMPARE(again.text(QStringLiteral("Vellamor")), QString());
        QVERIFY(!QFile::exists(storeFile())); // the program's own store is not touched
    }

    // The program's store and jaLCDs's are files of their own: writing one leaves the other as it is.
    void storesAreIndependent()
    {
        SettingsFile program(SettingsFile::programFile(), m_log);
        SettingsFile jaLCDs(SettingsFile::jaLCDsFile(), m_log);
        program.read();
        jaLCDs.read();
        QVERIFY(program.writeNumber(QStringLiteral("jaLCDsPort"), 9830));
        QVERIFY(jaLCDs.writeText(QStringLiteral("Vellamor"), QStringLiteral("/opt/v")));
        QCOMPARE(program.number(QStringLiteral("jaLCDsPort")), 9830);
        QCOMPARE(program.text(QStringLiteral("Vellamor")), QString());
        QCOMPARE(readNumber(QStringLiteral("jaLCDsPort")), 9830);
        QCOMPARE(readText(QStringLiteral("Vellamor")), QString());
        QCOMPARE(program.path(), storeFile());
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(QSettings(m_config.path() + QStringLiteral("/jaLCDs.conf"), QSettings::IniFormat).allKeys(),
                 QStringList{QStringLiteral("Vellamor")});
        QCOMPARE(QSettings(storeFile(), QSettings::IniFormat).allKeys(),
                 QStringList{QStringLiteral("jaLCDsPort")});
    }
    // A file edited by hand keeps every byte but those of the values written: comments, names the
    // program does not know, other sections, values in forms of their own, the line ends.
    void writesTouchOnlyTheirLines()
    {
        const QByteArray before = "; meine Notizen\r\n"
                                  "[General]\r\n"
                                  "TempVerz = /data/Temp;1/   \r\n"
                                  "MeinWert=a;b\r\n"
                                  "jaLCDsPort=9825 ; mein Port\r\n"
                                  "# auch ein Kommentar\r\n"
                                  "\r\n"
                                  "[Anderes]\r\n"
                                  "TempVerz=/anderswo/\r\n";
        writeStore(before);
        SettingsFile f(SettingsFile::programFile(), m_log);
        QCOMPARE(f.read(), SettingsFile::State::Sound);
        QCOMPARE(f.text(QStringLiteral("TempVerz")), QStringLiteral("/data/Temp;1/"));
        QCOMPARE(f.number(QStringLiteral("jaLCDsPort")), 9825);
        // Values the lines already hold leave them as they are.
        QVERIFY(f.writeText(QStringLiteral("tempverz"), QStringLiteral("/data/Temp;1/")));
        QVERIFY(f.writeNumber(QStringLiteral("jaLCDsPort"), 9825));
        QCOMPARE(storeBytes(), before);
        QVERIFY(f.writeText(QStringLiteral("TempVerz"), QStringLiteral("/neu/")));
        QVERIFY(f.writeNumber(QStringLiteral("TimerjaLCDs"), 2600));
        QByteArray after = before;
        after.replace("TempVerz = /data/Temp;1/   \r\n", "TempVerz = /neu/   \r\n");
        after.replace("mein Port\r\n", "mein Port\r\nTimerjaLCDs=2600\r\n"); // after the last value
        QCOMPARE(storeBytes(), after);
        QCOMPARE(readText(QStringLiteral("TempVerz")), QStringLiteral("/neu/"));
        QCOMPARE(readNumber(QStringLiteral("Timerjalcds")), 2600);
        QCOMPARE(readText(QStringLiteral("MeinWert")), QStringLiteral("a;b"));
    }

    // What was written to the file since it was read is taken before a write, never overwritten.
    void writeKeepsChangesMadeOnDisk()
    {
        writeStore("[General]\nTempVerz=/alt/\n");
        SettingsFile f(SettingsFile::programFile(), m_log);
        f.read();
        writeStore("[General]\nTempVerz=/von Hand/\n; dazu geschrieben\n");
        QVERIFY(f.changedOnDisk());
        QVERIFY(f.writeNumber(QStringLiteral("jaLCDsPort"), 9826));
        QCOMPARE(storeBytes(),
                 QByteArray("[General]\nTempVerz=/von Hand/\njaLCDsPort=9826\n; dazu geschrieben\n"));
        QCOMPARE(f.text(QStringLiteral("TempVerz")), QStringLiteral("/von Hand/"));
        QVERIFY(!f.changedOnDisk());
        // A removal too.
        writeStore("[General]\nTempVerz=/wieder/\njaLCDsPort=9826\n");
        QVERIFY(f.remove(QStringLiteral("jaLCDsPort")));
        QCOMPARE(storeBytes(), QByteArray("[General]\nTempVerz=/wieder/\n"));
    }

    // A write replaces the file with a new one: whoever reads the old file reads it whole; the
    // file keeps its permissions, and a file that is a link stays one, its target written.
    void writeReplacesTheFile()
    {
        writeStore("[General]\nTempVerz=/alt/\n");
        QVERIFY(QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner));
        QFile reader(storeFile());
        QVERIFY(reader.open(QIODevice::ReadOnly));
        SettingsFile f(SettingsFile::programFile(), m_log);
        f.read();
        QVERIFY(f.writeText(QStringLiteral("TempVerz"), QStringLiteral("/neu/")));
        QCOMPARE(reader.readAll(), QByteArray("[General]\nTempVerz=/alt/\n"));
        QCOMPARE(storeBytes(), QByteArray("[General]\nTempVerz=/neu/\n"));
        // Owner, group and others (the "user" bits only repeat the owner's for us).
        QCOMPARE(QFile::permissions(storeFile()) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

        QTemporaryDir dotfiles;
        const QString target = dotfiles.filePath(QStringLiteral("Vellamor.conf"));
        QVERIFY(QFile::rename(storeFile(), target));
        QVERIFY(QFile::link(target, storeFile()));
        SettingsFile linked(SettingsFile::programFile(), m_log);
        linked.read();
        QVERIFY(linked.writeNumber(QStringLiteral("jaLCDsPort"), 9827));
        QVERIFY(QFileInfo(storeFile()).isSymLink());
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("[General]\nTempVerz=/neu/\njaLCDsPort=9827\n"));
        QVERIFY(m_boxes.isEmpty());
    }

    // A watched file tells of every change on disk: edited in place, replaced, removed, made
    // again; its own writes are no change.
    void watchedFileTellsOfChanges()
    {
        writeStore("[General]\nTempVerz=/a/\n");
        SettingsFile f(SettingsFile::programFile(), m_log);
        f.read();
        f.watch();
        QSignalSpy modified(&f, &SettingsFile::modified);
        auto changeAndWait = [&](const std::function<void()> &change) {
            const qsizetype before = modified.size();
            change();
            QTRY_VERIFY(modified.size() > before);
            f.read();
        };
        changeAndWait([&] { writeStore("[General]\nTempVerz=/b/\n"); });
        changeAndWait([&] {
            const QString other = storeFile() + QStringLiteral(".neu");
            QFile n(other);
            QVERIFY(n.open(QIODevice::WriteOnly));
            n.write("[General]\nTempVerz=/c/\n");
            n.close();
            QVERIFY(::rename(QFile::encodeName(other).constData(),
                             QFile::encodeName(storeFile()).constData()) == 0);
        });
        QCOMPARE(f.text(QStringLiteral("TempVerz")), QStringLiteral("/c/"));
        changeAndWait([&] { writeStore("[General]\nTempVerz=/d/\n"); }); // the replaced file is watched too
        changeAndWait([&] { QVERIFY(QFile::remove(storeFile())); });
        QCOMPARE(f.state(), SettingsFile::State::Missing);
        changeAndWait([&] { writeStore("[General]\nTempVerz=/e/\n"); });
        QCOMPARE(f.text(QStringLiteral("TempVerz")), QStringLiteral("/e/"));

        const qsizetype before = modified.size();
        QVERIFY(f.writeText(QStringLiteral("TempVerz"), QStringLiteral("/selbst/")));
        QTest::qWait(1000); // well past the moment a change would be told
        QCOMPARE(modified.size(), before);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
