// SPDX-License-Identifier: GPL-3.0-or-later
#include "basWindows.h"

#include <QtGlobal>

namespace basWindows {

bool CaptionFits(const QString &caption, const QString &pattern)
{
    // Iterative glob with backtracking to the last "*": linear enough for window captions.
    qsizetype c = 0, p = 0, starP = -1, starC = 0;
    while (c < caption.size()) {
        // Tested before the literal match, so a "*" in the caption cannot use up the pattern's "*"
        // as an ordinary character.
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starC = c;
        } else if (p < pattern.size() && pattern[p] == caption[c]) {
            ++p;
            ++c;
        } else if (starP >= 0) {
            // The last "*" takes in one more character and the rest is tried again: for "aab"
            // against "*ab", "ab" fails from index 0 and then fits from index 1.
            p = starP + 1;
            c = ++starC;
        } else {
            return false;
        }
    }
    // The caption is used up, so only stars may remain: "jaLCDs" fits "jaLCDs*".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool FindWindows(WindowList &list, const QString &pattern, QList<quint32> &handles, QStringList &captions)
{
    bool found = false;
    for (const TopLevelWindow &w : list.TopLevelWindows()) {
        if (CaptionFits(w.Caption, pattern)) {
            handles.append(w.Handle);
            captions.append(w.Caption);
            found = true;
        }
    }
    return found;
}

bool jaLCDsWindowsReady(WindowList &list)
{
    const QList<TopLevelWindow> windows = list.TopLevelWindows();
    int mark = 0;
    for (const TopLevelWindow &w : windows) {
        if (!CaptionFits(w.Caption, QStringLiteral("jaLCDs*")))
            continue;
        // The space matters: a non-dialog window captioned just "jaLCDs" leaves mark as it is. The
        // search goes on after a match, since a dialog further down still overrules it.
        if (!w.IsDialog && CaptionFits(w.Caption, QStringLiteral("jaLCDs *")) && mark == 0) {
            mark = 1;
        } else if (w.IsDialog && w.Caption == QLatin1String("jaLCDs")) {
            mark = -1; // jaLCDs is showing a message and not ready
            break;
        }
    }
    return mark == 1;
}

} // namespace basWindows
