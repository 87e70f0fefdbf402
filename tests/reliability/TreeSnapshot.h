// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every entry below a directory with its kind, size, modification time and content checksum, so a
// test can show that nothing in it was created, deleted or changed.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

inline QMap<QString, QString> snapshotTree(const QString &root)
{
    QMap<QString, QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        QString entry;
        if (fi.isSymLink()) {
            entry = QStringLiteral("link -> ") + fi.symLinkTarget();
        } else if (fi.isDir()) {
            entry = QStringLiteral("dir");
        } else if (!fi.isFile()) {
            entry = QStringLiteral("special"); // a pipe or device: opening it could block
        } else {
            QFile f(path);
            QCryptographicHash h(QCryptographicHash::Sha256);
            if (f.open(QIODevice::ReadOnly))
                h.addData(&f);
            entry = QStringLiteral("file %1 %2 %3")
                        .arg(fi.size())
                        .arg(fi.lastModified().toMSecsSinceEpoch())
                        .arg(QString::fromLatin1(h.result().toHex()));
        }
        out.insert(QDir(root).relativeFilePath(path), entry);
    }
    return out;
}

// The entries that differ, one line each, for a readable failure.
inline QStringList treeDifferences(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList d;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            d << QStringLiteral("gone: ") + it.key();
        else if (after.value(it.key()) != it.value())
            d << QStringLiteral("changed: ") + it.key();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            d << QStringLiteral("new: ") + it.key();
    return d;
}
