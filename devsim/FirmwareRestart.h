#pragma once
#include <cstdint>

#include "devsim/SimDeviceConfig.h"

namespace vorix::devsim {

// A restart of the device into the boot loader or the application: from the request on the
// device is deaf and mute for the configured silence, then the target firmware runs.
class FirmwareRestart {
  public:
    enum class Phase : uint8_t {
        Running,    // no restart pending
        Silent,     // restarting: the datagram is lost
        Restarted,  // the silence just ended; the caller starts target() now
    };

    explicit FirmwareRestart(uint32_t silenceMs) : silenceMs_(silenceMs) {}

    void Begin(RunningFirmware target, uint64_t nowMs);
    // Called before every datagram; returns Restarted exactly once per restart.
    Phase Advance(uint64_t nowMs);

    bool pending() const { return pending_; }
    RunningFirmware target() const { return target_; }
    uint64_t restarts() const { return restarts_; }  // completed restarts

  private:
    uint32_t silenceMs_;
    bool pending_ = false;
    uint64_t wakeAtMs_ = 0;
    RunningFirmware target_ = RunningFirmware::Application;
    uint64_t restarts_ = 0;
};

}  // namespace vorix::devsim
