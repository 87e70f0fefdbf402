// SPDX-License-Identifier: GPL-3.0-or-later
#include "DummyFileIcons.h"

#include <QFileInfo>
#include <QPixmap>

namespace {

QIcon plainPicture(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

} // namespace

QIcon DummyFileIcons::IconForExtension(const QString &ext, int size)
{
    askedExtensions.append(ext);
    // withoutIcon wins over icons: an extension in both gets a null icon.
    if (ext.isEmpty() || withoutIcon.contains(ext))
        return {};
    // A picture set by the test is returned as it is, whatever the size asked.
    if (const auto it = icons.constFind(ext); it != icons.constEnd())
        return *it;
    return plainPicture(size);
}

QIcon DummyFileIcons::IconForFile(const QString &path, int size)
{
    askedFiles.append(path);
    if (!QFileInfo::exists(path))
        return {};
    return plainPicture(size);
}
