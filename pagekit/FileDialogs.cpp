#include "pagekit/FileDialogs.h"

#include <QFileDialog>

namespace vorix::pagekit {
namespace {

class QtFileDialogs final : public FileDialogs {
  public:
    QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    }
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& defaultSuffix) override {
        QFileDialog dialog(parent, title, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    }
    QString FolderName(QWidget* parent, const QString& start) override {
        return QFileDialog::getExistingDirectory(parent, QString(), start);
    }
};

QtFileDialogs qtDialogs;
FileDialogs* installed = nullptr;  // window thread only

}  // namespace

FileDialogs& Dialogs() {
    return installed != nullptr ? *installed : qtDialogs;
}

FileDialogs* InstallFileDialogs(FileDialogs* dialogs) {
    FileDialogs* before = installed;
    installed = dialogs;
    return before;
}

}  // namespace vorix::pagekit
