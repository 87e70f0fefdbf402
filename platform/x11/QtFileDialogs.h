// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileDialogs.h"

// The dialogs as QFileDialog, run modally. Built by hand rather than through the static helpers so
// that every option is ours.
class QtFileDialogs : public FileDialogs {
public:
    QString GetSaveFileName(const SaveFileRequest &request) override;
    QString GetExistingDirectory(const FolderRequest &request) override;
};
