// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The program's own pictures. The desktop's pictures for file types come from the platform.
namespace basFileInfo {

// The program's picture (image list key "Vellamor", window icon, imgApp), the picture for
// executable files (key "exe") and the maker's logo.
QIcon AppImage();
QIcon ExeImage();
QIcon MakerLogo();

} // namespace basFileInfo
