/*
 * Serves one simulated device in this process, opens it through the device link and takes both
 * down again. ServeAndOpen begins with StopAll, so a test may call it again for a fresh device.
 * handle_ and host_ carry the state between the two, and handle 0 means nothing is open.
 */
#include "support/OpenedDevice.h"

#include <string>
#include <utility>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceInfo.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "platform/Clock.h"
#include "support/DeviceAttach.h"

namespace vorix::testing {

devsim::SimDeviceConfig OpenedDeviceTest::DeviceAt(uint8_t lastByte) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(lastByte);
    config.address = LoopbackAddress(lastByte);
    return config;
}

DeviceHandle OpenedDeviceTest::ServeAndOpen(const devsim::SimDeviceConfig& config,
                                            uint32_t options) {
    StopAll();
    InitDeviceLink();
    host_ = std::make_unique<devsim::SimHost>(std::vector<devsim::SimDeviceConfig>{config});
    std::string error;
    if (!host_->Start(error)) {
        ADD_FAILURE() << "simulated host: " << error;
        return 0;
    }
    DeviceInfo record{};
    record.address = config.address;
    handle_ = OpenDevice(record, 0, options);
    EXPECT_NE(handle_, 0) << "OpenDevice";
    return handle_;
}

// The handle is closed while the host still serves, and zeroed so that a second call skips the
// close.
void OpenedDeviceTest::StopAll() {
    if (handle_ != 0) {
        // Without the closing exchange, so that the device keeps what the test produced.
        EXPECT_EQ(
            CloseDevice(handle_, close_options::kNoBlanking | close_options::kNoControlRecord), 0);
        handle_ = 0;
    }
    if (host_) {
        // host_ is stopped but kept, because stoppedDevice() still reads from it.
        host_->Stop();
    }
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double WaitFor(const std::function<bool()>& condition, double timeoutMs) {
    const double start = NowMs();
    for (;;) {
        // Tested before the time-out, so condition runs at least once, even with timeoutMs 0.
        if (condition()) {
            return NowMs() - start;
        }
        if (NowMs() - start > timeoutMs) {
            return -1;
        }
        SleepMs(1);
    }
}

}  // namespace vorix::testing
