#pragma once

#include <QString>

class QWidget;

namespace basBrowseForFolder {

// Lets the user pick a folder, starting at startFolder (nothing preselected when empty). Returns the
// folder's path as the dialog gives it, or "" when cancelled. root and flags are accepted for the
// callers' sake; the desktop's folder dialog has no use for them.
QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder, qint32 root = 0,
                        qint32 flags = 0);

} // namespace basBrowseForFolder

using basBrowseForFolder::BrowseForFolder;
