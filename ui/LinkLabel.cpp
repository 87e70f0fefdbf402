// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkLabel.h"

#include <QEvent>
#include <QPalette>
#include <cmath>

namespace {

// The contrast of normal text that accessibility guidelines ask for.
constexpr double ReadableContrast = 4.5;

double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(parent), m_word(text.toHtmlEscaped())
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setCursor(Qt::PointingHandCursor);
    render();
}

double LinkLabel::Contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor LinkLabel::ReadableLinkColour(const QPalette &palette)
{
    const QColor link = palette.color(QPalette::Link);
    const QColor background = palette.color(QPalette::Window);
    if (Contrast(link, background) >= ReadableContrast)
        return link;
    // Lighter on a dark background, darker on a light one, keeping the hue.
    const bool darkBackground = luminance(background) < 0.18;
    float h = 0, s = 0, l = 0, a = 1;
    link.getHslF(&h, &s, &l, &a);
    for (int step = 1; step <= 100; ++step) {
        const float lightness =
            darkBackground ? l + (1.0f - l) * float(step) / 100.0f : l * (1.0f - float(step) / 100.0f);
        const QColor candidate = QColor::fromHslF(h, s, lightness, a);
        if (Contrast(candidate, background) >= ReadableContrast)
            return candidate;
    }
    return palette.color(QPalette::WindowText);
}

void LinkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        render();
}

void LinkLabel::render()
{
    // Qt's rich text takes a link's colour from the application once, when the text is set; the
    // colour is written into the text so that it is this label's palette, and follows it.
    setText(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline;\">%1</a>")
                .arg(m_word, ReadableLinkColour(palette()).name(QColor::HexRgb)));
}
