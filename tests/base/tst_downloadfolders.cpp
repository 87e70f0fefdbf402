// SPDX-License-Identifier: GPL-3.0-or-later
// eDonkey's two folders as the program uses them: "~" and "$HOME" in a setting, and aMule's own
// configuration (~/.aMule/amule.conf) where a setting is empty or names no usable folder.
#include "ActivityLog.h"
#include "AmuleFolders.h"
#include "DownloadFolders.h"
#include "FolderPath.h"
#include "Settings.h"
#include "TestState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Source = DownloadFolders::Source;

// Checks how a folder setting and aMule's configuration together become the folder in use. The
// tests climb from plain text functions (expanding a home folder, parsing a configuration) to
// DownloadFolders, which combines both with a Settings object. They share a temporary home folder
// that init() puts into HOME before each test function and each data row, so the real user's
// configuration is not read; HOME must be in place before Settings or DownloadFolders are built.
class TestDownloadFolders : public QObject {
    Q_OBJECT
    ActivityLog m_log;
    // init() hands this list to TestState together with the log, and cleanup() fails the test if
    // any text is in it.
    QStringList m_boxes;
    // Replaced by init() for each row. Giving the pointer a new folder destroys the old
    // QTemporaryDir, which removes its folder from disk, so nothing a row created reaches the next
    // one.
    std::unique_ptr<QTemporaryDir> m_home;
    // The value of HOME before the first test, put back by cleanupTestCase() because qputenv()
    // changes the whole process.
    QByteArray m_savedHome;

