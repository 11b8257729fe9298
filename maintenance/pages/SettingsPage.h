#pragma once
// The "Settings" page: the selected device's stored settings (DataSet) on the sub-pages
// "General", "Ethernet", "USB" and "DMX / ArtNet", and "Store Data", which writes the record
// into the device. "Ethernet" and "USB" are never offered; "General" only for a device whose
// settings do not lock the operating-mode functions. The device-player controls live on the
// ArtNet page and are reached by their design names.
#include <vector>

#include "pagekit/Page.h"

class QGroupBox;
class QLabel;
class QTabWidget;
class QWidget;

namespace vorix::maintenance {

class SettingsPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit SettingsPage(pagekit::PageHost& host, QWidget* parent = nullptr);

    void Start() override;
    void DeviceSelected(const DeviceSlot& slot, const pagekit::DeviceSelectionView& view) override;

    // DataSet of the slot -> controls (with the write-backs into the record).
    void Update_Data_Set_Controls(DeviceSlot& slot);
    // Controls -> DataSet and device MAC of the slot.
    void Read_Data_Set_Controls(DeviceSlot& slot);

  private:
    void Button_DS_WriteClick();
    // A control of the selected device's record changed.
    void StoreSelected();
    void BuildGeneral(QWidget* page);
    void BuildDmxArtNet(QWidget* subPage);

    QTabWidget* subPages_ = nullptr;
    QLabel* validity_ = nullptr;
    QGroupBox* dmxPortMode_ = nullptr;
    // Hidden while the settings lock the operating-mode functions.
    std::vector<QWidget*> lockedAway_;
    bool filling_ = false;
};

}  // namespace vorix::maintenance
