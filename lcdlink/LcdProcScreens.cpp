// SPDX-License-Identifier: GPL-3.0-or-later
#include "LcdProcScreens.h"

#include "LcdProcProtocol.h"

#include <algorithm>

namespace {

using DisplayLayout::Widget;
using Kind = Widget::Kind;

// What is fixed about a screen: the id that every command names it by, the name given to LCDd, and
// the layout that fills it.
struct ScreenInfo {
    const char *id;
    QString name;
    DisplayLayout::Screen layout;
};

// The position in this array is also the index into m_screens, so both must keep the same order
// and length.
const std::array<ScreenInfo, DisplayLayout::ScreenCount> &screenInfo()
{
    static const std::array<ScreenInfo, DisplayLayout::ScreenCount> info{{
        {"download", QStringLiteral("Download"), DisplayLayout::Screen::Download},
        {"overview", QStringLiteral("Übersicht"), DisplayLayout::Screen::Overview},
    }};
    return info;
}

QByteArray typeOf(Kind kind)
{
    switch (kind) {
    case Kind::String:
        return "string";
    case Kind::Scroller:
        return "scroller";
    case Kind::HBar:
        return "hbar";
    case Kind::Title:
        return "title";
    }
    return "string";
}

// Blanks at a string's end cost bytes and show nothing LCDd would not show anyway.
QString withoutTrailingBlanks(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    return text.left(n);
}

} // namespace

// Forgets which screens and widgets were added, so the next update() starts again with screen_add.
// It has to run for each new connection before update(); otherwise widgets would be set on screens
// the server does not have.
void LcdProcScreens::reset(int columns, int rows, int cellWidth)
{
    m_columns = columns;
    m_rows = rows;
    m_cellWidth = cellWidth;
    m_screens = {};
}

// The result is both what is sent and what updateScreen() compares with the last arguments, so
// whatever should trigger a resend has to show up in it.
QByteArray LcdProcScreens::setArguments(const Widget &w) const
{
    const QByteArray x = QByteArray::number(w.x);
    const QByteArray y = QByteArray::number(w.y);
    switch (w.kind) {
    case Kind::String:
        return x + ' ' + y + ' ' + LcdProcProtocol::Quoted(withoutTrailingBlanks(w.text));
    case Kind::Scroller: {
        // A scroller without room shows nothing; LCDd still wants a right edge.
        const int right = w.x + std::max(0, w.width - 1);
        const QString text = w.width > 0 ? withoutTrailingBlanks(w.text) : QString();
        return x + ' ' + y + ' ' + QByteArray::number(right) + ' ' + y + " h " +
               QByteArray::number(ScrollEighths) + ' ' + LcdProcProtocol::Quoted(text);
    }
    // Adding 50 before the division rounds to the nearest pixel: 33 percent of 10 cells of 5
    // pixels is (1650 + 50) / 100 = 17. A negative percentage gives an empty bar.
    case Kind::HBar: {
        // The length is in pixels; the bar's cells are width cells of cellWidth pixels each.
        const int pixels = w.percent < 0 ? 0 : (w.percent * w.width * m_cellWidth + 50) / 100;
        return x + ' ' + y + ' ' + QByteArray::number(pixels);
    }
    case Kind::Title:
        return LcdProcProtocol::Quoted(w.text);
    }
    return {};
}

// Appends commands in the order LCDd needs them: the screen before its widgets, and each widget
// before its arguments.
void LcdProcScreens::updateScreen(QList<Command> &out, int index, const DisplayContent &content)
{
    const ScreenInfo &info = screenInfo()[std::size_t(index)];
    Screen &screen = m_screens[std::size_t(index)];
    const QByteArray sid(info.id);
    // The answer count has to follow the options: name, priority, heartbeat and duration make 4.
    // Another option in that command needs a higher count, or the answers are matched wrongly.
    if (!screen.added) {
        out << Command{"screen_add " + sid, 1};
        // LCDd answers each option of screen_set on a line of its own.
        out << Command{"screen_set " + sid + " -name " + LcdProcProtocol::Quoted(info.name) +
                           " -priority info -heartbeat off -duration " + QByteArray::number(DurationEighths),
                       4};
        // Recorded when the command is made, not when it is answered, so the next update() does
        // not add the screen again.
        screen.added = true;
    }
    for (const Widget &w : DisplayLayout::Lay(content, info.layout, m_columns, m_rows)) {
        const QByteArray wid = w.id.toLatin1();
        auto known = screen.widgets.find(w.id);
        if (known == screen.widgets.end()) {
            out << Command{"widget_add " + sid + ' ' + wid + ' ' + typeOf(w.kind), 1};
            // The empty entry never equals real arguments, because each widget kind yields at
            // least coordinates or a pair of quotes. A new widget therefore gets its widget_set in
            // the same pass.
            known = screen.widgets.insert(w.id, QByteArray());
        }
        const QByteArray args = setArguments(w);
        if (*known == args)
            continue;
        out << Command{"widget_set " + sid + ' ' + wid + ' ' + args, 1};
        *known = args;
    }
}

// Changes the record while building the list, so the caller must send every command returned;
// dropping some would leave the record ahead of the display until reset().
QList<LcdProcScreens::Command> LcdProcScreens::update(const std::optional<DisplayContent> &content)
{
    QList<Command> out;
    for (int i = 0; i < DisplayLayout::ScreenCount; ++i) {
        if (content) {
            updateScreen(out, i, *content);
        } else if (m_screens[std::size_t(i)].added) {
            out << Command{QByteArray("screen_del ") + screenInfo()[std::size_t(i)].id, 1};
            // Clears the widget record along with the added flag, so returning content builds the
            // screen from the start. With no content a second time, nothing is sent.
            m_screens[std::size_t(i)] = {};
        }
    }
    return out;
}
