#pragma once
// The "Settings" page: the device's stored settings on the sub-pages "General", "Ethernet",
// "USB" and "DMX / ArtNet". "Ethernet" and "USB" are never offered; "General" only for a device
// whose settings do not lock the operating-mode functions.
#include "pagekit/Page.h"

class QTabWidget;

namespace vorix::maintenance {

class SettingsPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit SettingsPage(pagekit::PageHost& host, QWidget* parent = nullptr);

    void DeviceSelected(const DeviceSlot& slot, const pagekit::DeviceSelectionView& view) override;

  private:
    QTabWidget* subPages_ = nullptr;
};

}  // namespace vorix::maintenance
