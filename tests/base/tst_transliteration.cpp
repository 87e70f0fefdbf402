// SPDX-License-Identifier: GPL-3.0-or-later
// Names in a single-byte code page: what it cannot carry in Latin letters, everything it can carry
// untouched.
#include "AnsiText.h"
#include "Transliteration.h"

#include <QtTest>

using Transliteration::CodePage;

// Checks ForCodePage, which turns a text into one that a single-byte page can hold, and CanCarry,
// which tells whether a text fits already. Qt Test fills the rows of each test from the slot of
// the same name ending in _data. The first pair compares with exact results, the second demands
// that fitting text comes back unchanged, and the third takes input without an exact result and
// asks only that something fitting remains. The page is itself a column of the first two tables,
// which is why its type is declared as a metatype here.
Q_DECLARE_METATYPE(Transliteration::CodePage)

class tst_Transliteration : public QObject {
    Q_OBJECT
private slots:
    void latinLetters_data();
    void latinLetters();
    void carriedTextStaysCharacterForCharacter_data();
    void carriedTextStaysCharacterForCharacter();
    void resultAlwaysFits_data();
    void resultAlwaysFits();
};

void tst_Transliteration::latinLetters_data()
{
    QTest::addColumn<CodePage>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // These expectations are the same on both pages. The page name goes into the row's tag so that
    // a failure shows which of the two it was.
    for (const CodePage page : {CodePage::Latin1, CodePage::Windows1252}) {
        const char *p = page == CodePage::Latin1 ? "latin-1" : "windows-1252";
        QTest::addRow("%s: Cyrillic", p)
            << page << QStringLiteral("Москва 2024.avi") << QStringLiteral("Moskva 2024.avi");
        // ά becomes á and not a plain a: both pages have á (0xE1), so the accent outlives the
        // change of script.
        QTest::addRow("%s: Greek, with an accent the page has", p)
            << page << QStringLiteral("Ελληνικά.mp3") << QStringLiteral("Elleniká.mp3");
        QTest::addRow("%s: Chinese", p)
            << page << QStringLiteral("北京.mkv") << QStringLiteral("bei jing.mkv");
        QTest::addRow("%s: Japanese kana", p)
            << page << QStringLiteral("とうきょう") << QStringLiteral("toukyou");
        QTest::addRow("%s: Korean", p) << page << QStringLiteral("서울.mp3") << QStringLiteral("seoul.mp3");
        // Ł and ź are on neither page and fall back to L and z; ó, Æ and ø are on both and have to
        // stay.
        QTest::addRow("%s: Latin letters the page lacks", p)
            << page << QStringLiteral("Łódź Ærø") << QStringLiteral("Lódz Ærø");
        // U+0301 is on neither page, but e and U+0301 together make é, which is. Merely dropping
        // what does not fit would give "Cafe Ole".
        QTest::addRow("%s: a separate accent joins its letter", p)
            << page << QStringLiteral("Cafe\u0301 Ole\u0301") << QStringLiteral("Café Olé");
        // Invisible characters go without leaving a blank, unlike the pictures below; otherwise
        // this would come out as "a b c d".
        QTest::addRow("%s: direction marks and joiners go", p)
            << page << QStringLiteral("a\u200Eb\u200Dc\u200Bд") << QStringLiteral("abcd");
        // The blank before the picture is there already, and no second one may join it.
        QTest::addRow("%s: an emoji has no letters", p)
            << page << QStringLiteral("Urlaub \U0001F600.jpg") << QStringLiteral("Urlaub .jpg");
        // Two pictures in a row leave one blank between the words, not two.
        QTest::addRow("%s: a picture between two words leaves a blank", p)
            << page << QStringLiteral("Film\U0001F3AC\U0001F37FAbend") << QStringLiteral("Film Abend");
        QTest::addRow("%s: a picture with its skin tone", p)
            << page << QStringLiteral("Gut\U0001F44D\U0001F3FDja") << QStringLiteral("Gut ja");
        // At the start no blank is left behind. At the end only the one typed after "Fan" stays,
        // although five code points follow it.
        QTest::addRow("%s: a joined picture and a flag at the edges", p)
            << page << QStringLiteral("\U0001F1E9\U0001F1EAFan \U0001F468\u200D\U0001F469\u200D\U0001F467")
            << QStringLiteral("Fan ");
        QTest::addRow("%s: line and paragraph separators are blanks", p)
            << page << QStringLiteral("Teil 1\u2028Teil 2\u2029Ende") << QStringLiteral("Teil 1 Teil 2 Ende");
        QTest::addRow("%s: only the foreign part changes", p)
            << page << QStringLiteral("Über \"Москва\" & ß\\1") << QStringLiteral("Über \"Moskva\" & ß\\1");
    }
    // ISO-8859-1 has the next-line control (LCDd's quoting blanks it), Windows-1252 has not.
    QTest::newRow("windows-1252: the next-line control is a blank")
        << CodePage::Windows1252 << QStringLiteral("a\u0085b") << QStringLiteral("a b");
    // What Windows-1252 has beyond ISO-8859-1 stays there and becomes plain letters for LCDd.
    QTest::newRow("windows-1252 keeps the euro sign and dashes")
        << CodePage::Windows1252 << QStringLiteral("5€ – Œuvre „x“ Москва")
        << QStringLiteral("5€ – Œuvre „x“ Moskva");
    // One character can become several here (€ gives EUR, Œ gives OE, „ gives two commas), so the
    // result may be longer than the text.
    QTest::newRow("latin-1: euro sign, dashes and quotes")
        << CodePage::Latin1 << QStringLiteral("5€ – Œuvre „x“ Москва")
        << QStringLiteral("5EUR - OEuvre ,,x\" Moskva");
}