    // Joins with one slash and keeps the end of rest as it is: home("eigen/") ends in a slash,
    // home("eigen") does not. The expected paths depend on that difference.
    QString home(const QString &rest = QString()) const { return m_home->path() + u'/' + rest; }
    // Replaces the whole file, so one call decides everything aMule's configuration says. A failed
    // QVERIFY here leaves just this helper, not the calling test, which goes on with the failure
    // recorded. The bytes are on disk when f is destroyed at the end.
    void writeAmuleConf(const QByteArray &text)
    {
        QVERIFY(QDir().mkpath(home(QStringLiteral(".aMule"))));
        QFile f(home(QStringLiteral(".aMule/amule.conf")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    void initTestCase() { m_savedHome = qgetenv("HOME"); }
    void cleanupTestCase() { qputenv("HOME", m_savedHome); }
    void init()
    {
        TestState::removeStores();
        TestState::resetLogAndBoxes(m_log, m_boxes);
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", QFile::encodeName(m_home->path()));
        // Used by the two rows of readsAmuleConfiguration that expand variables. The folder need
        // not exist, as those results are compared as text.
        qputenv("VELLAMOR_TEST_MULE", "/mnt/esel");
    }
    // Runs after each row too, so an unexpected box is reported with its text at the row that
    // raised it.
    void cleanup() { QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n'))); }

    void expandsHome_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("used");
        // The separator at the end is neither added nor removed: this row keeps its slash, and the
        // "$HOME" row below stays without one.
        QTest::newRow("tilde") << "~/.aMule/Temp/"
                               << "/home/anna/.aMule/Temp/";
        QTest::newRow("tilde alone") << "~"
                                     << "/home/anna";
        QTest::newRow("$HOME") << "$HOME/.aMule/Temp"
                               << "/home/anna/.aMule/Temp";
        QTest::newRow("${HOME}") << "${HOME}/Temp/"
                                 << "/home/anna/Temp/";
        // The tilde counts when a slash or the end of the text follows it. "~bob" names someone
        // else's home and must pass through untouched, just as "$HOMEPATH" must not be taken for
        // "$HOME" with "PATH" behind it.
        QTest::newRow("another user's tilde") << "~bob/Temp/"
                                              << "~bob/Temp/";
        QTest::newRow("a longer name") << "$HOMEPATH/Temp/"
                                       << "$HOMEPATH/Temp/";
        QTest::newRow("tilde inside") << "/srv/~/Temp/"
                                      << "/srv/~/Temp/";
        QTest::newRow("absolute") << "/srv/esel/Temp/"
                                  << "/srv/esel/Temp/";
        QTest::newRow("empty") << ""
                               << "";
    }
    void expandsHome()
    {
        QFETCH(QString, written);
        QFETCH(QString, used);
        // The home folder is passed in, so the expected texts can name a fixed one and do not
        // depend on the HOME that init() sets.
        QCOMPARE(FolderPath::Expand(written, QStringLiteral("/home/anna")), used);
    }

    // What aMule writes, and what a hand may write, read as aMule reads it.
    void readsAmuleConfiguration_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("incoming");
        QTest::newRow("as aMule writes it")
            << QByteArray("[eMule]\nNick=x\nTempDir=/home/anna/.aMule/Temp\nIncomingDir=/data/Fertig\n"
                          "[ExternalConnect]\nECPort=4712\n")
            << "/home/anna/.aMule/Temp/"
            << "/data/Fertig/";
        // "/cfg/" is the folder the test gives to Parse(). A missing key yields "Temp" or
        // "Incoming" below it, which differs from a key that is present but empty, tested further
        // down.
        QTest::newRow("no keys: aMule's defaults beside the file")
            << QByteArray("[eMule]\nNick=x\n") << "/cfg/Temp/"
            << "/cfg/Incoming/";
        QTest::newRow("keys of another section do not count")
            << QByteArray("[eMule]\n[WebServer]\nTempDir=/nein\nIncomingDir=/nein\n") << "/cfg/Temp/"
            << "/cfg/Incoming/";
        // Blanks around the name and '=' are dropped and the one inside "/a b/T" stays. The
        // carriage return of a CR LF line must not end up in the path.
        QTest::newRow("names in any case, CR LF, blanks around '='")
            << QByteArray("[EMULE]\r\n  tempdir  =  /a b/T\r\nINCOMINGDIR=/c\r\n") << "/a b/T/"
            << "/c/";
        QTest::newRow("a blank at the end belongs to the value")
            << QByteArray("[eMule]\nTempDir=/a \n") << "/a /"
            << "/cfg/Incoming/";
        // In the file the first value is a quoted text that begins with a blank. Once the quotes
        // are gone it starts with that blank and not with a slash, so it is not absolute and names
        // no folder. The second shows that escapes are undone without quotes as well: two
        // backslashes in the file become one.
        QTest::newRow("quoted, with escapes")
            << QByteArray("[eMule]\nTempDir=\" /x\\\\y\\\"z\\tq\"\nIncomingDir=/in\\\\c\n") << ""
            << "/in\\c/";
        QTest::newRow("quoted absolute") << QByteArray("[eMule]\nTempDir=\"/mit Leer\"\n") << "/mit Leer/"
                                         << "/cfg/Incoming/";
        QTest::newRow("the last of two wins")
            << QByteArray("[eMule]\nTempDir=/erst\nTempDir=/dann\n") << "/dann/"
            << "/cfg/Incoming/";
        QTest::newRow("comments are no keys")
            << QByteArray("[eMule]\n;TempDir=/nein\n  # IncomingDir=/nein\n") << "/cfg/Temp/"
            << "/cfg/Incoming/";
        // A key that is present but useless gives an empty text and not the default beside the
        // file; "/cfg/Temp/" here would hide what the user wrote.
        QTest::newRow("empty or relative names none")
            << QByteArray("[eMule]\nTempDir=\nIncomingDir=Incoming\n") << ""
            << "";
        QTest::newRow("file name bytes in UTF-8")
            << QByteArray("[eMule]\nTempDir=/home/J\xc3\xbcrgen M\xc3\xbcller/.aMule/Temp\n")
            << QStringLiteral("/home/Jürgen Müller/.aMule/Temp/") << "/cfg/Incoming/";
        // The second value is two references joined by a slash. Each becomes "/mnt/esel", which
        // gives "/mnt/esel//mnt/esel"; the double slash is kept, and just the closing separator is
        // added.
        QTest::newRow("environment, as wxWidgets expands it")
            << QByteArray(
                   "[eMule]\nTempDir=$VELLAMOR_TEST_MULE/T\nIncomingDir=${VELLAMOR_TEST_MULE}/$(VELLAMOR_TEST_MULE)\n")
            << "/mnt/esel/T/"
            << "/mnt/esel//mnt/esel/";
        // Two steps work on the second value. The file holds two backslashes before '$'; undoing
        // the escapes leaves one, and that one then protects the '$' from expansion and
        // disappears.
        QTest::newRow("unknown names stay, an escaped $ is one")
            << QByteArray("[eMule]\nTempDir=/a/$VELLAMOR_NOT_SET/b\nIncomingDir=/a/\\\\$VELLAMOR_TEST_MULE\n")
            << "/a/$VELLAMOR_NOT_SET/b/"
            << "/a/$VELLAMOR_TEST_MULE/";
        // "[Oops" opens no new group, so the lines after it still belong to [eMule] and TempDir
        // counts.
        QTest::newRow("a group line without its bracket changes nothing")
            << QByteArray("[eMule]\n[Oops\nTempDir=/still\n") << "/still/"
            << "/cfg/Incoming/";
    }
    void readsAmuleConfiguration()
    {
        QFETCH(QByteArray, text);
        const AmuleFolders::Folders f = AmuleFolders::Parse(text, QStringLiteral("/cfg/"));
        QVERIFY(f.Read);
        QTEST(f.TempDir, "temp");
        QTEST(f.IncomingDir, "incoming");
    }

    // A missing file differs from a file without keys: Read is false and both folders stay empty,
    // with no defaults filled in. The fresh home folder has no .aMule, so nothing needs to be
    // removed first.
    void noConfigurationNamesNothing()
    {
        const AmuleFolders::Folders f = AmuleFolders::Read(home(QStringLiteral(".aMule/")));
        QVERIFY(!f.Read);
        QCOMPARE(f.TempDir, QString());
        QCOMPARE(f.IncomingDir, QString());
    }

    // Which folder is used: the setting's when it can be, else aMule's when that can be; the setting
    // is never changed.
    void choosesTheFolder_data()
    {
        QTest::addColumn<QString>("setting");   // <home> stands for the home folder
        QTest::addColumn<QString>("amuleTemp"); // TempDir in amule.conf; "none": no file
        QTest::addColumn<QString>("used");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("problem");
        // The table carries the enum as int and the test casts the actual value the same way.
        // Paths use the "<home>" mark because init() creates the row's home folder after this
        // table has been built.
        const int S = int(Source::Setting), A = int(Source::Amule), N = int(Source::None);
        QTest::newRow("empty: aMule's") << ""
                                        << "<home>/.aMule/Temp"
                                        << "<home>/.aMule/Temp/" << A << "";
        QTest::newRow("empty, no key: aMule's default") << ""
                                                        << "default"
                                                        << "<home>/.aMule/Temp/" << A << "";
        QTest::newRow("empty, no aMule") << ""
                                         << "none"
                                         << "" << N << "";
        // "weg" is never created. The setting is empty, so there is nothing to complain about and
        // the problem text stays empty although no folder was found.
        QTest::newRow("empty, aMule's folder missing") << ""
                                                       << "<home>/weg"
                                                       << "" << N << "";
        QTest::newRow("tilde") << "~/eigen"
                               << "<home>/.aMule/Temp"
                               << "<home>/eigen/" << S << "";
        QTest::newRow("$HOME") << "$HOME/eigen/"
                               << "none"
                               << "<home>/eigen/" << S << "";
        // Falling back does not hide the reason: the path and source are aMule's, while Problem
        // still says why the setting was not taken.
        QTest::newRow("missing: aMule's") << "<home>/weg/"
                                          << "<home>/.aMule/Temp"
                                          << "<home>/.aMule/Temp/" << A << "existiert nicht";
        // With nothing to fall back to, the setting's own expanded path is kept and its source
        // stays Setting, so Problem belongs to the path that is shown.
        QTest::newRow("missing, no aMule") << "~/weg"
                                           << "none"
                                           << "<home>/weg/" << S << "existiert nicht";
        QTest::newRow("a file: aMule's") << "~/datei"
                                         << "<home>/.aMule/Temp"
                                         << "<home>/.aMule/Temp/" << A << "ist kein Verzeichnis";
        QTest::newRow("set and usable: never aMule's") << "<home>/eigen"
                                                       << "<home>/.aMule/Temp"
                                                       << "<home>/eigen/" << S << "";
    }
    // Builds the row's world first (folders, a plain file, aMule's configuration), then the
    // setting, and constructs DownloadFolders last so that it finds all of it in place.
    void choosesTheFolder()
    {
        QFETCH(QString, setting);
        QFETCH(QString, amuleTemp);
        QFETCH(QString, used);
        QFETCH(int, from);
        QFETCH(QString, problem);
        const QString h = m_home->path();
        QVERIFY(QDir().mkpath(home(QStringLiteral("eigen"))));
        QVERIFY(QDir().mkpath(home(QStringLiteral(".aMule/Temp"))));
        QVERIFY(QDir().mkpath(home(QStringLiteral(".aMule/Incoming"))));
        // Opening for writing creates an empty file; the temporary QFile closes it at the end of
        // the statement. The "a file" row needs it.
        QFile(home(QStringLiteral("datei"))).open(QIODevice::WriteOnly);
        // "default" writes a configuration without TempDir, "none" writes no file at all, and any
        // other text becomes the TempDir value with its mark replaced by the real home folder.
        if (amuleTemp == QLatin1String("default"))
            writeAmuleConf("[eMule]\n");
        else if (amuleTemp != QLatin1String("none"))
            writeAmuleConf("[eMule]\nTempDir=" +
                           QFile::encodeName(amuleTemp.replace(QLatin1String("<home>"), h)) + '\n');
        Settings settings(m_log);
        settings.TempVerz.set(setting.replace(QLatin1String("<home>"), h));
        // Taken after set() and not from the row, because the setting may hold the text with a
        // separator added. The later comparison then shows that choosing a folder left the setting
        // alone.
        const QString stored = settings.TempVerz();

        DownloadFolders folders(settings);
        QCOMPARE(folders.temp().Path, used.replace(QLatin1String("<home>"), h));
        QCOMPARE(int(folders.temp().From), from);
        QCOMPARE(folders.temp().Problem, problem);
        QCOMPARE(settings.TempVerz(), stored);
        QCOMPARE(folders.amuleFile(), QStringLiteral("~/.aMule/amule.conf"));
        const bool amule = from == int(Source::Amule);
        // The line covers both folders, so the temp folder alone does not decide whether it is
        // empty. In the "tilde" row temp comes from the setting, but Incoming is unset and aMule's
        // default folder exists, so the line still has text.
        QCOMPARE(folders.amuleLine().isEmpty(), !amule && folders.incoming().From != Source::Amule);
    }

    // Both folders from aMule: one line says so; a change of the setting is seen by refresh().
    void amuleLineAndRefresh()
    {
        QVERIFY(QDir().mkpath(home(QStringLiteral(".aMule/Temp"))));
        QVERIFY(QDir().mkpath(home(QStringLiteral(".aMule/Incoming"))));
        QVERIFY(QDir().mkpath(home(QStringLiteral("eigen"))));
        writeAmuleConf("[eMule]\n");
        Settings settings(m_log);
        DownloadFolders folders(settings);
        QCOMPARE(folders.amuleLine(),
                 QStringLiteral("Temp-Verzeichnis '%1' und Incoming-Verzeichnis '%2' aus "
                                "~/.aMule/amule.conf übernommen.")
                     .arg(home(QStringLiteral(".aMule/Temp/")), home(QStringLiteral(".aMule/Incoming/"))));
        // Nothing has changed since construction, so refresh() returns false. After the next set()
        // it returns true, and the line then names just the temp folder.
        QVERIFY(!folders.refresh());
        settings.Incoming.set(QStringLiteral("~/eigen"));
        QVERIFY(folders.refresh());
        QCOMPARE(folders.incoming().Path, home(QStringLiteral("eigen/")));
        QCOMPARE(folders.amuleLine(),
                 QStringLiteral("Temp-Verzeichnis '%1' aus ~/.aMule/amule.conf übernommen.")
                     .arg(home(QStringLiteral(".aMule/Temp/"))));
    }

    // A "~" setting counts as a usable start (no options window).
    void tildeSettingIsUsable()
    {
        QVERIFY(QDir().mkpath(home(QStringLiteral(".aMule/Temp"))));
        Settings settings(m_log);
        // A port inside the range leaves the folder as the one thing that decides usable(); with
        // the default port 0 both checks would fail for another reason.
        settings.jaLCDsPort.set(Settings::MinPort);
        settings.TempVerz.set(QStringLiteral("~/.aMule/Temp/"));
        QVERIFY(settings.usable());
        settings.TempVerz.set(QStringLiteral("~/.aMule/Nichts/"));
        QVERIFY(!settings.usable());
    }
};

QTEST_GUILESS_MAIN(TestDownloadFolders)
#include "tst_downloadfolders.moc"
