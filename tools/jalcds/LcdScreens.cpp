// SPDX-License-Identifier: GPL-3.0-or-later
#include "LcdScreens.h"

#include "DisplayContent.h"
#include "DisplayLayout.h"

namespace {

// A variable that was never set reads as an empty text, just like one that was blanked.
QString var(const QMap<QString, QString> &vars, const QString &name)
{
    return vars.value(name);
}

// The variables as the display content they describe.
DisplayContent contentOf(const QMap<QString, QString> &vars)
{
    DisplayContent c;
    c.Name = LcdScreens::DisplayText(var(vars, QStringLiteral("LCDfilename")));
    c.Percent = var(vars, QStringLiteral("LCDpercent"));
    c.Status = var(vars, QStringLiteral("LCDstatus"));
    c.Speed = var(vars, QStringLiteral("LCDspeed"));
    for (int x = 1; x <= 4; ++x)
        c.Slots << LcdScreens::DisplayText(var(vars, QStringLiteral("LCDfilename%1").arg(x)));
    c.SpeedTotal = var(vars, QStringLiteral("LCDspeedtotal"));
    return c;
}

} // namespace

QString LcdScreens::DisplayText(const QString &value)
{
    if (value.startsWith(QLatin1String("$fix:"))) {
        // The first mark ends the prefix, so "$fix:20:§A§B" gives "A§B". Without a mark the value
        // is shown whole, prefix included.
        const qsizetype mark = value.indexOf(QChar(0x00A7));
        if (mark >= 0)
            return value.mid(mark + 1);
    }
    return value;
}

// The version matters only while no variable is set; one variable, even with an empty value, is
// enough to switch to the real screens.
QStringList LcdScreens::Frame(const QMap<QString, QString> &vars, int screen, int columns, int rows,
                              const QString &version)
{
    using DisplayLayout::Fit;
    QStringList lines;
    if (vars.isEmpty()) {
        lines << Fit(QStringLiteral("jaLCDs ") + version, columns) << Fit(QString(), columns)
              << Fit(QStringLiteral("Warte auf Daten..."), columns);
        // The greeting has three rows and is brought to the height asked for: with 4 rows a blank
        // one is added, with 2 the waiting text is dropped.
        while (lines.size() < rows)
            lines << Fit(QString(), columns);
        while (lines.size() > rows)
            lines.removeLast();
        return lines;
    }
    // Even numbers choose the download, all others the overview, so a number out of range still
    // gives a screen.
    const auto which =
        screen % ScreenCount == 0 ? DisplayLayout::Screen::Download : DisplayLayout::Screen::Overview;
    return DisplayLayout::Render(DisplayLayout::Lay(contentOf(vars), which, columns, rows), columns, rows);
}

// The width is taken from the first row, so the right border is straight only if all rows are
// equally long.
QString LcdScreens::Boxed(const QStringList &frame, const QString &caption)
{
    const int width = frame.isEmpty() ? 0 : int(frame.first().size());
    QString top = QStringLiteral("+-") + caption + QLatin1Char(' ');
    // The border is width + 2 characters long. With width 20 and caption "12:00:00", the 11
    // characters so far are filled with '-' to 21 and the corner makes 22. A longer caption is
    // cut; an empty frame leaves "++".
    top = top.left(width + 1).leftJustified(width + 1, QLatin1Char('-')) + QLatin1Char('+');
    QString out = top + QLatin1Char('\n');
    for (const QString &line : frame)
        out += QLatin1Char('|') + line + QStringLiteral("|\n");
    out += QLatin1Char('+') + QString(width, QLatin1Char('-')) + QStringLiteral("+\n");
    return out;
}
