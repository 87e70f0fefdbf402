// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DesktopOpener.h"

// Hands a file or address to the desktop's default program (xdg-open and its kin) through
// QDesktopServices.
class DesktopServicesOpener : public DesktopOpener {
public:
    bool OpenUrl(const QUrl &url) override;
};
