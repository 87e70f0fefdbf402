#pragma once

#include "IFileIcons.h"

#include <QHash>
#include <QIcon>
#include <QString>

// imlFiles, the download list's image list: keyed pictures, "Vellamor" and "exe" from the start,
// further ones added by the scan for each file type it meets. Images stay for the whole run.
class FileIconList : public IFileIcons {
public:
    FileIconList();

    bool ImageExists(const QString &key) override;
    bool AddPsydoIcon(const QString &key) override;

    void Add(const QString &key, const QIcon &icon);
    // Null for a key the list does not hold.
    QIcon Image(const QString &key) const { return m_images.value(key); }
    int count() const { return int(m_images.size()); }

private:
    QHash<QString, QIcon> m_images;
};
