// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The desktop's modal dialogs for choosing a file to save into and a folder.
class FileDialogs {
public:
    // What the save dialog is asked to show.
    struct SaveFileRequest {
        QWidget *owner = nullptr;
        QString title;
        QString filter;      // one filter, "Description (*.ext)"
        QString initialName; // may be empty
    };
    struct FolderRequest {
        QWidget *owner = nullptr;
        QString title;
        QString startFolder; // may be empty
    };

    virtual ~FileDialogs() = default;
    // The chosen full path, or "" when cancelled. The question before replacing a file is asked
    // by the dialog; no suffix is added to a name typed without one.
    virtual QString GetSaveFileName(const SaveFileRequest &request) = 0;
    // The chosen folder as the dialog gives it (no trailing separator), or "" when cancelled.
    virtual QString GetExistingDirectory(const FolderRequest &request) = 0;
};
