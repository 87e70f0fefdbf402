#include "DialogSeam.h"

#include <QFileDialog>
#include <QPointer>

namespace {

DialogSeam::SaveFileHandler &saveHandler()
{
    static DialogSeam::SaveFileHandler handler;
    return handler;
}

DialogSeam::FolderHandler &folderHandler()
{
    static DialogSeam::FolderHandler handler;
    return handler;
}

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

namespace DialogSeam {

void SetSaveFileHandler(SaveFileHandler handler) { saveHandler() = std::move(handler); }
void SetFolderHandler(FolderHandler handler) { folderHandler() = std::move(handler); }

QString GetSaveFileName(const SaveFileRequest &request)
{
    if (auto &h = saveHandler())
        return h(request);
    return RealSaveFileDialog(request);
}

QString GetExistingDirectory(const FolderRequest &request)
{
    if (auto &h = folderHandler())
        return h(request);
    return RealFolderDialog(request);
}

QString RealSaveFileDialog(const SaveFileRequest &request)
{
    // Built by hand rather than through the static helper so that every option is ours: the
    // question before replacing a file stays on, and no suffix is added to a name typed without one.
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

QString RealFolderDialog(const FolderRequest &request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(request.owner, request.title, request.startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return runDialog(dialog);
}

} // namespace DialogSeam
