#pragma once
// TForm1, the one window of VorixNET: the device selector and count on top, the page control
// below. Its constructor runs the whole start-up: settings, device link, discovery and opening,
// the device list and the first page.
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/DeviceSlot.h"
#include "shell/DeviceStartup.h"
#include "shell/StartupSettings.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTimer;

namespace vorix::shell {

class ManualControlPage;

// The pages of PageControl in tab order.
enum class Page {
    ManualControl,
    Player,
    Debug,
    Ilda,
    Firmware,
    Audio,
    SdCard,
    AutoProgram,
    Settings,
    Sampler,
    Geometry,
    ColorMapping,
    ColorCorrection,
    Safety,
    ArtNet,
    SetupMode,
    About,
};
inline constexpr int kPageCount = 17;

// Entering and leaving setup mode on the device at a list position.
struct SetupModeHooks {
    std::function<void(int position)> enter = [](int) {};
    std::function<void(int position)> leave = [](int) {};
};

// What the start-up reads from outside the window.
struct StartupEnvironment {
    std::vector<std::string> arguments;  // after the program name
    std::string settingsPath;            // VorixNET.ini of the working directory
    StartupPause pause;                  // "-DELAY"; sleeps when empty
    SetupModeHooks setupMode;
};

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(StartupEnvironment environment, QWidget* parent = nullptr);

    // Handler of a change of the device selector; also run at the end of start-up.
    void SelectDevice(int position);

    const StartupSettings& settings() const { return settings_; }
    const DeviceList& deviceList() const { return devices_; }
    int selectedPosition() const { return selectedPosition_; }
    DeviceSlot* selectedSlot() const { return selectedSlot_; }
    // The handle of the selected list position (0 when none).
    DeviceHandle SelectedDevice() const;

    QWidget* page(Page which) const { return pages_[static_cast<size_t>(which)]; }
    bool isPageShown(Page which) const;
    Page activePage() const;
    void ShowPage(Page which, bool shown);
    // Makes a page active from code: the page-change handlers do not run.
    void ActivatePage(Page which);

  private:
    void BuildWindow();
    void BuildPages();
    void BuildTimers();
    void ApplyInitialState();
    void EnterBatchMode();
    void OpenDevices();
    void ShowNoInterfacePanel();
    void FillDeviceSelector();
    void ApplyDefaultPage();
    void FillPlayerShowList();
    void FillArtNetAutoStartList();
    void PageChanging(int leaving);
    void PageChanged(int entered);
    QTabWidget* AddSubPages(QWidget* page, const char* name,
                            std::initializer_list<std::pair<const char*, const char*>> subPages);

    StartupEnvironment environment_;
    StartupSettings settings_;
    DeviceList devices_;
    int selectedPosition_ = -1;
    DeviceSlot* selectedSlot_ = nullptr;
    int currentPageIndex_ = 0;
    bool activatingByCode_ = false;

    QComboBox* deviceSelector_ = nullptr;
    QLabel* totalDevices_ = nullptr;
    QTabWidget* pageControl_ = nullptr;
    std::array<QWidget*, kPageCount> pages_{};
    ManualControlPage* manualControl_ = nullptr;
    QPlainTextEdit* firmwareMemo_ = nullptr;
    QFrame* noInterfacePanel_ = nullptr;
    QLineEdit* autoProgramFile_ = nullptr;
    QComboBox* playerShows_ = nullptr;
    QComboBox* artNetAutoStart_ = nullptr;
    QTabWidget* settingsPages_ = nullptr;
    QTabWidget* samplerPages_ = nullptr;
    QTabWidget* colorMappingPages_ = nullptr;
    QTabWidget* setupModePages_ = nullptr;
    QTimer* dmxTimer_ = nullptr;
};

}  // namespace vorix::shell
