// SPDX-License-Identifier: GPL-3.0-or-later
#include "basOpenDialog.h"

#include "FileDialogs.h"
#include "Version.h"

namespace basOpenDialog {

bool SaveFileCommandView(FileDialogs &dialogs, QString &FileName, QWidget *owner)
{
    FileDialogs::SaveFileRequest request;
    request.owner = owner;
    request.title = QStringLiteral("Bitte den Dateinamen auswählen...");
    request.filter = QStringLiteral(VELLAMOR_PRODUCT_NAME) + QStringLiteral(" Command View Ausgabe (*.txt)");
    if (!FileName.isEmpty()) {
        request.initialName = FileName + QStringLiteral(".txt");
        // Cleared once the proposal is copied, so a cancelled dialog leaves the caller an empty
        // name, not the proposed one.
        FileName.clear();
    }
    const QString chosen = dialogs.GetSaveFileName(request);
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}

void SplitFilePathExt(const QString &path, QString &dir, QString &name, QString &ext)
{
    // Copied before the outputs are cleared, so path may be the same string as one of them.
    QString rest = path;
    ext.clear();
    name.clear();

    const qsizetype dot = rest.lastIndexOf(u'.');
    if (dot > 0) {
        ext = rest.mid(dot + 1);
        rest.truncate(dot);
    }
    // Searched only in what the extension cut left over: "/a.b/c" is first cut to "/a", whose
    // slash at 0 does not split, giving "/a", "" and "b/c".
    const qsizetype slash = rest.lastIndexOf(u'/');
    if (slash > 0) {
        name = rest.mid(slash + 1);
        rest.truncate(slash);
    }
    dir = rest;
}

} // namespace basOpenDialog