void tst_Transliteration::latinLetters()
{
    QFETCH(CodePage, page);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString result = Transliteration::ForCodePage(text, page);
    QCOMPARE(result, expected);
    QVERIFY(Transliteration::CanCarry(result, page));
    // A text fits exactly when nothing had to change. In the present rows text and expected differ
    // throughout, so CanCarry has to say no to each text.
    QCOMPARE(Transliteration::CanCarry(text, page), text == expected);
}

void tst_Transliteration::carriedTextStaysCharacterForCharacter_data()
{
    QTest::addColumn<CodePage>("page");
    QTest::addColumn<QString>("text");
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Every character of the page, the five undefined bytes' controls and a decomposable letter
    // beside a combining mark included: a name the page carries is never normalised or touched.
    QTest::newRow("windows-1252, all 256 bytes") << CodePage::Windows1252 << AnsiText::Decode(all);
    QTest::newRow("latin-1, all 256 characters") << CodePage::Latin1 << QString::fromLatin1(all);
    QTest::newRow("windows-1252 name")
        << CodePage::Windows1252 << QStringLiteral("Ärger über „Größe“ – 5€ ™.avi");
    // QCOMPARE takes a null and an empty QString as equal, so either may come back.
    QTest::newRow("empty") << CodePage::Latin1 << QString();
}

void tst_Transliteration::carriedTextStaysCharacterForCharacter()
{
    QFETCH(CodePage, page);
    QFETCH(QString, text);
    // Unchanged text is promised only for text that fits, so a row has to meet this first.
    QVERIFY(Transliteration::CanCarry(text, page));
    QCOMPARE(Transliteration::ForCodePage(text, page), text);
    if (page == CodePage::Windows1252)
        QCOMPARE(AnsiText::Encode(Transliteration::ForCodePage(text, page)), AnsiText::Encode(text));
}

void tst_Transliteration::resultAlwaysFits_data()
{
    QTest::addColumn<QString>("text");
    // The x keeps the halves apart: 0xD800 directly followed by 0xDFFF would be a valid pair,
    // U+103FF.
    QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + u'x' + QChar(0xDFFF);
    QTest::newRow("private use and unassigned") << QStringLiteral("\uE000\uFFFF\U0010FFFF");
    QTest::newRow("scripts mixed") << QStringLiteral("Ἀθῆναι · עִבְרִית · العربية · हिन्दी · ไทย · ქართული");
    QTest::newRow("long run") << QStringLiteral("Ж").repeated(5000);
}

void tst_Transliteration::resultAlwaysFits()
{
    QFETCH(QString, text);
    for (const CodePage page : {CodePage::Latin1, CodePage::Windows1252}) {
        const QString result = Transliteration::ForCodePage(text, page);
        QVERIFY(Transliteration::CanCarry(result, page));
        // An empty result fits every page, so the check above would pass even if all the text were
        // thrown away.
        QVERIFY(!result.isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_Transliteration)
#include "tst_transliteration.moc"
