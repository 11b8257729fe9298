#pragma once
// The "Firmware" page: the selected device's information text (Memo_Firmware) and the panel
// that covers the page when no interface was found (Panel_NoInterface). The firmware update
// comes here.
#include "pagekit/Page.h"

class QFrame;
class QPlainTextEdit;

namespace vorix::maintenance {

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

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPlainTextEdit* memo_ = nullptr;
    QFrame* noInterfacePanel_ = nullptr;
};

}  // namespace vorix::maintenance
