#include "artnet/pages/ArtNetPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <span>
#include <tuple>
#include <utility>

#include "maintenance/DataSetControls.h"

namespace vorix::artnet {
namespace {

void AddItems(QComboBox* list, std::span<const char* const> items) {
    for (const char* item : items) {
        list->addItem(QString::fromUtf8(item));
    }
}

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
    using maintenance::kPlayerDataSourceItems;
    using maintenance::kPlayerOutputItems;
    using maintenance::kPlayerPlayModeItems;
    for (const auto& [label, name, items] :
         {std::tuple{"Output", "ComboBox_ArtNet_Output",
                     std::span<const char* const>(kPlayerOutputItems)},
          std::tuple{"Data source", "ComboBox_ArtNet_DataSource",
                     std::span<const char* const>(kPlayerDataSourceItems)},
          std::tuple{"Play mode", "ComboBox_ArtNet_PlayMode",
                     std::span<const char* const>(kPlayerPlayModeItems)}}) {
        auto* list = new QComboBox(player);
        list->setObjectName(name);
        AddItems(list, items);
        addRow(label, list);
    }
    AddTimer("Timer_ArtNet_Recorder", 500, false);
}

void ArtNetPage::Start() {
    autoStart_->clear();
    AddItems(autoStart_, maintenance::kAutoStartItems);
}

}  // namespace vorix::artnet
