// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of a character display for its size: what each screen shows on 16x2, 20x2, 20x4,
// 40x4 and the sizes around them, and that a screen's widgets stay the same set whatever the
// content (an output that updates widgets relies on it).
#include "DisplayLayout.h"

#include <QtTest>

using DisplayLayout::Screen;
using Kind = DisplayLayout::Widget::Kind;

// Each table row travels from a _data function to its test as QVariants, which is why the content
// struct and the screen enum are declared as metatypes for addColumn and QFETCH. The tests feed
// such content to Lay, which yields positioned widgets, and compare either the widgets themselves
// or the lines Render draws from them. No display or server is involved, and the tests share only
// constant strings and helper functions, so they can run in any order.
Q_DECLARE_METATYPE(DisplayContent)
Q_DECLARE_METATYPE(DisplayLayout::Screen)

namespace {

// One-character strings rather than characters, so that repeated() can build the expected bars: a
// full block for a filled cell, a light shade for an empty one.
const QString Full(1, QChar(0x2588));
const QString Empty(1, QChar(0x2591));

// Sample content that rows copy and then alter in one or two fields. Percent holds the digits
// alone; the expected frames show the layout adding the sign. The fourth slot name has 24
// characters, so it has to be cut on a 20-column line.
DisplayContent film()
{
    DisplayContent c;
    c.Name = QStringLiteral("Film.avi");
    c.Percent = QStringLiteral("57");
    c.Status = QStringLiteral("Transferring...");
    c.Speed = QStringLiteral("12,3 KB/s");
    c.Slots = QStringList{QStringLiteral("Film.avi"), QStringLiteral("Musik.mp3"),
                          QStringLiteral("Linux.iso"), QStringLiteral("Noch ein langer Name.mkv")};
    c.SpeedTotal = QStringLiteral("1,2 MB/s");
    return c;
}

// Reduces a layout to "id:kind@y" per widget, in list order. Column, width and text are left out,
// so two layouts that differ only in those still compare equal, while a missing, reordered or
// moved line shows up.
QStringList ids(const QList<DisplayLayout::Widget> &widgets)
{
    QStringList out;
    for (const auto &w : widgets)
        out << w.id + u':' + QString::number(int(w.kind)) + u'@' + QString::number(w.y);
    return out;
}

} // namespace

class tst_DisplayLayout : public QObject {
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void sameWidgetsWhateverTheContent_data();
    void sameWidgetsWhateverTheContent();
    void barCells_data();
    void barCells();
    void scrollerKeepsWholeName();
    void scrollerTextIsCapped_data();
    void scrollerTextIsCapped();
};

