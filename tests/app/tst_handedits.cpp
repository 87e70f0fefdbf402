// SPDX-License-Identifier: GPL-3.0-or-later
// The built program and a settings file a person edited: what the program writes changes the lines
// of its values and nothing else, and a file edited while the program runs is read, not
// overwritten.
#include "HeldPort.h"
#include "ProgramRig.h"

class TestHandEdits : public QObject {
    Q_OBJECT

    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

private slots:
    void writeKeepsEverythingButItsLine()
    {
        ProgramRig rig;
        // The one jaLCDs port the program may try is held closed, so it never reaches a server of
        // a test running beside.
        HeldPort closed(9825, 9834);
        if (!closed.port())
            QSKIP("every jaLCDs port 9825-9834 is taken on this machine");
        // A temporary folder that does not exist yet: the options window opens and, loading,
        // writes its text box's value, which is the folder with its separator.
        const QString missing = rig.home() + QStringLiteral("/noch nicht da");
        const QString store = rig.home() + QStringLiteral("/config/Halkeno/Vellamor.conf");
        const QByteArray before = "; Vellamor, von Hand gepflegt\n"
                                  "; meine Notizen\n"
                                  "\n"
                                  "[General]\n"
                                  "TempVerz = " +
                                  missing.toUtf8() +
                                  "\n"
                                  "Incoming=" +
                                  rig.home().toUtf8() +
                                  "/in, alt/\n"
                                  "jaLCDsServer=127.0.0.1\n"
                                  "jaLCDsPort=" +
                                  QByteArray::number(closed.port()) +
                                  " ; frei gehalten\n"
                                  "NoTrayIcon=1\n"
                                  "MeinWert=a;b\n"
                                  "Timerjalcds = 2000 ; alle zwei Sekunden\n"
                                  "\n"
                                  "[Anderes]\n"
                                  "Schluessel=Wert ; bleibt\n"
                                  "TempVerz=/anderswo\n";
        QVERIFY(write(store, before));

        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        rig.start(p);
        const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
        QVERIFY(p.waitForStarted());
        QVERIFY(rig.serverUp(20000));
        QByteArray expected = before;
        expected.replace("TempVerz = " + missing.toUtf8() + '\n', "TempVerz = " + missing.toUtf8() + "/\n");
        QTRY_COMPARE_WITH_TIMEOUT(bytesOf(store), expected, 20000);

        // Edited while the program runs, with its options window open: read, and not written back.
        QByteArray edited = expected;
        edited.replace("TempVerz = " + missing.toUtf8() + "/\n",
                       "; anderer Ordner\nTempVerz=" + missing.toUtf8() + " 2\n");
        edited.replace("Timerjalcds = 2000", "Timerjalcds = 3000");
        QVERIFY(write(store, edited));
        QTest::qWait(2000); // a moment for the program to see the change
        QCOMPARE(bytesOf(store), edited);
        QVERIFY2(p.state() == QProcess::Running, p.readAll().constData());
    }
};

QTEST_GUILESS_MAIN(TestHandEdits)
#include "tst_handedits.moc"
