// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

// The desktop's pictures for types of files, as a file manager shows them.
class FileTypeIcons {
public:
    virtual ~FileTypeIcons() = default;
    // The picture for files with the extension ext (without the dot), size x size pixels, asked by
    // name alone: no file is created or read. Only the last path component of ext counts. Null when
    // ext names nothing.
    virtual QIcon IconForExtension(const QString &ext, int size) = 0;
    // The picture for an existing file, judged by its name and content; null when it does not exist.
    virtual QIcon IconForFile(const QString &path, int size) = 0;
};
