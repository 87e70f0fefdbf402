// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WindowList.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace basWindows {

// "*" stands for any run of characters (none included); everything else for itself, case counts.
bool CaptionFits(const QString &caption, const QString &pattern);

// Appends every window whose caption fits pattern, in list order, to handles and captions
// (both numbered from 1 by their users, i.e. index 0 is the first match). True when one matched.
// On X11 there is one list for the whole screen, searched from its top.
bool FindWindows(WindowList &list, const QString &pattern, QList<quint32> &handles, QStringList &captions);

// jaLCDs counts as ready when a non-dialog window's caption fits "jaLCDs *" and no dialog is
// captioned exactly "jaLCDs", wherever it stands in the list.
bool jaLCDsWindowsReady(WindowList &list);

} // namespace basWindows
