/*
 * Shows modal boxes through a wrapper that marks a nested loop and forwards to the installed
 * boxes, or to Qt's when none are installed. ShowError takes the same path, so its boxes are
 * counted and replaceable too. Installed boxes are not owned and must stay alive until they are
 * replaced.
 */
#include "pagekit/MessageBoxes.h"

#include <QMessageBox>

#include "pagekit/NestedLoop.h"

namespace vorix::pagekit {
namespace {

class QtMessageBoxes final : public MessageBoxes {
  public:
    MessageAnswer Show(QWidget* parent, const QString& caption, const QString& text,
                       MessageButtons buttons) override {
        switch (buttons) {
            case MessageButtons::YesNo:
                // Anything other than Yes counts as No, including a box closed without pressing a
                // button; OkCancel treats Cancel the same way.
                return QMessageBox::question(parent, caption, text,
                                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                           ? MessageAnswer::Yes
                           : MessageAnswer::No;
            case MessageButtons::OkCancel:
                return QMessageBox::question(parent, caption, text,
                                             QMessageBox::Ok | QMessageBox::Cancel) ==
                               QMessageBox::Ok
                           ? MessageAnswer::Ok
                           : MessageAnswer::Cancel;
            case MessageButtons::Ok:
                // Leaves the switch for the information box below, whose result is not needed
                // because Ok is the only answer.
                break;
        }
        QMessageBox::information(parent, caption, text);
        return MessageAnswer::Ok;
    }
};

QtMessageBoxes qtBoxes;
MessageBoxes* installed = nullptr;  // window thread only

// Every box, Qt's or a test's, counts as a nested loop while it is shown.
class CountedBoxes final : public MessageBoxes {
  public:
    MessageAnswer Show(QWidget* parent, const QString& caption, const QString& text,
                       MessageButtons buttons) override {
        const NestedLoopScope nested;
        // The choice is made at each call, so a reference kept from Messages() follows later
        // installations.
        return (installed != nullptr ? *installed : qtBoxes).Show(parent, caption, text, buttons);
    }
};

CountedBoxes countedBoxes;

}  // namespace

MessageBoxes& Messages() {
    return countedBoxes;
}

MessageBoxes* InstallMessageBoxes(MessageBoxes* boxes) {
    MessageBoxes* before = installed;
    installed = boxes;
    return before;
}

void ShowError(QWidget* parent, const QString& text) {
    Messages().Show(parent, QStringLiteral("Error"), text, MessageButtons::Ok);
}

}  // namespace vorix::pagekit
