// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileTypeIcons.h"

#include <QHash>
#include <QStringList>

// File-type pictures a test decides: the picture set for an extension, else one plain picture
// for every extension that is not listed in `withoutIcon`. Records what was asked.
class DummyFileIcons : public FileTypeIcons {
public:
    QHash<QString, QIcon> icons;
    QStringList withoutIcon;
    QStringList askedExtensions;
    QStringList askedFiles;

    QIcon IconForExtension(const QString &ext, int size) override;
    QIcon IconForFile(const QString &path, int size) override;
};
