#pragma once
#include <cstdint>

#include "devicelink/ControlRecord.h"

namespace vorix::devsim {

enum class SampleMode : uint8_t { Off, Monitoring, Output };

// What the control record (command 18) has made of the device: operating state, computer
// control, shutter, identify, sample output or monitoring, setup mode and DMX input. Only the
// fields a record asks for change; zero means "not asked for".
//
// Field 18 switches the state (0xFFFF: to the state the DIP switches select); field 0 = 1
// puts the device under computer control and leaves its operating state alone (a device in
// DMX mode stays in DMX mode until field 18 switches it); field 0 = 0xFFFF (close) ends
// computer control and DMX input, stops sampling and returns to the DIP-switch state.
//
// Capture: field 18 = 13 (sampler) starts sending the digitised input to whoever sent the
// record; the device then reports state 8 (ILDA bridge transmitter), the state a restore with
// field 18 = 8 asks for and which also (re)starts capture. Any other state ends it, as does a
// close. Field 0 = 1 without field 34 ends sample output.
class ControlState {
  public:
    // How long the device makes itself recognisable after an identify request.
    static constexpr uint64_t kIdentifyMs = 5000;

    static constexpr uint16_t kSamplerState = 13;
    static constexpr uint8_t kCaptureReportedState = 8;

    ControlState(uint8_t state, uint8_t dipState);

    // Applies one record; returns the DeviceState the device is in afterwards.
    uint8_t Apply(const ControlRecord& record, uint64_t nowMs);
    // A restart forgets everything the computer asked for.
    void Restarted();

    uint8_t deviceState() const { return state_; }
    uint8_t dipState() const { return dipState_; }
    bool computerControl() const { return computerControl_; }
    bool shutterOn() const { return shutterOn_; }
    SampleMode sampleMode() const { return sampleMode_; }
    bool capturing() const { return capturing_; }
    // +1 for every record that (re)starts capture: the host starts a stream per start.
    uint64_t captureStarts() const { return captureStarts_; }
    bool setupMode() const { return setupMode_; }
    bool dmxInputActive() const { return dmxInputActive_; }
    uint32_t dmxOutputAddress() const { return dmxOutputAddress_; }
    uint32_t dmxAuxAddress() const { return dmxAuxAddress_; }
    uint16_t dmxOutputSize() const { return dmxOutputSize_; }
    uint16_t dmxAuxSize() const { return dmxAuxSize_; }
    uint64_t identifyRequests() const { return identifyRequests_; }
    bool Identifying(uint64_t nowMs) const {
        return identifyRequests_ > 0 && nowMs - identifyAtMs_ < kIdentifyMs;
    }
    const ControlRecord& lastRecord() const { return lastRecord_; }
    uint64_t records() const { return records_; }

  private:
    void Close();

    uint8_t state_;
    uint8_t dipState_;
    bool computerControl_ = false;
    bool shutterOn_ = false;
    SampleMode sampleMode_ = SampleMode::Off;
    bool capturing_ = false;
    uint64_t captureStarts_ = 0;
    bool setupMode_ = false;
    bool dmxInputActive_ = false;
    uint32_t dmxOutputAddress_ = 0;
    uint32_t dmxAuxAddress_ = 0;
    uint16_t dmxOutputSize_ = 0;
    uint16_t dmxAuxSize_ = 0;
    uint64_t identifyRequests_ = 0;
    uint64_t identifyAtMs_ = 0;
    ControlRecord lastRecord_{};
    uint64_t records_ = 0;
};

}  // namespace vorix::devsim