// There is no column for the number of rows: frames() takes it from the length of the expected
// list, so adding a line to a case also changes the display size it asks for.
void tst_DisplayLayout::frames_data()
{
    QTest::addColumn<DisplayContent>("content");
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("lines");

    const DisplayContent c = film();
    // The percentage takes the last five cells, leaving 15 for the bar: 57 * 15 / 100 = 8.55,
    // rounded to 9 filled and 6 empty. At 40 columns the bar has 35 cells: 19.95 gives 20 filled
    // and 15 empty.
    QTest::newRow("download 20x4") << c << Screen::Download << 20
                                   << QStringList{QStringLiteral("Film.avi            "),
                                                  Full.repeated(9) + Empty.repeated(6) +
                                                      QStringLiteral("  57%"),
                                                  QStringLiteral("Transferring...     "),
                                                  QStringLiteral("           12,3 KB/s")};
    QTest::newRow("download 40x4") << c << Screen::Download << 40
                                   << QStringList{QStringLiteral("Film.avi").leftJustified(40),
                                                  Full.repeated(20) + Empty.repeated(15) +
                                                      QStringLiteral("  57%"),
                                                  QStringLiteral("Transferring...").leftJustified(40),
                                                  QStringLiteral("12,3 KB/s").rightJustified(40)};
    // With two lines there is room for neither bar nor status: the percentage stands at the left
    // and the speed at the right of the second line.
    QTest::newRow("download 16x2") << c << Screen::Download << 16
                                   << QStringList{QStringLiteral("Film.avi        "),
                                                  QStringLiteral("57%    12,3 KB/s")};
    QTest::newRow("download 20x2") << c << Screen::Download << 20
                                   << QStringList{QStringLiteral("Film.avi            "),
                                                  QStringLiteral("57%        12,3 KB/s")};
    // Three lines keep the two-line form and add the status; the bar appears in the four-line
    // case.
    QTest::newRow("download 20x3, status below")
        << c << Screen::Download << 20
        << QStringList{QStringLiteral("Film.avi            "), QStringLiteral("57%        12,3 KB/s"),
                       QStringLiteral("Transferring...     ")};
    QTest::newRow("download 20x1, the name alone")
        << c << Screen::Download << 20 << QStringList{QStringLiteral("Film.avi            ")};
    QTest::newRow("download 20x5, a title above")
        << c << Screen::Download << 20
        << QStringList{QStringLiteral("## Download ########"), QStringLiteral("Film.avi            "),
                       Full.repeated(9) + Empty.repeated(6) + QStringLiteral("  57%"),
                       QStringLiteral("Transferring...     "), QStringLiteral("           12,3 KB/s")};

    // "100%" has 4 characters and the speed 11, so with one blank between them they fill 16
    // columns exactly.
    DisplayContent wide = c;
    wide.Percent = QStringLiteral("100");
    wide.Speed = QStringLiteral("1023,9 KB/s");
    QTest::newRow("download 16x2, widest values meet")
        << wide << Screen::Download << 16
        << QStringList{QStringLiteral("Film.avi        "), QStringLiteral("100% 1023,9 KB/s")};
    // One more digit makes 17 characters; the percentage and the blank stay, and the speed loses
    // its final "s".
    wide.Speed = QStringLiteral("1023,99 KB/s");
    QTest::newRow("download 16x2, too wide: cut from the right")
        << wide << Screen::Download << 16
        << QStringList{QStringLiteral("Film.avi        "), QStringLiteral("100% 1023,99 KB/")};
    // An empty percentage must not leave a lone "%" behind; its cells turn blank and the speed
    // keeps its place.
    DisplayContent nothing = c;
    nothing.Percent.clear();
    QTest::newRow("download 16x2, no percent")
        << nothing << Screen::Download << 16
        << QStringList{QStringLiteral("Film.avi        "), QStringLiteral("       12,3 KB/s")};

    // The total shares the last line with the last slot. It takes 8 cells plus a separating blank,
    // so the name gets 20 - 9 = 11 characters, "Noch ein la".
    QTest::newRow("overview 20x4") << c << Screen::Overview << 20
                                   << QStringList{QStringLiteral("Film.avi            "),
                                                  QStringLiteral("Musik.mp3           "),
                                                  QStringLiteral("Linux.iso           "),
                                                  QStringLiteral("Noch ein la 1,2 MB/s")};
    // Only the first two of the four slots are shown, and the second is cut to 16 - 9 = 7
    // characters.
    QTest::newRow("overview 16x2, as many slots as lines")
        << c << Screen::Overview << 16
        << QStringList{QStringLiteral("Film.avi        "), QStringLiteral("Musik.m 1,2 MB/s")};
    QTest::newRow("overview 40x4") << c << Screen::Overview << 40
                                   << QStringList{
                                          QStringLiteral("Film.avi").leftJustified(40),
                                          QStringLiteral("Musik.mp3").leftJustified(40),
                                          QStringLiteral("Linux.iso").leftJustified(40),
                                          QStringLiteral("Noch ein langer Name.mkv").leftJustified(31) +
                                              QStringLiteral(" 1,2 MB/s")};
    DisplayContent two = c;
    two.Slots = QStringList{QStringLiteral("Eins.avi"), QStringLiteral("Zwei.avi"), QString(), QString()};
    QTest::newRow("overview 20x4, empty slots stay blank")
        << two << Screen::Overview << 20
        << QStringList{QStringLiteral("Eins.avi            "), QStringLiteral("Zwei.avi            "),
                       QString(20, u' '), QStringLiteral("            1,2 MB/s")};
    // The total has 20 characters for 16 columns. It keeps its first 15, the first cell stays
    // blank, and nothing of the slot name remains on that line.
    DisplayContent narrow = c;
    narrow.SpeedTotal = QStringLiteral("1023,9 KB/s und mehr");
    QTest::newRow("overview 16x2, total wider than the line")
        << narrow << Screen::Overview << 16
        << QStringList{QStringLiteral("Film.avi        "), QStringLiteral(" 1023,9 KB/s und")};
    // Each control code becomes one blank of its own, so carriage return plus line feed leaves two
    // between "a" and "b".
    DisplayContent controls = c;
    controls.Name = QStringLiteral("a\r\nb\tc");
    QTest::newRow("control codes blank")
        << controls << Screen::Download << 16
        << QStringList{QStringLiteral("a  b c          "), QStringLiteral("57%    12,3 KB/s")};
    // The soft hyphens go before the text is cut: the name then has 21 characters and loses just
    // its last one at 20 columns.
    DisplayContent hyphens = c;
    hyphens.Name = QStringLiteral("Kon\u00ADzert\u00ADmit\u00ADschnitt.mkv");
    hyphens.Status = QStringLiteral("Trans\u00ADferring...");
    QTest::newRow("soft hyphens take no cell")
        << hyphens << Screen::Download << 20
        << QStringList{QStringLiteral("Konzertmitschnitt.mk"),
                       Full.repeated(9) + Empty.repeated(6) + QStringLiteral("  57%"),
                       QStringLiteral("Transferring...     "), QStringLiteral("           12,3 KB/s")};
}

