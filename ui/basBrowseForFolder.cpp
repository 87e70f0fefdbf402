#include "basBrowseForFolder.h"

#include "DialogSeam.h"

namespace basBrowseForFolder {

QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder, qint32 root, qint32 flags)
{
    Q_UNUSED(root);
    Q_UNUSED(flags);
    DialogSeam::FolderRequest request;
    request.owner = owner;
    request.title = title;
    request.startFolder = startFolder;
    return DialogSeam::GetExistingDirectory(request);
}

} // namespace basBrowseForFolder
