#pragma once
// The "ArtNet" page: Art-Net receiver, recorder and player. For now the device player's stored
// settings (GroupBox_ArtNet_DevicePlayer, shown and stored by the Settings page with the rest of
// the device's record, its auto-start list ComboBox_ArtNet_AutoStartIndex included) and the
// recorder's timer Timer_ArtNet_Recorder.
#include "pagekit/Page.h"

class QComboBox;

namespace vorix::artnet {

class ArtNetPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit ArtNetPage(pagekit::PageHost& host, QWidget* parent = nullptr);

    // The auto-start list: "OFF", then the universes "1" to "32".
    void Start() override;

  private:
    QComboBox* autoStart_ = nullptr;
};

}  // namespace vorix::artnet
