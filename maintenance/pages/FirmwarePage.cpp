#include "maintenance/pages/FirmwarePage.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>

#include "maintenance/DeviceInfoText.h"
#include "pagekit/StartupSettings.h"

namespace vorix::maintenance {

FirmwarePage::FirmwarePage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo_Firmware");
    memo_->setReadOnly(true);
    memo_->setGeometry(8, 8, 400, 150);
    noInterfacePanel_ = new QFrame(this);
    noInterfacePanel_->setObjectName("Panel_NoInterface");
    noInterfacePanel_->setAutoFillBackground(true);
    auto* line1 = new QLabel("No ILDA interface detected. Please check", noInterfacePanel_);
    auto* line2 = new QLabel("network connection and firewall status.", noInterfacePanel_);
    for (QLabel* label : {line1, line2}) {
        QFont font = label->font();
        font.setPointSize(14);
        label->setFont(font);
    }
    line1->setGeometry(40, 150, 600, 30);
    line2->setGeometry(40, 184, 600, 30);
    noInterfacePanel_->hide();
}

void FirmwarePage::Start() {
    if (host().deviceCount() == 0) {
        noInterfacePanel_->setGeometry(rect());
        noInterfacePanel_->raise();
        noInterfacePanel_->show();
    }
}

void FirmwarePage::DeviceSelected(const DeviceSlot& slot, const pagekit::DeviceSelectionView&) {
    memo_->setPlainText(QString::fromStdString(FirmwareInfoText(slot)));
}

void FirmwarePage::DeviceNotConfirmed(const DeviceSlot& slot) {
    memo_->setPlainText(QString::fromStdString(NotConfirmedInfoText(slot)));
}

bool FirmwarePage::OpensAsDefaultPage(const std::string& name) {
    return name == pagekit::kDefaultPageFirmware;
}

void FirmwarePage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    noInterfacePanel_->setGeometry(rect());
}

}  // namespace vorix::maintenance
