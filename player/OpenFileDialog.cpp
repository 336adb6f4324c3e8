// The platform's open-file dialog as the Open command uses it.
#include <QFileDialog>

#include "player/MainWindow.h"
#include "ui/DialogSettings.h"

// Cancelling returns false before FileName is written, so the earlier choice survives and is
// preselected the next time.
bool player::OpenFileDialog::Execute(QWidget* owner) {
    ui::KeepDialogSettingsOffDisk();
    QFileDialog dialog(owner, Title);
    dialog.setOption(QFileDialog::HideNameFilterDetails);  // the filter's name alone
    dialog.setNameFilter(Filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog that yields no file clears FileName yet still returns true, so true alone
    // does not promise a name.
    FileName = chosen.isEmpty() ? QString() : chosen.front();
    return true;
}
