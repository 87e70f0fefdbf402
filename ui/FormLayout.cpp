// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormLayout.h"

#include "FormFonts.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace {

const char FactorsProperty[] = "vellamorFormFactors";

bool isPicture(const QWidget *w)
{
    const auto *label = qobject_cast<const QLabel *>(w);
    return label && label->text().isEmpty() && !label->pixmap().isNull();
}

int scaled(int value, double factor)
{
    return int(std::lround(value * factor));
}

} // namespace

namespace FormLayout {

Factors FactorsFor(const QFont &font)
{
    const QFontMetrics metrics(font);
    // The base units of dialog units: the average width of the 52 letters in whole pixels, rounded
    // as the width of the letters over 26, plus 1, halved; and the line height.
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int averageWidth = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    Factors f;
    f.x = std::max(1.0, averageWidth / FormFonts::ReferenceAverageWidth);
    f.y = std::max(1.0, metrics.height() / FormFonts::ReferenceLineHeight);
    return f;
}

QRect Scaled(const QRect &rect, Factors factors)
{
    const int left = scaled(rect.x(), factors.x);
    const int top = scaled(rect.y(), factors.y);
    const int right = scaled(rect.x() + rect.width(), factors.x);
    const int bottom = scaled(rect.y() + rect.height(), factors.y);
    return {left, top, right - left, bottom - top};
}

QSize Scaled(const QSize &size, Factors factors)
{
    return {scaled(size.width(), factors.x), scaled(size.height(), factors.y)};
}

int ScaledWidth(int width, Factors factors)
{
    return scaled(width, factors.x);
}

Factors FactorsOf(const QWidget *window)
{
    const QVariant stored = window->property(FactorsProperty);
    if (!stored.isValid())
        return {};
    const QPointF p = stored.toPointF();
    return {p.x(), p.y()};
}

void Fit(QWidget *window)
{
    if (window->property(FactorsProperty).isValid())
        return;
    const Factors f = FactorsFor(window->font());
    window->setProperty(FactorsProperty, QPointF(f.x, f.y));
    if (f.x == 1.0 && f.y == 1.0)
        return;

    // Menus and other pop-ups size themselves.
    QList<QWidget *> controls;
    for (QWidget *control : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!control->isWindow())
            controls << control;
    QHash<const QWidget *, QRect> reference;
    for (QWidget *control : controls)
        reference.insert(control, control->geometry());

    for (QWidget *control : controls) {
        const QRect r = reference.value(control);
        if (isPicture(control)) {
            // A picture keeps its pixels; only its place moves.
            control->move(Scaled(r, f).topLeft());
            continue;
        }
        control->setGeometry(Scaled(r, f));
        if (auto *list = qobject_cast<QTreeView *>(control)) {
            QHeaderView *header = list->header();
            for (int c = 0; c < header->count(); ++c)
                header->resizeSection(c, ScaledWidth(header->sectionSize(c), f));
        }
    }
    // A text that begins inside a picture continues the picture's lettering (the maker's logo and
    // its name): it keeps its offset from the picture.
    for (QWidget *picture : controls) {
        if (!isPicture(picture))
            continue;
        const QRect p = reference.value(picture);
        for (QWidget *text : controls) {
            const QRect t = reference.value(text);
            if (text == picture || isPicture(text) || !t.intersects(p) || t.x() <= p.x() || t.x() > p.right())
                continue;
            text->move(picture->x() + (t.x() - p.x()), text->y());
        }
    }
    const QSize size = Scaled(window->size(), f);
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
}

} // namespace FormLayout
