#include "maintenance/pages/AutoProgramPage.h"

#include <QLineEdit>

namespace vorix::maintenance {

AutoProgramPage::AutoProgramPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    auto* firmwareFile = new QLineEdit(this);
    firmwareFile->setObjectName("Edit_AP_Firmware_File");
    firmwareFile->setGeometry(8, 8, 500, 24);
    if (host.settings().autoProgramFileGiven) {
        firmwareFile->setText(QString::fromStdString(host.settings().autoProgramFile));
    }
    AddTimer("Timer_AutoProgram", 1000, false);
}

}  // namespace vorix::maintenance
