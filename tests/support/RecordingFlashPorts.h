#pragma once
// Test fixture: the ports of a flash run that record what the run showed and asked, answer every
// box, and sleep a tenth of what the run asks for (the simulated device restarts quickly).
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "maintenance/FirmwareFlash.h"
#include "maintenance/FlashRunPorts.h"

namespace vorix::testing {

struct ShownBox {
    std::string text;
    std::string caption;
};

class RecordingFlashPorts final : public maintenance::FlashRunView,
                                  public maintenance::FlashRunClock,
                                  public maintenance::ProgramEnd {
  public:
    void ShowProgress(const std::string& text) override { progress = text; }
    void ShowBytes(uint64_t programmed, uint64_t planned) override {
        bytesShown.push_back(programmed);
        bytesPlanned = planned;
    }
    void ShowMessage(const std::string& text, const std::string& caption,
                     maintenance::BoxIcon) override {
        boxes.push_back({text, caption});
    }
    void UncheckDmxActive() override { ++dmxUnchecked; }
    void SleepMs(uint32_t ms) override {
        sleptMs += ms;
        if (clock != nullptr) {
            clock->SleepMs(ms);
            return;
        }
        if (virtualTime) {
            virtualNowMs += uint64_t{ms} * virtualScale;
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(ms * 100));
    }
    uint64_t NowMs() override {
        if (clock != nullptr) {
            return clock->NowMs();
        }
        return virtualTime ? virtualNowMs : real.NowMs();
    }
    void EndProgram() override { ++programEnds; }

    maintenance::FlashRunContext Context(const maintenance::ChangeMask& mask, uint32_t level) {
        return maintenance::FlashRunContext{*this, *this, poll, *this, mask, level};
    }

    std::string progress;
    std::vector<uint64_t> bytesShown;
    uint64_t bytesPlanned = 0;
    std::vector<ShownBox> boxes;
    int dmxUnchecked = 0;
    int programEnds = 0;
    uint64_t sleptMs = 0;
    // Virtual time: sleeps return at once and move the clock virtualScale times their length,
    // as if every poll of a silent device took that much longer.
    bool virtualTime = false;
    uint32_t virtualScale = 1;
    uint64_t virtualNowMs = 0;
    // When set, the run's time is this clock's (a device in virtual time).
    maintenance::FlashRunClock* clock = nullptr;
    maintenance::SystemFlashRunClock real;
    maintenance::DeviceStatePoll poll;
};

}  // namespace vorix::testing
