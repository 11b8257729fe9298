#pragma once
// Every file dialog of the program goes through here, so that tests can choose the files.
#include <QString>

class QWidget;

namespace vorix::pagekit {

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // The file chosen to open, or an empty text when the dialog was cancelled. filter as Qt
    // writes it ("Laser Firmware File (*.lff)").
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    // The file chosen to save to (defaultSuffix added when the name has none), or an empty
    // text when cancelled. Dialogs that only open files cancel.
    virtual QString SaveFileName(QWidget* /*parent*/, const QString& /*title*/,
                                 const QString& /*filter*/, const QString& /*defaultSuffix*/) {
        return {};
    }
    // The folder chosen, starting at start, or an empty text when cancelled. Dialogs that only
    // open files cancel.
    virtual QString FolderName(QWidget* /*parent*/, const QString& /*start*/) { return {}; }
};

// The dialogs in use: Qt's unless a test installed its own.
FileDialogs& Dialogs();
// Installs dialogs (nullptr: back to Qt's); returns the ones installed before.
FileDialogs* InstallFileDialogs(FileDialogs* dialogs);

}  // namespace vorix::pagekit
