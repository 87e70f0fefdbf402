// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileIconList.h"

#include "FileTypeIcons.h"
#include "basFileInfo.h"

FileIconList::FileIconList(FileTypeIcons &lookup) : m_lookup(lookup)
{
    // Held under their keys even if a picture cannot be drawn here: the scan relies on the keys.
    m_images.insert(QStringLiteral("Vellamor"), basFileInfo::AppImage());
    m_images.insert(QStringLiteral("exe"), basFileInfo::ExeImage());
}

bool FileIconList::ImageExists(const QString &key) const
{
    return m_images.contains(key);
}

bool FileIconList::AddPsydoIcon(const QString &key)
{
    const QIcon icon = m_lookup.IconForExtension(key, IconSize);
    // No picture is no failure: the row keeps its default image and the next scan asks again.
    if (icon.isNull())
        return false;
    Add(key, icon);
    return true;
}

void FileIconList::Add(const QString &key, const QIcon &icon)
{
    if (!key.isEmpty() && !icon.isNull())
        m_images.insert(key, icon);
}
