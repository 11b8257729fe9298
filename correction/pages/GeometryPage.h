#pragma once
// The "Geometry" page: geometry correction of the selected device's projector and the button
// "Write INI File" that saves every listed projector.
#include "pagekit/Page.h"

class QPushButton;

namespace vorix::correction {

class CorrectionControlSet;

class GeometryPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit GeometryPage(pagekit::PageHost& host, QWidget* parent = nullptr);

    // Shows the selected device's record on every correction control.
    void DeviceSelected(const DeviceSlot& slot, const pagekit::DeviceSelectionView& view) override;

    // "Write INI File": the global projector keys and a section per listed device.
    void Button_WriteIniClick();

  private:
    CorrectionControlSet& controls_;
};

}  // namespace vorix::correction
