#include "shell/pages/DebugPage.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "maintenance/UsbThroughput.h"

namespace vorix::shell {

DebugPage::DebugPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    AddTimer("Timer_Network_Stats", 200, true);
    auto* usb = new QPushButton("USB Enum", this);
    usb->setObjectName("Button38");
    usb->setGeometry(8, 8, 100, 28);
    connect(usb, &QPushButton::clicked, this, [this] { Button38Click(); });
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo1");
    memo_->setGeometry(8, 44, 400, 120);
}

void DebugPage::Button38Click() {
    // The memo keeps its text when no interface was tested.
    if (const auto text = maintenance::RunUsbThroughputTest(maintenance::UsbRoots{})) {
        memo_->setPlainText(QString::fromStdString(*text));
    }
}

}  // namespace vorix::shell
