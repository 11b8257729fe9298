#pragma once
// The "Setup Mode" page, sub-pages "Manual DMX Control" (23 DMX sliders driving the device's
// stand-alone show) and "Setup Values" (the device's setup block with a preview). Setup mode
// belongs to the page: it is entered on the selected device while the page is the active one
// and left when the operator leaves the page, selects another device or closes the window.
#include <array>

#include "maintenance/SetupModeHooks.h"
#include "maintenance/SetupModeSession.h"
#include "pagekit/Page.h"

class QLabel;
class QPushButton;
class QSlider;

namespace vorix::maintenance {

inline constexpr int kManualDmxChannels = 23;
inline constexpr int kPreviewSize = 256;

class SetupModePage : public pagekit::Page {
    Q_OBJECT

  public:
    // hooks hear of every enter and leave, after the device was served.
    SetupModePage(pagekit::PageHost& host, SetupModeHooks hooks, QWidget* parent = nullptr);

    void Entered() override;
    void Leaving() override;
    // Leaves setup mode when it is on.
    void Stop() override;

    // The device at a list position (nothing without one).
    void EnterSetupMode(int position);
    void LeaveSetupMode(int position);
    // Current block into the track bars; each one that moves runs the change handler.
    void Redraw_SM_Trackbars();
    void TrackBar_SM_ShiftXChange();
    void TrackBar_GcPincXChange();
    void TrackBar_PM_BrightnessChange();
    void Button40Click();  // "Enable Output"
    void Button34Click();  // "Reset"
    void Button31Click();  // "Save"
    void SetupLabelDoubleClick(int index);

    const SetupModeSession& session() const { return session_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildManualDmx(QWidget* sheet);
    void BuildSetupValues(QWidget* sheet);
    // Track bars, "Save" and the status text follow whether the block was read.
    void ShowReadState();

    SetupModeHooks hooks_;
    SetupModeSession session_;
    int enteredOn_ = -1;  // list position setup mode was entered on; -1 when it is off
    bool redrawing_ = false;

    std::array<QSlider*, kSetupValueCount> setupBars_{};
    std::array<QLabel*, kSetupValueCount> setupLabels_{};
    std::array<QLabel*, kSetupValueCount> setupCaptions_{};
    std::array<QSlider*, kManualDmxChannels> dmxBars_{};
    std::array<QLabel*, kManualDmxChannels> dmxLabels_{};
    QLabel* image_ = nullptr;
    QLabel* readStatus_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace vorix::maintenance
