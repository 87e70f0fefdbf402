#pragma once

#include "IFileIcons.h"

#include <QHash>
#include <QIcon>
#include <QString>

class FileTypeIcons;

// imlFiles, the download list's image list: keyed pictures, "Vellamor" and "exe" from the start,
// further ones added for each file type met, from the desktop's pictures. Images stay for the
// whole run.
class FileIconList : public IFileIcons {
public:
    // The size of the pictures in the list.
    static constexpr int IconSize = 16;

    // lookup must outlive the list.
    explicit FileIconList(FileTypeIcons &lookup);

    bool ImageExists(const QString &key) override;
    bool AddPsydoIcon(const QString &key) override;

    void Add(const QString &key, const QIcon &icon);
    // Null for a key the list does not hold.
    QIcon Image(const QString &key) const { return m_images.value(key); }
    int count() const { return int(m_images.size()); }

private:
    FileTypeIcons &m_lookup;
    QHash<QString, QIcon> m_images;
};
