// SPDX-License-Identifier: GPL-3.0-or-later
// Names on the jaLCDs wire: a name Windows-1252 carries goes out byte for byte as before; letters it
// cannot carry arrive in Latin letters instead of '?'.
#include "AnsiText.h"
#include "LinkRig.h"

#include <QTest>

class tst_LcdWireText : public QObject {
    Q_OBJECT
    ActivityLog m_log;
    Settings m_settings{m_log};

private slots:
    void init() { resetLinkTest(m_log, m_settings); }
    void namesOnTheWire_data();
    void namesOnTheWire();
    void cutToTheWidthInLatinLetters_data();
    void cutToTheWidthInLatinLetters();
};

void tst_LcdWireText::namesOnTheWire_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sent"); // the name as the wire carries it

    // Every character of the code page that may stand in a name, the five undefined bytes' C1
    // characters included (a name decoded from eDonkey's file may hold them).
    QByteArray all;
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7F)
            all.append(char(b));
    const QString everything = AnsiText::Decode(all);
    QTest::newRow("every character Windows-1252 has") << everything << everything;
    QTest::newRow("umlauts, euro sign, typographic quotes")
        << QStringLiteral("Größe „Ärger“ – 5€.avi") << QStringLiteral("Größe „Ärger“ – 5€.avi");
    QTest::newRow("a question mark of its own") << QStringLiteral("Was?.mp3") << QStringLiteral("Was?.mp3");
    QTest::newRow("Cyrillic") << QStringLiteral("Москва 2024.avi") << QStringLiteral("Moskva 2024.avi");
    QTest::newRow("Greek beside umlauts")
        << QStringLiteral("Über Αθήνα.mkv") << QStringLiteral("Über Athena.mkv");
    QTest::newRow("Latin letters the page lacks") << QStringLiteral("Łódź.ogg") << QStringLiteral("Lódz.ogg");
    QTest::newRow("emoji") << QStringLiteral("Urlaub \U0001F600.jpg") << QStringLiteral("Urlaub .jpg");
    QTest::newRow("emoji between words")
        << QStringLiteral("Film\U0001F3AC\U0001F37FAbend.avi") << QStringLiteral("Film Abend.avi");
    QTest::newRow("line breaks of Unicode") << QStringLiteral("Teil 1\u2028Teil 2\u2029Ende\u0085.avi")
                                            << QStringLiteral("Teil 1 Teil 2 Ende .avi");
}

void tst_LcdWireText::namesOnTheWire()
{
    QFETCH(QString, name);
    QFETCH(QString, sent);
    LinkRig rig(m_settings, m_log);
    rig.source.fill(1);
    rig.source.items[0].FileName = name;
    m_settings.jaLCDsShowVars.set(1 | (1 << 1) | (1 << 10)); // the file names only
    QVERIFY(rig.connectAccepted());
    rig.take();
    QVERIFY(rig.tick());
    const QString value = Publisher::FileNameText(sent, 1, 20, false);
    const QByteArray expected = "lcdsize\r\n" +
                                AnsiText::Encode(QStringLiteral("setvar LCDfilename ") + value) + "\r\n" +
                                AnsiText::Encode(QStringLiteral("setvar LCDfilename1 ") + value) +
                                "\r\nsetvar LCDfilename2\r\nsetvar LCDfilename3\r\nsetvar LCDfilename4\r\n";
    QCOMPARE(rig.server.receivedBytes(), expected);
}

void tst_LcdWireText::cutToTheWidthInLatinLetters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    const QString prefix = QStringLiteral("$fix:1:\u00A7  ");
    // Two Chinese characters are eight Latin letters: the cut counts what the display gets.
    QTest::newRow("Chinese") << QStringLiteral("北京北京北京.avi")
                             << prefix + QStringLiteral("bei jing bei jing ");
    QTest::newRow("Windows-1252 as before")
        << QStringLiteral("Größe „Ärger“ über alles.avi") << prefix + QStringLiteral("Größe „Ärger“ über");
}

void tst_LcdWireText::cutToTheWidthInLatinLetters()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(Publisher::FileNameText(name, 1, 20, true), value);
}

QTEST_GUILESS_MAIN(tst_LcdWireText)
#include "tst_lcdwiretext.moc"
