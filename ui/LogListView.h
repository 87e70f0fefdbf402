// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ActivityLog.h"

#include <QTableView>

class LogListModel;

// One list of the activity log in the command view: a single column without headers or grid, one
// fixed-height row per line, as the classic list box showed it. A table rather than a list view:
// the list view lays out every row again for each row added, which at the log's ten thousand
// lines and a hundred lines a second cost a good part of a core; the table's row positions are a
// plain sum of fixed heights.
class LogListView : public QTableView {
    Q_OBJECT
public:
    // Shows list of log, which must outlive the view.
    LogListView(const ActivityLog &log, ActivityLog::List list, QWidget *parent = nullptr);

    LogListModel *logModel() const { return m_model; }
    // The selected line in full, "" when none is selected.
    QString currentLine() const;

    // The newest line becomes the selected one and is scrolled into view; the column widens to the
    // widest line, so the list scrolls sideways to its end.
    void selectLast();

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void widenFor(const QString &line);
    void fitColumn();
    void lineAppended(ActivityLog::List list, const QString &line);

    ActivityLog::List m_list;
    LogListModel *m_model = nullptr;
    int m_widest = 0;
    int m_maxCharWidth = 1; // the font's widest character
    int m_margins = 0;      // what a row needs beside its text
};
