// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogListModel.h"

LogListModel::LogListModel(const ActivityLog &log, ActivityLog::List list, QObject *parent)
    : QAbstractListModel(parent), m_log(log), m_list(list)
{
    m_rows = int(log.lines(m_list).size());
    connect(&log, &ActivityLog::lineAppended, this, &LogListModel::lineAppended);
    connect(&log, &ActivityLog::cleared, this, &LogListModel::cleared);
}

int LogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QString LogListModel::line(int row) const
{
    const QStringList &lines = m_log.lines(m_list);
    const int at = row - m_dropped;
    // The test against m_rows hides a line the log already holds but the views have not been told
    // of. A row whose line was dropped gives a negative index here and so an empty string.
    return row < m_rows && at >= 0 && at < lines.size() ? lines.at(at) : QString();
}

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0 || role != Qt::DisplayRole)
        return QVariant();
    return line(index.row());
}

void LogListModel::lineAppended(ActivityLog::List list, const QString &, int dropped)
{
    if (list != m_list)
        return;
    const int removed = qMin(dropped, m_rows);
    if (removed > 0) {
        m_dropped = removed;
        beginRemoveRows(QModelIndex(), 0, removed - 1);
        m_rows -= removed;
        m_dropped = 0;
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), m_rows, m_rows);
    ++m_rows;
    endInsertRows();
}

void LogListModel::cleared()
{
    beginResetModel();
    m_rows = int(m_log.lines(m_list).size());
    endResetModel();
}
