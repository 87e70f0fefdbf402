// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class FileDialogs;
class QWidget;

namespace basBrowseForFolder {

// Lets the user pick a folder in the desktop's folder dialog, starting at startFolder (nothing
// preselected when empty). Returns the folder's path as the dialog gives it, or "" when cancelled.
QString BrowseForFolder(FileDialogs &dialogs, QWidget *owner, const QString &title,
                        const QString &startFolder);

} // namespace basBrowseForFolder

using basBrowseForFolder::BrowseForFolder;
