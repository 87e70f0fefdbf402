// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogLineDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace {

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// Horizontal room the style leaves on each side of an item's text.
int textMargin(const QStyleOptionViewItem &option)
{
    return styleOf(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
}

// Length of the character (one or two code units) at i.
qsizetype charLength(const QString &text, qsizetype i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

qreal advance(const QFontMetricsF &fm, const QString &text, qsizetype i, qsizetype n)
{
    return n == 1 ? fm.horizontalAdvance(text.at(i)) : fm.horizontalAdvance(text.mid(i, n));
}

} // namespace

void LogLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    // Background, selection and focus as the style draws them, then the text on top.
    QStyle *style = styleOf(opt);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const int margin = textMargin(opt);
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    // The part of the row the user can see: the list scrolls sideways, so the row may start far left.
    qreal visibleLeft = textRect.left();
    qreal visibleRight = textRect.right() + 1;
    if (const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget)) {
        visibleLeft = qMax<qreal>(visibleLeft, 0);
        visibleRight = qMin<qreal>(visibleRight, view->viewport()->width());
    }
    const QFontMetricsF fm(opt.font);
    qreal x = textRect.left();
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype n = charLength(text, i);
        const qreal w = advance(fm, text, i, n);
        if (x + w > visibleLeft)
            break;
        x += w;
        i += n;
    }
    const qsizetype first = i;
    const qreal start = x;
    while (i < text.size() && x < visibleRight) {
        const qsizetype n = charLength(text, i);
        x += advance(fm, text, i, n);
        i += n;
    }
    if (i == first)
        return;

    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                  : QPalette::Text));
    painter->setClipRect(textRect, Qt::IntersectClip);
    painter->drawText(QRectF(start, textRect.top(), x - start + 1, textRect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text.mid(first, i - first));
    painter->restore();
}

namespace {

qreal textWidth(const QFontMetricsF &fm, const QString &text)
{
    qreal width = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = charLength(text, i);
        width += advance(fm, text, i, n);
        i += n;
    }
    return width;
}

} // namespace

QSize LogLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The height the style gives one line of text; the width summed character by character, which
    // for a line of a thousand characters costs far less than laying it out.
    opt.text = QStringLiteral("M");
    opt.features |= QStyleOptionViewItem::HasDisplay;
    QSize size = styleOf(opt)->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget);
    const QFontMetricsF fm(opt.font);
    size.setWidth(size.width() - qRound(fm.horizontalAdvance(u'M')) + qCeil(textWidth(fm, text)));
    return size;
}

int LogLineDelegate::lineWidth(const QFont &font, const QString &line, const QWidget *view)
{
    QStyleOptionViewItem option;
    option.font = font;
    option.widget = view;
    return 2 * textMargin(option) + qCeil(textWidth(QFontMetricsF(font), line));
}
