// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayLayout.h"

#include <algorithm>

namespace DisplayLayout {

namespace {

using Kind = Widget::Kind;

constexpr int PercentCells = 5; // " 100%" beside the bar
constexpr QChar SoftHyphen(0x00AD);

// A soft hyphen only says where a word may break; a display that never breaks shows nothing of it.
QString withoutSoftHyphens(const QString &text)
{
    if (!text.contains(SoftHyphen))
        return text;
    QString t = text;
    t.remove(SoftHyphen);
    return t;
}

// A scroller's text up to MaxScrollerText characters: an odd name of thousands costs its own
// line and no more (LCDd drops a client whose command does not fit its buffer).
QString scrollerText(const QString &text)
{
    const QString t = withoutSoftHyphens(text);
    if (t.size() <= MaxScrollerText)
        return t;
    qsizetype keep = MaxScrollerText - 1;
    if (t.at(keep - 1).isHighSurrogate())
        --keep; // never half a character
    return t.left(keep) + QChar(0x2026);
}

// The text is fitted here, so it always has exactly w.width characters; a negative width becomes 0
// and gives an empty text.
Widget string(const QString &id, int x, int y, int width, const QString &text, bool alignRight = false)
{
    Widget w;
    w.kind = Kind::String;
    w.id = id;
    w.x = x;
    w.y = y;
    w.width = std::max(0, width);
    w.text = Fit(text, w.width, alignRight);
    return w;
}

Widget scroller(const QString &id, int y, int width, const QString &text)
{
    Widget w;
    w.kind = Kind::Scroller;
    w.id = id;
    w.y = y;
    w.width = std::max(0, width);
    w.text = scrollerText(text);
    return w;
}

QString percentText(const DisplayContent &c)
{
    return c.Percent.isEmpty() ? QString() : c.Percent + u'%';
}

// "57%" on the left and the speed on the right of one line; cut from the right when both do not fit.
QString percentAndSpeed(const DisplayContent &c, int columns)
{
    const QString left = percentText(c);
    const QString &right = c.Speed;
    if (left.isEmpty())
        return Fit(right, columns, true);
    // The 1 is the smallest gap between the two. "57%" and "12,3 KB/s" need 3 + 1 + 9 = 13 cells:
    // on 16 columns they stand 4 blanks apart, on 12 columns the line below cuts them to "57% 12,3
    // KB/".
    if (left.size() + 1 + right.size() <= columns)
        return left + QString(columns - left.size() - right.size(), u' ') + right;
    return Fit(left + u' ' + right, columns);
}

void layDownload(QList<Widget> &out, const DisplayContent &c, int columns, int rows)
{
    int top = 1;
    if (rows > 4) {
        Widget t;
        t.kind = Kind::Title;
        t.id = QStringLiteral("title");
        t.width = columns;
        t.text = QStringLiteral("Download");
        out << t;
        top = 2;
    }
    out << scroller(QStringLiteral("name"), top, columns, c.Name);
    if (rows >= 4) {
        Widget bar;
        bar.kind = Kind::HBar;
        bar.id = QStringLiteral("bar");
        bar.y = top + 1;
        bar.width = std::max(0, columns - PercentCells);
        // An empty percent still yields a bar widget, marked -1, so that the list keeps the same
        // widgets. Text that is not a whole number converts to 0 and shows an empty bar.
        bar.percent = c.Percent.isEmpty() ? -1 : std::clamp(c.Percent.toInt(), 0, 100);
        out << bar;
        // On 20 columns the bar takes cells 1 to 15 and the percent starts at 16. On 3 columns the
        // bar has width 0 and the percent takes the whole line.
        const int cells = std::min(PercentCells, columns);
        out << string(QStringLiteral("percent"), columns - cells + 1, top + 1, cells, percentText(c), true);
        out << string(QStringLiteral("status"), 1, top + 2, columns, c.Status);
        out << string(QStringLiteral("speed"), 1, top + 3, columns, c.Speed, true);
    } else if (rows >= 2) {
        // A display of one line never gets here and shows the name alone.
        out << string(QStringLiteral("info"), 1, 2, columns, percentAndSpeed(c, columns));
        if (rows == 3)
            out << string(QStringLiteral("status"), 1, 3, columns, c.Status);
    }
}

void layOverview(QList<Widget> &out, const DisplayContent &c, int columns, int rows)
{
    const int slotLines = std::min<int>(rows, int(c.Slots.size()));
    for (int x = 1; x <= slotLines; ++x) {
        const QString id = QStringLiteral("slot%1").arg(x);
        if (x < slotLines) {
            out << scroller(id, x, columns, c.Slots.at(x - 1));
            continue;
        }
        // The last slot's line ends in the total speed, with one blank before it.
        const QString right = c.SpeedTotal.isEmpty() ? QString() : u' ' + c.SpeedTotal;
        // For "12,3 KB/s" on 20 columns this is 10 cells: the name keeps 10 and the total starts
        // at column 11. Without a total it is 0, and an empty widget is still added at column 21
        // to keep the list's shape.
        const int rightCells = std::min<int>(columns, int(right.size()));
        out << scroller(id, x, columns - rightCells, c.Slots.at(x - 1));
        out << string(QStringLiteral("total"), columns - rightCells + 1, x, rightCells, right);
    }
}

void put(QString &line, int x, const QString &text)
{
    // x from 1; whatever lies past the line's end is cut off.
    const int from = x - 1;
    // Also catches the empty total, whose column lies just past the end of the line.
    if (from < 0 || from >= line.size())
        return;
    // Replaces exactly as many characters as it inserts, so the line keeps its length.
    const int n = std::min<int>(int(text.size()), int(line.size()) - from);
    line.replace(from, n, text.left(n));
}

QString titleText(const QString &title, int columns)
{
    // As LCDd draws a title: filled cells, a blank, the title, a blank, filled cells.
    QString t = QStringLiteral("## ") + title + u' ';
    // "Download" on 20 columns makes 12 characters so far and gets 8 filled cells; a longer title
    // is cut by Fit.
    if (t.size() < columns)
        t += QString(columns - t.size(), u'#');
    return Fit(t, columns);
}

} // namespace

QList<Widget> Lay(const DisplayContent &content, Screen screen, int columns, int rows)
{
    QList<Widget> out;
    if (columns < 1 || rows < 1)
        return out;
    if (screen == Screen::Download)
        layDownload(out, content, columns, rows);
    else
        layOverview(out, content, columns, rows);
    return out;
}

QStringList Render(const QList<Widget> &widgets, int columns, int rows)
{
    QStringList lines;
    for (int r = 0; r < rows; ++r)
        lines << QString(std::max(0, columns), u' ');
    for (const Widget &w : widgets) {
        // Keeps the index into lines valid when the widgets were laid out for a taller display.
        if (w.y < 1 || w.y > rows)
            continue;
        QString &line = lines[w.y - 1];
        switch (w.kind) {
        case Kind::String:
        case Kind::Scroller:
            // A string already has its width and comes out unchanged; a scroller is cut to its
            // start here.
            put(line, w.x, Fit(w.text, w.width));
            break;
        case Kind::HBar:
            // A negative percent draws blanks over the bar's cells, whereas 0 draws a row of empty
            // cells.
            put(line, w.x, w.percent < 0 ? QString(w.width, u' ') : Bar(w.percent, w.width));
            break;
        case Kind::Title:
            put(line, 1, titleText(w.text, columns));
            break;
        }
    }
    return lines;
}

QString Fit(const QString &text, int width, bool alignRight)
{
    if (width <= 0)
        return QString();
    QString t = withoutSoftHyphens(text).left(width);
    for (QChar &c : t) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return alignRight ? t.rightJustified(width, u' ') : t.leftJustified(width, u' ');
}

int FilledCells(int percent, int width)
{
    if (width <= 0)
        return 0;
    // Adding 50 before the division rounds to the nearest cell: 57 % of 15 cells is (855 + 50) /
    // 100 = 9, 1 % is 65 / 100 = 0.
    return (std::clamp(percent, 0, 100) * width + 50) / 100;
}

QString Bar(int percent, int width)
{
    if (width <= 0)
        return QString();
    const int filled = FilledCells(percent, width);
    // The clamped percent keeps filled between 0 and width, so the second count cannot go
    // negative.
    return QString(filled, QChar(0x2588)) + QString(width - filled, QChar(0x2591));
}

} // namespace DisplayLayout
