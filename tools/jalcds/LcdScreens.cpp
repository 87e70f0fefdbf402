#include "LcdScreens.h"

namespace {

QString var(const QMap<QString, QString> &vars, const QString &name) {
    return vars.value(name);
}

} // namespace

QString LcdScreens::DisplayText(const QString &value) {
    if (value.startsWith(QLatin1String("$fix:"))) {
        const qsizetype mark = value.indexOf(QChar(0x00A7));
        if (mark >= 0)
            return value.mid(mark + 1);
    }
    return value;
}

QString LcdScreens::Fit(const QString &text, int width, bool alignRight) {
    if (width <= 0)
        return QString();
    // The display has no line breaks or control codes: each becomes a blank cell.
    QString t = text.left(width);
    for (QChar &c : t) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return alignRight ? t.rightJustified(width, QLatin1Char(' ')) : t.leftJustified(width, QLatin1Char(' '));
}

QString LcdScreens::Bar(int percent, int width) {
    if (width <= 0)
        return QString();
    const int p = qBound(0, percent, 100);
    const int filled = (p * width + 50) / 100;
    return QString(filled, QChar(0x2588)) + QString(width - filled, QChar(0x2591));
}

QStringList LcdScreens::Frame(const QMap<QString, QString> &vars, int screen, int columns, int rows,
                              const QString &version) {
    QStringList lines;
    if (vars.isEmpty()) {
        lines << Fit(QStringLiteral("jaLCDs ") + version, columns) << Fit(QString(), columns)
              << Fit(QStringLiteral("Warte auf Daten..."), columns);
    } else if (screen % ScreenCount == 0) {
        lines << Fit(DisplayText(var(vars, QStringLiteral("LCDfilename"))), columns);
        const QString percentText = var(vars, QStringLiteral("LCDpercent"));
        if (percentText.isEmpty()) {
            lines << Fit(QString(), columns);
        } else {
            const QString shown = Fit(percentText + QLatin1Char('%'), 5, true);
            lines << Bar(percentText.toInt(), columns - 5) + shown;
        }
        lines << Fit(var(vars, QStringLiteral("LCDstatus")), columns);
        lines << Fit(var(vars, QStringLiteral("LCDspeed")), columns, true);
    } else {
        const QString total = var(vars, QStringLiteral("LCDspeedtotal"));
        const int slotCount = qMin(4, rows);
        for (int x = 1; x <= slotCount; ++x) {
            const QString name = DisplayText(var(vars, QStringLiteral("LCDfilename%1").arg(x)));
            if (x == slotCount && !total.isEmpty()) {
                const QString right = QLatin1Char(' ') + total;
                lines << Fit(name, columns - int(right.size())) +
                             Fit(right, qMin<int>(columns, right.size()));
            } else {
                lines << Fit(name, columns);
            }
        }
    }
    while (lines.size() < rows)
        lines << Fit(QString(), columns);
    while (lines.size() > rows)
        lines.removeLast();
    return lines;
}

QString LcdScreens::Boxed(const QStringList &frame, const QString &caption) {
    const int width = frame.isEmpty() ? 0 : int(frame.first().size());
    QString top = QStringLiteral("+-") + caption + QLatin1Char(' ');
    top = top.left(width + 1).leftJustified(width + 1, QLatin1Char('-')) + QLatin1Char('+');
    QString out = top + QLatin1Char('\n');
    for (const QString &line : frame)
        out += QLatin1Char('|') + line + QStringLiteral("|\n");
    out += QLatin1Char('+') + QString(width, QLatin1Char('-')) + QStringLiteral("+\n");
    return out;
}
