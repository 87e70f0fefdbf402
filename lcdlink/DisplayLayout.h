// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DisplayContent.h"

#include <QList>
#include <QString>
#include <QStringList>

// How the content of a character display is laid out for its size, as a list of widgets: the
// virtual LCD draws them as text, the LCDproc output sends them to LCDd. Two screens:
//   Download: the download of the moment - name, progress bar with percent, status, speed; on
//             two or three lines name and percent with speed (three: status below); with more
//             than four lines a title above
//   Overview: one slot name per line, the last line ending in the total speed
// For a given screen and size the list always holds the same widgets in the same order, whatever
// the content; only their texts, bar lengths and the split of the last overview line change.
namespace DisplayLayout {

enum class Screen { Download, Overview };
constexpr int ScreenCount = 2;

struct Widget {
    enum class Kind { String, Scroller, HBar, Title };
    Kind kind = Kind::String;
    QString id; // unique within its screen
    int x = 1;  // column of its left end, from 1
    int y = 1;  // line, from 1
    int width = 0;
    // String: already cut and padded to width. Scroller: the whole text (up to MaxScrollerText
    // characters, the last of them "…" when cut), to be moved through its width when longer.
    // Title: the title. Soft hyphens are left out.
    QString text;
    // HBar: filled share of its width, 0..100; -1 shows no bar at all.
    int percent = -1;

    friend bool operator==(const Widget &, const Widget &) = default;
};

// The most of a text a scroller moves through.
constexpr int MaxScrollerText = 300;

QList<Widget> Lay(const DisplayContent &content, Screen screen, int columns, int rows);

// The widgets drawn on a blank display of columns x rows cells, in their order (a later one
// covers an earlier one); each line exactly columns characters. A bar is drawn with "█" for
// filled and "░" for empty cells, a scroller shows the start of its text.
QStringList Render(const QList<Widget> &widgets, int columns, int rows);

// text cut to width and padded with blanks (alignRight: blanks in front). The display has no line
// breaks or control codes: each becomes a blank cell; soft hyphens are left out.
QString Fit(const QString &text, int width, bool alignRight = false);

// A bar of width cells for percent (0..100, clamped), "█" filled and "░" empty.
QString Bar(int percent, int width);

// The filled cells of a bar of width cells at percent, rounded to the nearest cell.
int FilledCells(int percent, int width);

} // namespace DisplayLayout
