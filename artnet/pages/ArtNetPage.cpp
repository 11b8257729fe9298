#include "artnet/pages/ArtNetPage.h"

#include <QComboBox>

namespace vorix::artnet {
namespace {

constexpr int kAutoStartUniverses = 32;

}  // namespace

ArtNetPage::ArtNetPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    autoStart_ = new QComboBox(this);
    autoStart_->setObjectName("ComboBox_ArtNet_AutoStartIndex");
    autoStart_->setGeometry(8, 8, 100, 24);
    AddTimer("Timer_ArtNet_Recorder", 500, false);
}

void ArtNetPage::Start() {
    autoStart_->clear();
    autoStart_->addItem(QStringLiteral("OFF"));
    for (int universe = 1; universe <= kAutoStartUniverses; ++universe) {
        autoStart_->addItem(QString::number(universe));
    }
}

}  // namespace vorix::artnet
