// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WindowList.h"

// The test double of the desktop's window list: what the test put in it, and how often it was read.
using DummyWindowList = FixedWindowList;
