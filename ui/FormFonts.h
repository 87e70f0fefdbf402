// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// The windows were laid out for Tahoma and Courier New at 96 dpi. Sizes are given in pixels so that
// text keeps its proportion to the pixel positions of the controls whatever the screen's dpi.
namespace FormFonts {

// Tahoma 8.25 pt (11 px), the font the windows were laid out for: the average width of its
// letters A-Z and a-z and its line height, in pixels; the base of the windows' dialog units.
constexpr double ReferenceAverageWidth = 6.0;
constexpr double ReferenceLineHeight = 13.0;

// The windows' texts: the desktop's general font and size where the desktop names one (its theme,
// or the application's font set by hand), else Tahoma (in practice the packaged Liberation Sans).
// The layout grows with it (FormLayout).
QFont General(bool bold = false);
// Tahoma if installed, else the nearest sans serif (8.25 pt = 11 px, 15.75 pt = 21 px, 20.25 pt = 27 px).
// The windows' lettering of the program's and the maker's names keeps it.
QFont Tahoma(int pixelSize = 11, bool bold = false);
// Courier New if installed, else a monospace font.
QFont CourierNew(int pixelSize = 11, bool bold = false);

} // namespace FormFonts
