// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Draws a group of widgets at most once per interval however often they change: after a change
// within the interval, their drawing is held back (updates off) until the interval is over, then
// each is drawn whole, once. What the widgets hold changes at once; only the drawing waits.
class RepaintLimiter : public QObject {
    Q_OBJECT
public:
    RepaintLimiter(QList<QWidget *> widgets, int intervalMs, QObject *parent = nullptr);

    // The widgets changed.
    void changed();

private:
    void setUpdatesEnabled(bool on);

    QList<QPointer<QWidget>> m_widgets;
    int m_intervalMs;
    QElapsedTimer m_sinceDrawn;
    QTimer m_timer;
};
