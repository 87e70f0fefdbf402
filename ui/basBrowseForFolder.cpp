// SPDX-License-Identifier: GPL-3.0-or-later
#include "basBrowseForFolder.h"

#include "FileDialogs.h"

namespace basBrowseForFolder {

// Only packs the arguments into a request; the dialog's answer goes back unchanged, so an empty
// startFolder or result gets no handling here.
QString BrowseForFolder(FileDialogs &dialogs, QWidget *owner, const QString &title,
                        const QString &startFolder)
{
    FileDialogs::FolderRequest request;
    request.owner = owner;
    request.title = title;
    request.startFolder = startFolder;
    return dialogs.GetExistingDirectory(request);
}

} // namespace basBrowseForFolder
