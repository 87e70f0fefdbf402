#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// Every dialog and desktop hand-off of the windows goes through here, so a test can answer
// instead of a user and nothing modal is left waiting.
namespace DialogSeam {

// What the save dialog is asked to show.
struct SaveFileRequest {
    QWidget *owner = nullptr;
    QString title;
    QString filter;      // one filter, "Description (*.ext)"
    QString initialName; // may be empty
};
// Returns the chosen full path, or "" when cancelled.
using SaveFileHandler = std::function<QString(const SaveFileRequest &request)>;

struct FolderRequest {
    QWidget *owner = nullptr;
    QString title;
    QString startFolder; // may be empty
};
// Returns the chosen folder, or "" when cancelled.
using FolderHandler = std::function<QString(const FolderRequest &request)>;

// An empty handler restores the real dialog (or the desktop).
void SetSaveFileHandler(SaveFileHandler handler);
void SetFolderHandler(FolderHandler handler);

QString GetSaveFileName(const SaveFileRequest &request);
QString GetExistingDirectory(const FolderRequest &request);

// The real dialogs, also reachable directly so they can be tested themselves.
QString RealSaveFileDialog(const SaveFileRequest &request);
QString RealFolderDialog(const FolderRequest &request);

} // namespace DialogSeam
