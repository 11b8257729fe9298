#pragma once
// The "Manual Control" page: point sliders, the manual DMX block with the DMX input memo, the
// operating-mode switch, shutter and identify, and the panel that covers the page while the
// device runs a stand-alone mode. Every handler works on the device selected in the window.
// Its timer Timer_DMX reads the DMX input while "DMX active" is ticked.
#include <array>

#include "devicelink/DeviceTable.h"
#include "pagekit/Page.h"
#include "shell/DmxOutputBlock.h"
#include "shell/ManualControl.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace vorix::shell {

class ManualControlPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit ManualControlPage(pagekit::PageHost& host, QWidget* parent = nullptr);

    // The DMX output labels.
    void Start() override;
    void DeviceSelected(const DeviceSlot& slot, const pagekit::DeviceSelectionView& view) override;

    // Slider labels for the selected device; sends nothing.
    void UpdateManualLabels();
    // The ten DMX sliders and labels from the buffer at the current base; sends nothing.
    void ShowDmxChannels();
    // The memo from the selected device's DMX input, while the memo is on the page shown and
    // only when the input or the device changed.
    void ShowDmxInput();
    // The mode panel and the controls device selection shows or hides.
    void ApplyDeviceView(const pagekit::DeviceSelectionView& view);
    // The mode selector back to "DIP-Switch".
    void ResetModeSelector();

    bool dmxInputActive() const;
    const DmxOutputBlock& dmxOutput() const { return dmx_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void SendManualPoint();
    void SetDmxChannels();
    void SwitchMode(const ControlRecord& record);
    void SetModeClick();
    void ShutterClick();
    void IdentifyClick();
    int SelectedSlotIndex() const;  // kNoDevice when no usable device is selected
    int32_t SelectedHardwareId() const;
    ManualSliders Sliders() const;

    void BuildPointSliders();
    void BuildDmxBlock();
    void BuildModeControls();
    void BuildModePanel();

    DmxOutputBlock dmx_;
    bool updatingDmx_ = false;  // set while the program moves the DMX sliders

    // X, Y, R, G, B, I, U1, U2.
    std::array<QSlider*, 8> pointSliders_{};
    std::array<QLabel*, 8> pointValueLabels_{};
    std::array<QLabel*, 8> pointCaptions_{};
    std::array<QSlider*, kDmxSliders> dmxSliders_{};
    std::array<QLabel*, kDmxSliders> dmxChannelLabels_{};
    std::array<QLabel*, kDmxSliders> dmxValueLabels_{};
    QSlider* dmxBase_ = nullptr;
    QLabel* dmxBaseLabel_ = nullptr;
    QCheckBox* dmxActive_ = nullptr;
    QPlainTextEdit* dmxInputMemo_ = nullptr;
    QPushButton* setMode_ = nullptr;
    QComboBox* modeSelector_ = nullptr;
    QCheckBox* shutter_ = nullptr;
    QPushButton* identify_ = nullptr;
    QFrame* modePanel_ = nullptr;
    QPushButton* switchToNetwork_ = nullptr;
    QTimer* dmxTimer_ = nullptr;
    // The input the memo shows and its device: an unchanged input costs no text work.
    DeviceHandle shownDmxDevice_ = 0;
    size_t shownDmxInputLength_ = 0;
    std::array<uint8_t, kDmxInputCapacity> shownDmxInput_{};
};

}  // namespace vorix::shell
