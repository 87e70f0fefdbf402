// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

// Draws a log line in one line, and of its text only the characters that fall inside the list's
// visible width. A line keeps up to a thousand characters of which the list shows about a hundred;
// laying out and shaping the whole of every visible line at every repaint took most of the
// program's time while a server's long answers arrived quickly.
class LogLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The width a row needs to show `line` whole in `font`, its margins included.
    static int lineWidth(const QFont &font, const QString &line, const QWidget *view);
};
