#include "artnet/pages/ArtNetPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <tuple>
#include <utility>

namespace vorix::artnet {
namespace {

constexpr int kAutoStartUniverses = 32;

}  // namespace

ArtNetPage::ArtNetPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    // The device player's stored settings; the Settings page shows and stores them with the
    // rest of the device's record.
    auto* player = new QGroupBox("Device Player", this);
    player->setObjectName("GroupBox_ArtNet_DevicePlayer");
    player->setGeometry(8, 8, 420, 300);
    auto* grid = new QGridLayout(player);
    int row = 0;
    for (const auto& [text, name] :
         {std::pair{"Enable Web Interface", "CheckBox_ArtNet_WebInterface"},
          std::pair{"Suspend AutoPlay on ArtNet signal", "CheckBox_ArtNet_AP_Suspend"},
          std::pair{"Resume AutoPlay on ArtNet signal loss", "CheckBox_ArtNet_AP_Resume"}}) {
        auto* box = new QCheckBox(text, player);
        box->setObjectName(name);
        grid->addWidget(box, row++, 0, 1, 2);
    }
    auto addRow = [&](const char* label, QWidget* control) {
        grid->addWidget(new QLabel(label, player), row, 0);
        grid->addWidget(control, row++, 1);
    };
    for (const auto& [label, name] : {std::pair{"WS2811 universe", "Edit_ArtNet_WS2811_Universe"},
                                      std::pair{"Stripe length", "Edit_ArtNet_StripeLength"}}) {
        auto* edit = new QLineEdit(player);
        edit->setObjectName(name);
        addRow(label, edit);
    }
    autoStart_ = new QComboBox(player);
    autoStart_->setObjectName("ComboBox_ArtNet_AutoStartIndex");
    addRow("Autostart", autoStart_);
    for (const auto& [label, name, items] :
         {std::tuple{"Output", "ComboBox_ArtNet_Output",
                     QStringList{"local only", "ArtNet & DMX connector", "both"}},
          std::tuple{"Data source", "ComboBox_ArtNet_DataSource",
                     QStringList{"Local (SD Card)", "Extern"}},
          std::tuple{"Play mode", "ComboBox_ArtNet_PlayMode",
                     QStringList{"Single", "Continuous"}}}) {
        auto* list = new QComboBox(player);
        list->setObjectName(name);
        list->addItems(items);
        addRow(label, list);
    }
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
