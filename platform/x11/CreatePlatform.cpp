// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Platform.h"

// Supplies the X11 implementation of Platform; the caller owns the result.
std::unique_ptr<Platform> CreatePlatform()
{
    return std::make_unique<X11Platform>();
}
