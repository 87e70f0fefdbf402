// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>

// The variables a client sets, held back until the set they belong to is complete, so that a
// screen drawn from shown() never shows half of one download and half of another. A set is the
// single set (LCDfilename ... LCDpriority), the set of one numbered slot (LCDfilename1 ...
// LCDpriority1), or a variable of its own (LCDspeedtotal, any name the screens do not know).
// A set is complete with its last variable, when a variable of another set comes (or the first
// variables of the same set come again: the client left some out), or when flush() is called
// after a quiet time.
class VariableSets {
public:
    // A received line: "setvar NAME" (blanks NAME) or "setvar NAME VALUE"; other lines are
    // ignored. True when it completed a set, so shown() changed.
    bool takeLine(const QString &line);
    bool take(const QString &name, const QString &value);
    // Completes the open set with what it has; true when there was one.
    bool flush();
    bool hasPending() const { return !m_pending.isEmpty(); }

    // The values of complete sets.
    const QMap<QString, QString> &shown() const { return m_shown; }

private:
    bool commit();

    QMap<QString, QString> m_shown;
    QMap<QString, QString> m_pending;
    int m_openSet = -1;    // set of the pending values: 0 single, 1..4 a slot
    int m_lastMember = -1; // place in its set of the last pending variable
};
