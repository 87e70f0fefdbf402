// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

class QFont;
class QWidget;

// The windows place their controls in pixels measured for the reference font (FormFonts). Where
// another font stands in, a window grows as dialog units would: across by how much wider the real
// font's average letter is, down by how much taller its line is. Every position and size keeps its
// proportion, so the arrangement stays and each text keeps the room it was given.
namespace FormLayout {

struct Factors {
    double x = 1.0;
    double y = 1.0;
};

// How much wider and taller the font is than the reference font; never below 1, so a narrower font
// keeps the pixel layout (pictures, check marks and scroll bars do not shrink with a font).
Factors FactorsFor(const QFont &font);

// Fits a window whose controls are all placed: its fixed size, the places and sizes of its direct
// child controls and the column widths of its lists, by the factors of the window's font. Pictures
// keep their size, and a text that begins inside a picture keeps its offset from it (a logo whose
// name runs on in a label). A window is fitted once; calling it again changes nothing.
void Fit(QWidget *window);

// Keeps a fitted window within the screen's available area (frame and title bar included): where
// it is taller, the given lists give up height in proportion to theirs, each down to a few lines,
// and the controls below a list (those it spans) move up with its lower edge. Where it is wider,
// the lists and the controls spanning the same columns give up width, as far as the other
// controls allow (a row of buttons as wide as the window keeps it). What the lists cannot give
// scrolls: the controls move, as they are, into a scroll area as large as the screen allows. A window
// that fits is left alone.
void FitIntoScreen(QWidget *window, const QList<QWidget *> &lists, const QRect &available);
// The same for the primary screen's available area.
void FitIntoScreen(QWidget *window, const QList<QWidget *> &lists);

// The factors the window was fitted with; 1 and 1 before Fit.
Factors FactorsOf(const QWidget *window);

// A place or size of the reference layout as it is in a window with these factors. Edges are
// scaled, not widths, so controls that meet in the layout still meet.
QRect Scaled(const QRect &rect, Factors factors);
QSize Scaled(const QSize &size, Factors factors);
int ScaledWidth(int width, Factors factors);

} // namespace FormLayout
