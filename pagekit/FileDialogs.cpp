/*
 * Routes each file dialog through a counting wrapper that opens a NestedLoopScope and then
 * forwards to the installed dialogs, or to Qt's when none are installed. Callers only get the
 * wrapper, so a replacement is counted like the real dialogs. Installed dialogs are not owned and
 * must live until they are replaced.
 */
#include "pagekit/FileDialogs.h"

#include <QFileDialog>

#include "pagekit/NestedLoop.h"

namespace vorix::pagekit {
namespace {

class QtFileDialogs final : public FileDialogs {
  public:
    QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    }
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& defaultSuffix) override {
        // Built by hand because QFileDialog's static save function takes no default suffix.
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

// Asked anew for each dialog, so a reference obtained from Dialogs() earlier also follows a later
// installation.
FileDialogs& InUse() {
    return installed != nullptr ? *installed : qtDialogs;
}

// Every dialog, Qt's or a test's, counts as a nested loop while it is shown.
class CountedDialogs final : public FileDialogs {
  public:
    QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) override {
        // Lives until the return value has been produced, so the count covers the whole time the
        // dialog is open and drops again on every way out.
        const NestedLoopScope nested;
        return InUse().OpenFileName(parent, title, filter);
    }
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& defaultSuffix) override {
        const NestedLoopScope nested;
        return InUse().SaveFileName(parent, title, filter, defaultSuffix);
    }
    QString FolderName(QWidget* parent, const QString& start) override {
        const NestedLoopScope nested;
        return InUse().FolderName(parent, start);
    }
};

CountedDialogs countedDialogs;

}  // namespace

FileDialogs& Dialogs() {
    return countedDialogs;
}

FileDialogs* InstallFileDialogs(FileDialogs* dialogs) {
    FileDialogs* before = installed;
    installed = dialogs;
    return before;
}

}  // namespace vorix::pagekit
