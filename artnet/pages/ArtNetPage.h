#pragma once
// The "ArtNet" page: the Art-Net recorder (scan for senders, record their universes and the
// selected device's DMX input into a .vap file, answer polls), the local player ("Play", Button17)
// and the device player's stored settings (GroupBox_ArtNet_DevicePlayer, shown and stored by the
// Settings page with the rest of the device's record, its auto-start list
// ComboBox_ArtNet_AutoStartIndex included). What it shows is decided in artnet/RecorderTexts.
#include <memory>

#include "pagekit/Page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace vorix::artnet {

class ArtNetReceiver;
class ArtNetPlayer;

class ArtNetPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit ArtNetPage(pagekit::PageHost& host, QWidget* parent = nullptr);
    ~ArtNetPage() override;

    // The auto-start list: "OFF", then the universes "1" to "32".
    void Start() override;
    // Ends a scan or a recording (the file is closed) and the local player.
    void Stop() override;

  private:
    void BuildRecorder();
    void ScanClicked(bool checked);
    void RecordClicked(bool checked);
    void SelectFileName();
    void PlayClicked();
    void RecorderTimer();
    void StopReceiver();
    uint32_t BindAddress() const;

    QComboBox* autoStart_ = nullptr;
    QCheckBox* scan_ = nullptr;
    QCheckBox* record_ = nullptr;
    QCheckBox* recordDmx_ = nullptr;
    QCheckBox* pollReply_ = nullptr;
    QLabel* found_ = nullptr;
    QLabel* status_ = nullptr;
    QComboBox* senders_ = nullptr;
    QListWidget* universes_ = nullptr;
    QLineEdit* destination_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    QPushButton* play_ = nullptr;
    QTimer* timer_ = nullptr;
    std::unique_ptr<ArtNetReceiver> receiver_;
    std::unique_ptr<ArtNetPlayer> player_;
};

}  // namespace vorix::artnet
