// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderPath.h"

#include <QDir>
#include <QFileInfo>

namespace FolderPath {

QString Expand(const QString &folder, const QString &home)
{
    for (const QLatin1String prefix :
         {QLatin1String("~"), QLatin1String("${HOME}"), QLatin1String("$HOME")}) {
        if (!folder.startsWith(prefix))
            continue;
        const qsizetype rest = prefix.size();
        // The prefix must be the whole first path component: "$HOMEDIR/x" starts with "$HOME" but
        // goes on with "D", so it stays as written, while "~/Temp" with home "/home/ann" gives
        // "/home/ann/Temp".
        if (folder.size() == rest || folder.at(rest) == u'/')
            return home + folder.mid(rest);
    }
    return folder;
}

QString Expand(const QString &folder)
{
    return Expand(folder, QDir::homePath());
}

QString Problem(const QString &path)
{
    // Without its separator, so a file of that name is told as one.
    QString bare = path;
    // The size check keeps "/" itself from shrinking to an empty path, which would be reported as
    // missing.
    while (bare.size() > 1 && bare.endsWith(u'/'))
        bare.chop(1);
    const QFileInfo info(bare);
    if (!info.exists())
        return QStringLiteral("existiert nicht");
    if (!info.isDir())
        return QStringLiteral("ist kein Verzeichnis");
    // On a folder, the execute permission is the right to reach the files in it.
    if (!info.isReadable() || !info.isExecutable())
        return QStringLiteral("keine Leseberechtigung");
    return {};
}

} // namespace FolderPath
