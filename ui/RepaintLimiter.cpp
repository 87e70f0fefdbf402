// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepaintLimiter.h"

RepaintLimiter::RepaintLimiter(QList<QWidget *> widgets, int intervalMs, QObject *parent)
    : QObject(parent), m_intervalMs(intervalMs)
{
    for (QWidget *w : widgets)
        m_widgets << w;
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { setUpdatesEnabled(true); });
}

void RepaintLimiter::changed()
{
    if (m_timer.isActive())
        return; // drawn when the interval is over
    const QWidget *first = m_widgets.value(0);
    if (!first || !first->isVisible())
        return; // a hidden widget is drawn whole when it is shown
    if (!m_sinceDrawn.isValid() || m_sinceDrawn.elapsed() >= m_intervalMs) {
        m_sinceDrawn.start(); // drawn with the next pass of the event loop
        return;
    }
    setUpdatesEnabled(false);
    m_timer.start(int(qMax<qint64>(0, m_intervalMs - m_sinceDrawn.elapsed())));
}

void RepaintLimiter::setUpdatesEnabled(bool on)
{
    // Turning updates on again draws each widget whole.
    for (const QPointer<QWidget> &w : std::as_const(m_widgets))
        if (w)
            w->setUpdatesEnabled(on);
    if (on)
        m_sinceDrawn.start();
}
