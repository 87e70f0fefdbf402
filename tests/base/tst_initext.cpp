// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as text: how a number stands in it, and the changes of one value that leave
// every other byte of the file as it was.
#include "IniDocument.h"
#include "IniText.h"

#include <QtTest>

// Tests the settings file at two levels: IniText turns the raw bytes of one value into a number or
// a text, and IniDocument finds, replaces, adds and removes values in the whole text. Both work on
// byte arrays in memory, so no file is touched and the rows can state the exact bytes, line ends
// included.
class TestIniText : public QObject {
    Q_OBJECT

private slots:
    // Numbers read as QSettings read them, so that files written by hand read as they always did.
    void numberValues_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << QByteArray("9825") << 9825;
        // A semicolon ends the value, with or without a blank before it. A '#' does not, which is
        // why "9825 # x" further down is no number and gives 0.
        QTest::newRow("comment after") << QByteArray("9825 ; mein Port") << 9825;
        QTest::newRow("comment without blank") << QByteArray("9825;x") << 9825;
        QTest::newRow("quoted") << QByteArray("\"9825\"") << 9825;
        QTest::newRow("quoted, comment after") << QByteArray("\"9825\" ; x") << 9825;
        QTest::newRow("plus sign") << QByteArray("+9825") << 9825;
        QTest::newRow("negative") << QByteArray("-5") << -5;
        QTest::newRow("leading zero") << QByteArray("09825") << 9825;
        QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
        // One more than the largest 32-bit number gives 0, the same as text that is no number; it
        // is neither cut to the limit nor wrapped to a negative value.
        QTest::newRow("too large") << QByteArray("2147483648") << 0;
        QTest::newRow("hexadecimal") << QByteArray("0x10") << 0;
        QTest::newRow("text after") << QByteArray("9825abc") << 0;
        QTest::newRow("hash is no comment") << QByteArray("9825 # x") << 0;
        QTest::newRow("blank inside") << QByteArray("98 25") << 0;
        QTest::newRow("a list") << QByteArray("98,25") << 0;
        // Quotes keep the comma from splitting the value into a list, but "98,25" is still not a
        // whole number, so both forms give 0.
        QTest::newRow("comma in quotes") << QByteArray("\"98,25\"") << 0;
        QTest::newRow("exponent") << QByteArray("1e3") << 0;
        QTest::newRow("empty quotes") << QByteArray("\"\"") << 0;
        QTest::newRow("empty") << QByteArray("") << 0;
    }
    void numberValues()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, expected);
        QCOMPARE(IniText::NumberValue(raw), expected);
        // A value that is absent reads as 0, like an unreadable one. The check does not depend on
        // the row and simply runs with each.
        QCOMPARE(IniText::NumberValue(std::nullopt), 0);
    }

    // Only a text exactly as the program writes it is read as written by the program.
    void writtenForms_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("expected"); // as the program reads it
        QTest::newRow("plain") << QByteArray("/a/") << "/a/";
        QTest::newRow("quoted by the program") << QByteArray("\"/a,b/\"") << "/a,b/";
        // A path without a comma needs no quotes, so the program would not have written them. They
        // are therefore taken as part of the text, whereas the row above loses its quotes because
        // "/a,b/" needs them.
        QTest::newRow("quoted without need") << QByteArray("\"/a/\"") << "\"/a/\"";
        QTest::newRow("escapes") << QByteArray("/a\\tb\\\\c/") << "/a\tb\\c/";
        QTest::newRow("unknown escape") << QByteArray("/a\\qb/") << "/a\\qb/";
        QTest::newRow("backslash at the end") << QByteArray("/a\\") << "/a\\";
        QTest::newRow("hex escape of a control") << QByteArray("/\\x1f/") << QStringLiteral("/\x1f/");
        // A leading '@' is doubled in the written form and read back as one. The next row has a
        // single '@', which is no written form, and is taken as it stands; both end as "@home".
        QTest::newRow("doubled at sign") << QByteArray("@@home") << "@home";
        QTest::newRow("single at sign") << QByteArray("@home") << "@home";
        // The raw text stands for 'a', a NUL and 'b' (hex 62). Reading stops at the NUL, so 'b' is
        // lost.
        QTest::newRow("NUL ends the text") << QByteArray("@String(a\\0\\x62)") << "a";
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << QStringLiteral("caf\u00e9");
    }
    void writtenForms()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, expected);
        QCOMPARE(IniText::TextValue(raw), expected);
    }

    // One value changed; every other byte stays where it was.
    void documentEdits_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("raw"); // "<remove>" removes the value
        QTest::addColumn<QByteArray>("after");
        // The name is found without regard to case, yet the file's own spelling "tempverz" stays,
        // as do the two blanks after '=' and the blank and tab at the end of the line.
        QTest::newRow("value replaced, blanks and name kept")
            << QByteArray("[General]\ntempverz =  /alt/ \t\nx=1\n") << "TempVerz" << QByteArray("/neu/")
            << QByteArray("[General]\ntempverz =  /neu/ \t\nx=1\n");
        QTest::newRow("empty value filled")
            << QByteArray("[General]\nTempVerz=\n") << "TempVerz" << QByteArray("/neu/")
            << QByteArray("[General]\nTempVerz=/neu/\n");
        // When a name occurs twice the last line is the one that counts on reading, so that line
        // has to change; editing the first would have no effect.
        QTest::newRow("of two lines the last changes")
            << QByteArray("[General]\na=1\nA=2\n") << "a" << QByteArray("3")
            << QByteArray("[General]\na=1\nA=3\n");
        // The place is right behind "a=1", ahead of the comment and the empty line, so that these
        // keep their distance to the next section.
        QTest::newRow("new value after the section's last value")
            << QByteArray("; oben\n[General]\na=1\n; unten\n\n[Anderes]\nb=2\n") << "neu" << QByteArray("x")
            << QByteArray("; oben\n[General]\na=1\nneu=x\n; unten\n\n[Anderes]\nb=2\n");
        QTest::newRow("new value in an empty section")
            << QByteArray("[Anderes]\nb=2\n[general]\n\n") << "neu" << QByteArray("x")
            << QByteArray("[Anderes]\nb=2\n[general]\nneu=x\n\n");
        // Lines above the first section header belong to the top section, so no [General] header
        // is added for the new value.
        QTest::newRow("new value with lines before any section")
            << QByteArray("a=1\n[Anderes]\nb=2\n") << "neu" << QByteArray("x")
            << QByteArray("a=1\nneu=x\n[Anderes]\nb=2\n");
        // The last line has no line break. One must be added before the new header, or "b=2" and
        // "[General]" would run together.
        QTest::newRow("new value without a top section")
            << QByteArray("; nur ein Kommentar\n[Anderes]\nb=2") << "neu" << QByteArray("x")
            << QByteArray("; nur ein Kommentar\n[Anderes]\nb=2\n[General]\nneu=x\n");
        QTest::newRow("new value in a file of comments")
            << QByteArray("; nur ein Kommentar") << "neu" << QByteArray("x")
            << QByteArray("; nur ein Kommentar\n[General]\nneu=x\n");
        QTest::newRow("new value in an empty file")
            << QByteArray() << "neu" << QByteArray("x") << QByteArray("[General]\nneu=x\n");
        QTest::newRow("last line without its break")
            << QByteArray("[General]\na=1") << "neu" << QByteArray("x")
            << QByteArray("[General]\na=1\nneu=x\n");
        // The new line takes its CR LF from the file, so the text does not end up with mixed line
        // ends.
        QTest::newRow("CR LF line ends") << QByteArray("[General]\r\na=1\r\n") << "neu" << QByteArray("x")
                                         << QByteArray("[General]\r\na=1\r\nneu=x\r\n");
        // The literal is split in two because a hex escape in C++ takes as many hex digits as
        // follow: "\xBF" directly before "a" would be read as one escape.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "a=1\n")
                                         << "a" << QByteArray("2")
                                         << QByteArray("\xEF\xBB\xBF"
                                                       "a=2\n");
        // [Anderes] has an "a" already, but the search is limited to the top section; the value is
        // therefore new there and its namesake stays at 1.
        QTest::newRow("other sections never change")
            << QByteArray("[Anderes]\na=1\n[General]\nb=2\n") << "a" << QByteArray("3")
            << QByteArray("[Anderes]\na=1\n[General]\nb=2\na=3\n");
        // "a=1" and "A=3" both go. Were one of them left, the value would come back with the older
        // number. The "a=4" of the other section is not affected.
        QTest::newRow("removed, every line of it")
            << QByteArray("[General]\na=1\nb=2\nA=3\n[Anderes]\na=4\n") << "a" << QByteArray("<remove>")
            << QByteArray("[General]\nb=2\n[Anderes]\na=4\n");
    }
    // Applies one change and compares the whole text, then asks the same document for the value,
    // so that its text and its lookup cannot drift apart. A second removal must return false,
    // since nothing is left to remove.
    void documentEdits()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, name);
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, after);
        IniDocument doc(before);
        if (raw == "<remove>") {
            QVERIFY(doc.removeValue(name));
            QCOMPARE(doc.text(), after);
            QCOMPARE(doc.value(name), std::nullopt);
            QVERIFY(!doc.removeValue(name));
        } else {
            doc.setValue(name, raw);
            QCOMPARE(doc.text(), after);
            QCOMPARE(doc.value(name), std::optional<QByteArray>(raw));
            // Read anew, the text says the same.
            QCOMPARE(IniDocument(doc.text()).value(name), std::optional<QByteArray>(raw));
        }
    }
};

QTEST_GUILESS_MAIN(TestIniText)
#include "tst_initext.moc"
