// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogListView.h"

#include "FormFonts.h"
#include "LogLineDelegate.h"
#include "LogListModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

LogListView::LogListView(const ActivityLog &log, ActivityLog::List list, QWidget *parent)
    : QTableView(parent), m_list(list)
{
    setFont(FormFonts::CourierNew(11, true));
    QPalette pal = palette();
    const QColor grey(0xC0, 0xC0, 0xC0);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::black);
        pal.setColor(group, QPalette::Text, grey);
        // The selected line keeps the list's colours inverted, as the classic list box drew it.
        pal.setColor(group, QPalette::Highlight, grey);
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    setPalette(pal);
    setAutoFillBackground(true);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTextElideMode(Qt::ElideNone);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    m_maxCharWidth = qMax(1, QFontMetrics(font()).maxWidth());
    m_margins = LogLineDelegate::lineWidth(font(), QString(), this);
    auto *delegate = new LogLineDelegate(this);
    setItemDelegate(delegate);

    m_model = new LogListModel(log, list, this);
    setModel(m_model);

    // Every row as high as one line of the list's font; no row is measured.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(delegate->sizeHint(option, QModelIndex()).height());
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(1);

    const QStringList &lines = log.lines(list);
    for (const QString &line : lines)
        widenFor(line);
    if (m_widest == 0)
        widenFor(QString());
    connect(&log, &ActivityLog::lineAppended, this,
            [this](ActivityLog::List l, const QString &line, int) { lineAppended(l, line); });
    connect(&log, &ActivityLog::cleared, this, [this] {
        m_widest = 0;
        widenFor(QString());
    });
}

QString LogListView::currentLine() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->line(current.row()) : QString();
}

void LogListView::widenFor(const QString &line)
{
    // Most lines are no wider than one seen before, which their length tells without measuring
    // them, as long as they keep to the characters of the font itself (others may come wider from
    // a fallback font).
    if (m_widest > 0 && m_margins + line.size() * m_maxCharWidth <= m_widest &&
        std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x0300; }))
        return;
    const int width = LogLineDelegate::lineWidth(font(), line, this);
    if (width <= m_widest && m_widest > 0)
        return;
    m_widest = qMax(m_widest, width);
    fitColumn();
}

void LogListView::fitColumn()
{
    // At least as wide as the list, so the selection runs across the whole row; wider only for a
    // line that needs it, so the list scrolls sideways only then.
    const int width = qMax(m_widest, viewport()->width());
    if (columnWidth(0) != width)
        setColumnWidth(0, width);
}

bool LogListView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::Resize)
        return QTableView::viewportEvent(event);
    // The visible part changes when a scroll bar comes or goes (the sideways one comes after the
    // line that needs it was scrolled to): the column keeps filling it, and the newest line,
    // when it is the selected one, stays in sight.
    fitColumn();
    const bool result = QTableView::viewportEvent(event);
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == m_model->rowCount() - 1)
        scrollTo(current);
    return result;
}

void LogListView::lineAppended(ActivityLog::List list, const QString &line)
{
    if (list == m_list)
        widenFor(line);
}

void LogListView::selectLast()
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    setCurrentIndex(m_model->index(rows - 1, 0));
    scrollToBottom();
}
