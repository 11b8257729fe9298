#pragma once
// The "Firmware" page: the selected device's information text (Memo_Firmware), the firmware
// update ("Flash .lff") with its progress bar, the read-out protection level it gives the
// flash, the link to the maker's downloads, and the panel that covers the page when no
// interface was found (Panel_NoInterface).
#include "pagekit/Page.h"

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vorix::maintenance {

// Where Label101 leads.
inline constexpr char kFirmwareDownloadAddress[] = "https://www.vorix-laser.example/firmware";

class FirmwarePage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit FirmwarePage(pagekit::PageHost& host, QWidget* parent = nullptr);

    // Without devices the panel covers the page.
    void Start() override;
    void DeviceNotConfirmed(const DeviceSlot& slot) override;
    void DeviceSelected(const DeviceSlot& slot, const pagekit::DeviceSelectionView& view) override;
    // "Firmware".
    bool OpensAsDefaultPage(const std::string& name) override;

    // The read-out protection level the next run gives the flash (item index of the list).
    int readProtectionLevel() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Button_FlashLFFClick();
    void ComboBox_ROP_LevelChange(int index);

    QPlainTextEdit* memo_ = nullptr;
    QFrame* noInterfacePanel_ = nullptr;
    QPushButton* flashLff_ = nullptr;
    QComboBox* ropLevel_ = nullptr;
    QLabel* downloadLink_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace vorix::maintenance
