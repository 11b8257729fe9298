#pragma once
// Test fixture: simulated interfaces served in-process on loopback addresses, and the VorixNET
// window started against them with a command line and a VorixNET.ini of the test's own.
#include <gtest/gtest.h>

#include <QObject>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devsim/SimDeviceConfig.h"
#include "devsim/SimHost.h"
#include "shell/window/MainWindow.h"

namespace vorix::testing {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Device number n (1-based) of the default set: 127.0.0.(n + 1) with an identity of its own.
    static devsim::SimDeviceConfig Device(unsigned number);
    void Serve(std::vector<devsim::SimDeviceConfig> devices);
    void WriteSettings(const std::string& text);  // the test's VorixNET.ini
    shell::TForm1& StartWindow(std::vector<std::string> arguments = {});

    // The control with this design name; fails the test when there is none. Should several
    // carry the name, the one visible wins.
    template <class Control>
    Control* control(const char* name) {
        const auto found = window_->findChildren<Control*>(QString::fromLatin1(name));
        EXPECT_FALSE(found.isEmpty()) << name;
        for (Control* candidate : found) {
            auto* widget = qobject_cast<QWidget*>(candidate);
            if (found.size() == 1 || widget == nullptr || widget->isVisibleTo(window_.get())) {
                return candidate;
            }
        }
        return found.isEmpty() ? nullptr : found.front();
    }
    shell::TForm1& window() { return *window_; }
    devsim::SimHost& host() { return *host_; }

    // Closes the window and its devices (the simulated devices keep serving) and starts a new
    // one with the same settings file, as the next run of the program would.
    shell::TForm1& RestartWindow();

    // With VORIX_SCREENSHOT_DIR set, saves the window as <dir>/<name>.png for a look at it.
    void SaveScreenshot(const char* name);

    // Stops the simulated devices first, then closes the program's handles without talking to
    // them: the devices keep what they last received (stoppedDevice).
    void StopDevicesKeepingTheirState();

    std::vector<int> setupEntered_;
    std::vector<int> setupLeft_;
    std::vector<int> pauses_;

  private:
    void CloseDevices(uint32_t options);

    ScratchFolder folder_{"vorix-window"};
    std::unique_ptr<devsim::SimHost> host_;
    std::unique_ptr<shell::TForm1> window_;
};

}  // namespace vorix::testing
