#pragma once
// Every modal message box of the program goes through here, so that tests can answer them.
#include <QString>
#include <memory>

class QWidget;

namespace vorix::pagekit {

enum class MessageButtons { Ok, YesNo, OkCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Shows text with caption (for failures the caption is "Error") and returns the answer.
    virtual MessageAnswer Show(QWidget* parent, const QString& caption, const QString& text,
                               MessageButtons buttons) = 0;
};

// The boxes in use: the Qt message boxes unless a test installed its own.
MessageBoxes& Messages();
// Installs boxes (nullptr: back to the Qt ones); returns the ones installed before.
MessageBoxes* InstallMessageBoxes(MessageBoxes* boxes);

// The usual failure box: caption "Error", one OK button.
void ShowError(QWidget* parent, const QString& text);

}  // namespace vorix::pagekit
