// SPDX-License-Identifier: GPL-3.0-or-later
#include "ThemeFileIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QStyle>

QIcon ThemeFileIcons::IconForExtension(const QString &ext, int size)
{
    // Only the extension's last component decides the type; anything path-like in it is not ours
    // to interpret.
    QString name = ext;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    if (name.isEmpty())
        return {};
    return iconForType(m_types.mimeTypeForFile(QStringLiteral("x.") + name, QMimeDatabase::MatchExtension),
                       size);
}

QIcon ThemeFileIcons::IconForFile(const QString &path, int size)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return iconForType(m_types.mimeTypeForFile(info), size);
}

QIcon ThemeFileIcons::iconForType(const QMimeType &type, int size) const
{
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull() && qobject_cast<QApplication *>(QCoreApplication::instance()))
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (icon.isNull())
        return {};
    // One picture of the size asked for: what the list draws stays the same whatever the theme holds.
    const QPixmap pixmap = icon.pixmap(size, size);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}
