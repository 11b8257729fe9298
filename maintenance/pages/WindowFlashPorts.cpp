/*
 * Passes the reports of a flash run on to the window, looking up each widget by its object name at
 * every call. If the window has no widget of that name, the report is dropped. The window is only
 * pointed to, not owned, so it must outlive the calls made here.
 */
#include "maintenance/pages/WindowFlashPorts.h"

#include <QCheckBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWidget>

#include "pagekit/MessageBoxes.h"

namespace vorix::maintenance {

void WindowFlashPorts::ShowProgress(const std::string& text) {
    if (auto* memo = window_->findChild<QPlainTextEdit*>("Memo_Firmware")) {
        memo->setPlainText(QString::fromStdString(text));
        memo->repaint();
    }
}

// The maximum is set before the value because QProgressBar ignores a value outside its range. For
// example, 1572864 planned bytes give a maximum of 1536.
void WindowFlashPorts::ShowBytes(uint64_t programmed, uint64_t planned) {
    if (auto* bar = window_->findChild<QProgressBar*>("ProgressBar_Flash")) {
        // Kilobytes keep the values inside int.
        bar->setMaximum(static_cast<int>(planned / 1024));
        bar->setValue(static_cast<int>(programmed / 1024));
        bar->repaint();
    }
}

void WindowFlashPorts::ShowMessage(const std::string& text, const std::string& caption, BoxIcon) {
    pagekit::Messages().Show(window_, QString::fromStdString(caption), QString::fromStdString(text),
                             pagekit::MessageButtons::Ok);
}

void WindowFlashPorts::UncheckDmxActive() {
    if (auto* dmxActive = window_->findChild<QCheckBox*>("CheckBox2")) {
        dmxActive->setChecked(false);
    }
}

void WindowFlashPorts::EndProgram() {
    // Queued: the handler that ran the flash returns first.
    QMetaObject::invokeMethod(window_, "close", Qt::QueuedConnection);
}

}  // namespace vorix::maintenance
