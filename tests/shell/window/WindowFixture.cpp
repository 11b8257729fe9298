/*
 * Sets up and tears down the surroundings of one window test: Serve starts the simulated devices,
 * WriteSettings fills the ini file, and StartWindow creates the window. Settings and arguments
 * have to be ready first, because the window gets both at construction. Its pause and setup-mode
 * hooks write into the fixture's vectors, so the window must not outlive the fixture.
 */
#include "WindowFixture.h"

#include <QPixmap>
#include <cstdlib>
#include <fstream>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceTable.h"

namespace vorix::testing {

void WindowTest::SetUp() {
    ASSERT_TRUE(folder_.ok());
}

void WindowTest::TearDown() {
    // Handles are found through the window's device list, so they are closed before the window
    // goes, and while the simulated devices can still answer.
    CloseDevices(0);
    window_.reset();
    if (host_) {
        host_->Stop();
    }
}

devsim::SimDeviceConfig WindowTest::Device(unsigned number) {
    return devsim::DefaultDeviceConfig(number);
}

void WindowTest::Serve(std::vector<devsim::SimDeviceConfig> devices) {
    host_ = std::make_unique<devsim::SimHost>(std::move(devices));
    std::string error;
    ASSERT_TRUE(host_->Start(error)) << error;
}

void WindowTest::WriteSettings(const std::string& text) {
    std::ofstream(folder_.path() / "VorixNET.ini") << text;
}

shell::TForm1& WindowTest::StartWindow(std::vector<std::string> arguments) {
    shell::StartupEnvironment environment;
    environment.arguments = std::move(arguments);
    environment.settingsPath = (folder_.path() / "VorixNET.ini").string();
    environment.pause = [this](int seconds) { pauses_.push_back(seconds); };
    environment.setupMode.enter = [this](int position) { setupEntered_.push_back(position); };
    environment.setupMode.leave = [this](int position) { setupLeft_.push_back(position); };
    window_ = std::make_unique<shell::TForm1>(std::move(environment));
    return *window_;
}

shell::TForm1& WindowTest::RestartWindow() {
    CloseDevices(0);
    window_.reset();
    return StartWindow();
}

void WindowTest::SaveScreenshot(const char* name) {
    const char* folder = std::getenv("VORIX_SCREENSHOT_DIR");
    if (folder != nullptr && window_) {
        window_->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    }
}

void WindowTest::CloseDevices(uint32_t options) {
    if (!window_) {
        return;
    }
    for (const shell::DeviceListEntry& entry : window_->deviceList()) {
        CloseDevice(entry.handle, options);
    }
    // The device table outlives the window, so its selector entries are zeroed before another
    // window starts.
    for (auto& item : Devices().selector) {
        item.store(0);
    }
}

void WindowTest::StopDevicesKeepingTheirState() {
    host_->Stop();
    CloseDevices(close_options::kNoBlanking | close_options::kNoControlRecord);
}

}  // namespace vorix::testing
