// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class FileDialogs;
class QWidget;

namespace basOpenDialog {

// Asks in the desktop's save dialog for the file the command view is saved into. On entry FileName is the
// proposed name without extension (or empty); the dialog proposes it with ".txt". True with FileName = the
// chosen full path, or false with FileName empty when the user cancelled.
bool SaveFileCommandView(FileDialogs &dialogs, QString &FileName, QWidget *owner);

// Cuts path into directory, name and extension at the last "." and then the last "/", each only when
// it stands after the first character: "/Temp/film.avi" gives "/Temp", "film", "avi"; "film.avi" gives
// "film", "", "avi"; ".avi" gives ".avi", "", ""; "C:/a.b/c" gives "C:", "a", "b/c".
void SplitFilePathExt(const QString &path, QString &dir, QString &name, QString &ext);

} // namespace basOpenDialog

using basOpenDialog::SaveFileCommandView;
using basOpenDialog::SplitFilePathExt;
