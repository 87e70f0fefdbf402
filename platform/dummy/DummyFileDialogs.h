// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileDialogs.h"

#include <QList>
#include <functional>

// Dialogs that never show: each records its request and answers at once, with the handler's
// result when one is set, else with the fixed answer ("" = cancelled).
class DummyFileDialogs : public FileDialogs {
public:
    QList<SaveFileRequest> saveFileRequests;
    QString saveFileAnswer;
    std::function<QString(const SaveFileRequest &)> saveFileHandler;

    QList<FolderRequest> folderRequests;
    QString folderAnswer;
    std::function<QString(const FolderRequest &)> folderHandler;

    QString GetSaveFileName(const SaveFileRequest &request) override
    {
        saveFileRequests.append(request);
        return saveFileHandler ? saveFileHandler(request) : saveFileAnswer;
    }
    QString GetExistingDirectory(const FolderRequest &request) override
    {
        folderRequests.append(request);
        return folderHandler ? folderHandler(request) : folderAnswer;
    }
};
