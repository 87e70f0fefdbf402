#pragma once

#include <QFont>

// The windows were laid out for Tahoma and Courier New at 96 dpi. Sizes are given in pixels so that
// text keeps its proportion to the pixel positions of the controls whatever the screen's dpi.
namespace FormFonts {

// Tahoma if installed, else the nearest sans serif (8.25 pt = 11 px, 15.75 pt = 21 px, 20.25 pt = 27 px).
QFont Tahoma(int pixelSize = 11, bool bold = false);
// Courier New if installed, else a monospace font.
QFont CourierNew(int pixelSize = 11, bool bold = false);

} // namespace FormFonts