void tst_DisplayLayout::frames()
{
    QFETCH(DisplayContent, content);
    QFETCH(Screen, screen);
    QFETCH(int, columns);
    QFETCH(QStringList, lines);
    const int rows = int(lines.size());
    const QStringList frame =
        DisplayLayout::Render(DisplayLayout::Lay(content, screen, columns, rows), columns, rows);
    QCOMPARE(frame, lines);
    // The frame already equals the expected lines here, so this also catches a table row typed
    // with the wrong number of characters.
    for (const QString &line : frame)
        QCOMPARE(line.size(), qsizetype(columns));
}

void tst_DisplayLayout::sameWidgetsWhateverTheContent_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    // The last size, 20x5, covers the download layout that has a title line.
    for (const auto &[c, r] :
         {std::pair{16, 2}, std::pair{20, 2}, std::pair{20, 4}, std::pair{40, 4}, std::pair{20, 5}}) {
        QTest::addRow("download %dx%d", c, r) << Screen::Download << c << r;
        QTest::addRow("overview %dx%d", c, r) << Screen::Overview << c << r;
    }
}

void tst_DisplayLayout::sameWidgetsWhateverTheContent()
{
    QFETCH(Screen, screen);
    QFETCH(int, columns);
    QFETCH(int, rows);
    DisplayContent full = film();
    // One slot per display row, in the blank content too, so that the contents differ in their
    // text and not in their number of slots.
    full.Slots = QStringList(rows, QStringLiteral("Name"));
    DisplayContent blank;
    blank.Slots = QStringList(rows, QString());
    DisplayContent other = full;
    other.SpeedTotal.clear();
    // Out of range on purpose: a percentage above 100 must not change the set of widgets either.
    other.Percent = QStringLiteral("150");
    const QStringList expected = ids(DisplayLayout::Lay(full, screen, columns, rows));
    // Two empty lists would compare equal, so a layout without widgets has to fail here.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(ids(DisplayLayout::Lay(blank, screen, columns, rows)), expected);
    QCOMPARE(ids(DisplayLayout::Lay(other, screen, columns, rows)), expected);
    // Every widget stays on the display, and no two share an id.
    QSet<QString> seen;
    for (const auto &w : DisplayLayout::Lay(full, screen, columns, rows)) {
        QVERIFY2(w.y >= 1 && w.y <= rows, qPrintable(w.id));
        // Columns count from 1, so the last cell is x + width - 1: a widget at 1 with width 20
        // ends at column 20.
        QVERIFY2(w.x >= 1 && w.x + w.width - 1 <= columns, qPrintable(w.id));
        QVERIFY(!seen.contains(w.id));
        seen.insert(w.id);
    }
}

