#pragma once
// TForm1, the one window of VorixNET: the device selector and count on top, the page control
// below, with the pages of the page table. Its constructor runs the whole start-up: settings,
// device link, discovery and opening, the device list and the first page. It keeps the device
// selection and hands page changes, device changes, start-up and close to the pages.
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/DeviceSlot.h"
#include "maintenance/SetupModeHooks.h"
#include "pagekit/PageHost.h"
#include "pagekit/StatusSink.h"
#include "shell/DeviceStartup.h"
#include "shell/StartupSettings.h"
#include "shell/window/PageTable.h"

class QComboBox;
class QLabel;
class QTabWidget;

namespace vorix::webcontrol {
class TVorixHttpThread;
}

namespace vorix::shell {

using maintenance::SetupModeHooks;

// What the start-up reads from outside the window.
struct StartupEnvironment {
    std::vector<std::string> arguments;  // after the program name
    std::string settingsPath;            // the VorixNET.ini read; empty = the defaults
    StartupPause pause;                  // "-DELAY"; sleeps when empty
    SetupModeHooks setupMode;
    pagekit::StatusSink* status = nullptr;  // shows nothing when empty
};

class TForm1 : public QWidget, public pagekit::PageHost {
    Q_OBJECT

  public:
    explicit TForm1(StartupEnvironment environment, QWidget* parent = nullptr);
    ~TForm1() override;

    // Handler of a change of the device selector; also run at the end of start-up.
    void SelectDevice(int position);

    // PageHost.
    DeviceHandle SelectedDevice() const override;
    int selectedPosition() const override { return selectedPosition_; }
    DeviceSlot* selectedSlot() const override { return selectedSlot_; }
    int deviceCount() const override { return static_cast<int>(devices_.size()); }
    const StartupSettings& settings() const override { return settings_; }
    const std::string& settingsPath() const override { return environment_.settingsPath; }
    pagekit::StatusSink& status() override;
    QWidget* windowWidget() override { return this; }
    void Reselect() override { SelectDevice(selectedPosition_); }

    const DeviceList& deviceList() const { return devices_; }

    pagekit::Page* page(Page which) const { return pages_[static_cast<size_t>(which)]; }
    bool isPageShown(Page which) const;
    Page activePage() const;
    void ShowPage(Page which, bool shown);
    // Makes a page active from code: the page-change handlers do not run.
    void ActivatePage(Page which);

  protected:
    // Stops every page, then darkens the devices the program may have lit.
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildWindow();
    void BuildPages();
    void ApplyInitialState();
    void EnterBatchMode();
    void FillDeviceSelector();
    void ApplyDefaultPage();
    void PageChange(int entered);
    void StopAndDarken();
    // The web control: started at the end of the start-up when enabled, stopped before the
    // window goes.
    void StartWebControl();
    void StopWebControl();

    StartupEnvironment environment_;
    StartupSettings settings_;
    DeviceList devices_;
    pagekit::SilentStatus silentStatus_;
    int selectedPosition_ = -1;
    DeviceSlot* selectedSlot_ = nullptr;
    int currentPageIndex_ = 0;
    bool activatingByCode_ = false;
    bool stopped_ = false;

    QComboBox* deviceSelector_ = nullptr;
    QLabel* totalDevices_ = nullptr;
    QTabWidget* pageControl_ = nullptr;
    std::array<pagekit::Page*, kPageCount> pages_{};

    std::unique_ptr<class WebControlBridge> webBridge_;
    std::unique_ptr<webcontrol::TVorixHttpThread> webServer_;
};

}  // namespace vorix::shell
