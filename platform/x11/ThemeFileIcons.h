// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileTypeIcons.h"

#include <QMimeDatabase>

// File-type pictures from the icon theme: the type by name (QMimeDatabase), its picture from the
// theme, else its generic family's, else the style's plain file, so there is always some picture
// for a file, as a file manager would show it.
class ThemeFileIcons : public FileTypeIcons {
public:
    QIcon IconForExtension(const QString &ext, int size) override;
    QIcon IconForFile(const QString &path, int size) override;

private:
    QIcon iconForType(const QMimeType &type, int size) const;
    QMimeDatabase m_types;
};
