// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtFileDialogs.h"

#include <QFileDialog>
#include <QPointer>

namespace {

// Runs the dialog modally; "" when cancelled. The dialog may be destroyed while it runs (its owner
// closed), hence the guarded pointer.
QString runDialog(QPointer<QFileDialog> &dialog)
{
    QString chosen;
    const int result = dialog->exec();
    if (dialog) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().constFirst();
        delete dialog;
    }
    return chosen;
}

} // namespace

QString QtFileDialogs::GetSaveFileName(const SaveFileRequest &request)
{
    // The question before replacing a file stays on, and no suffix is added to a name typed without one.
    QPointer<QFileDialog> dialog = new QFileDialog(request.owner, request.title, QString(), request.filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setDefaultSuffix(QString());
    if (!request.initialName.isEmpty())
        dialog->selectFile(request.initialName);
    return runDialog(dialog);
}

QString QtFileDialogs::GetExistingDirectory(const FolderRequest &request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(request.owner, request.title, request.startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return runDialog(dialog);
}
