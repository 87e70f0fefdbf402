// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ActivityLog.h"

#include <QAbstractListModel>

// One list of the activity log as rows for a view: the lines stay in the log, the model holds none
// of its own and no item per line. Rows follow the log as it appends and drops its oldest lines.
class LogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Rows over list of log, which must outlive the model.
    LogListModel(const ActivityLog &log, ActivityLog::List list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The line of a row, "" outside the list.
    QString line(int row) const;

private:
    void lineAppended(ActivityLog::List list, const QString &line, int dropped);
    void cleared();

    const ActivityLog &m_log;
    ActivityLog::List m_list;
    // The rows the views were told of, and how many lines at the front the log dropped that the
    // views still count: the log changes before it signals, so while the views hear of the drop,
    // their row r is the log's line r - m_dropped.
    int m_rows = 0;
    int m_dropped = 0;
};
