// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

// "Open with the desktop's default program".
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // True when the desktop took the request; whether a program then started is not known here.
    virtual bool OpenUrl(const QUrl &url) = 0;
    // A plain local path, without the quoting a shell would need.
    bool OpenLocalFile(const QString &path);
};
