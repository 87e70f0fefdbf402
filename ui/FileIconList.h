// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

class FileTypeIcons;

// imlFiles, the download list's image list: keyed pictures, "Vellamor" and "exe" from the start,
// further ones added for each file type met, from the desktop's pictures. Images stay for the
// whole run.
class FileIconList {
public:
    // The size of the pictures in the list.
    static constexpr int IconSize = 16;

    // lookup must outlive the list.
    explicit FileIconList(FileTypeIcons &lookup);

    // True when the list holds an image under key.
    bool ImageExists(const QString &key) const;
    // Adds the desktop's icon for files with the extension key under key. False when the desktop
    // has none; the row then keeps its default image and asks again later.
    bool AddPsydoIcon(const QString &key);

    void Add(const QString &key, const QIcon &icon);
    // Null for a key the list does not hold.
    QIcon Image(const QString &key) const { return m_images.value(key); }
    int count() const { return int(m_images.size()); }

private:
    FileTypeIcons &m_lookup;
    QHash<QString, QIcon> m_images;
};