void tst_DisplayLayout::barCells_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("filled");
    QTest::newRow("0") << 0 << 15 << 0;
    QTest::newRow("57 of 15") << 57 << 15 << 9;
    // 10 * 15 / 100 is 1.5 cells, which gives 2.
    QTest::newRow("half a cell rounds up") << 10 << 15 << 2;
    QTest::newRow("100") << 100 << 15 << 15;
    QTest::newRow("over 100 clamps") << 150 << 15 << 15;
    QTest::newRow("negative clamps") << -5 << 15 << 0;
    QTest::newRow("no width") << 50 << 0 << 0;
}

void tst_DisplayLayout::barCells()
{
    QFETCH(int, percent);
    QFETCH(int, width);
    QFETCH(int, filled);
    QCOMPARE(DisplayLayout::FilledCells(percent, width), filled);
    // The bar fills its width whatever the percentage; with width 0 both parts are empty strings.
    QCOMPARE(DisplayLayout::Bar(percent, width), Full.repeated(filled) + Empty.repeated(width - filled));
}

void tst_DisplayLayout::scrollerKeepsWholeName()
{
    // The name is handed on whole, so a display that scrolls can show all of it; drawn as text it
    // shows its start.
    DisplayContent c = film();
    c.Name = QStringLiteral("Ein sehr langer Dateiname, der nicht passt.avi");
    const auto widgets = DisplayLayout::Lay(c, Screen::Download, 16, 2);
    // Relies on the name being the first widget of the download layout.
    QCOMPARE(widgets.first().kind, Kind::Scroller);
    QCOMPARE(widgets.first().text, c.Name);
    QCOMPARE(widgets.first().width, 16);
    QCOMPARE(DisplayLayout::Render(widgets, 16, 2).first(), QStringLiteral("Ein sehr langer "));
}

// A name of thousands of characters (an ed2k link can carry one) is cut to MaxScrollerText
// characters, the last one "…", in every scroller; never between the two halves of a character.
void tst_DisplayLayout::scrollerTextIsCapped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const int max = DisplayLayout::MaxScrollerText;
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("just fits") << QString(max, u'a') << QString(max, u'a');
    // The ellipsis counts towards the limit, so max - 1 characters of the name remain before it.
    QTest::newRow("one more") << QString(max + 1, u'a') << QString(max - 1, u'a') + ellipsis;
    QTest::newRow("ten thousand") << QString(10000, u'b') << QString(max - 1, u'b') + ellipsis;
    const QString smiley = QStringLiteral("\U0001F600");
    // The smiley takes two UTF-16 units, at positions max - 1 and max. Keeping max - 1 units would
    // split it, so it is dropped whole and the result is one unit shorter than the limit.
    QTest::newRow("a pair at the cut")
        << QString(max - 2, u'c') + smiley + QString(10, u'c') << QString(max - 2, u'c') + ellipsis;
    // The length is measured after the hyphens are removed: max + 50 units shrink to max, and no
    // ellipsis is added.
    QTest::newRow("soft hyphens do not count")
        << QString(max, u'd') + QString(50, QChar(0x00AD)) << QString(max, u'd');
}

void tst_DisplayLayout::scrollerTextIsCapped()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    DisplayContent c = film();
    c.Name = name;
    // Two slots on a four-line overview: every scroller found must carry the expected text, so an
    // empty one for an absent slot would fail the comparison.
    c.Slots = QStringList{name, name};
    for (const Screen screen : {Screen::Download, Screen::Overview}) {
        int scrollers = 0;
        for (const DisplayLayout::Widget &w : DisplayLayout::Lay(c, screen, 20, 4)) {
            if (w.kind != Kind::Scroller)
                continue;
            ++scrollers;
            QCOMPARE(w.text, text);
        }
        // Without this count, a layout that has no scroller at all would pass, since the loop
        // would compare nothing.
        QVERIFY(scrollers > 0);
    }
}

// The test class is defined in this source file, so its moc output has to be included after it.
// The guiless main creates a core application only, which is enough for layouts made of text.
QTEST_GUILESS_MAIN(tst_DisplayLayout)
#include "tst_displaylayout.moc"
