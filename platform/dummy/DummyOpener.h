// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DesktopOpener.h"

#include <QList>

// Records what would have been opened and answers with `result`; starts nothing.
class DummyOpener : public DesktopOpener {
public:
    QList<QUrl> opened;
    bool result = true;

    bool OpenUrl(const QUrl &url) override
    {
        opened.append(url);
        return result;
    }
};
