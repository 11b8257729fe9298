/*
 * Folds each control record into the simulated device's state, one group of fields after another.
 * The order matters: field 0 acts first, so the fields after it can still change what a close has
 * just reset. Close and Restarted share one reset, and the restart clears further settings on top
 * of it.
 */
#include "devsim/ControlState.h"

namespace vorix::devsim {
namespace {

constexpr uint16_t kDmxAreaReleased = 0xFFFF;  // fields 12 and 14 at close
constexpr uint16_t kSampleStopped = 1;         // fields 38, 40, 42 when sample output stops

}  // namespace

ControlState::ControlState(uint8_t state, uint8_t dipState)
    : state_(state & 0x0F), dipState_(dipState & 0x0F) {}

uint8_t ControlState::Apply(const ControlRecord& record, uint64_t nowMs) {
    lastRecord_ = record;
    ++records_;

    // A close that also carries a target state first falls back to the DIP-switch state and then
    // takes the requested one.
    if (record.networkMode == control::kClose) {
        Close();
    } else if (record.networkMode == control::kEnterNetworkMode) {
        computerControl_ = true;  // the operating state changes only when field 18 asks
    }
    if (record.targetState == control::kFollowDipSwitches) {
        state_ = dipState_;
        capturing_ = false;
    } else if (record.targetState == kSamplerState || record.targetState == kCaptureReportedState) {
        // Targets 13 and 8 both end up as state 8. A repeat while already capturing still counts
        // as a new start.
        state_ = kCaptureReportedState;
        capturing_ = true;
        ++captureStarts_;
    } else if (record.targetState != 0 && record.targetState <= 0x0F) {
        state_ = static_cast<uint8_t>(record.targetState);
        capturing_ = false;
    }

    if (record.dmxAuxAddress != 0) {
        dmxAuxAddress_ = record.dmxAuxAddress;
    }
    if (record.dmxOutputAddress != 0) {
        dmxOutputAddress_ = record.dmxOutputAddress;
    }
    // 0xFFFF marks a released area and is no size, so the last real size stays readable.
    if (record.dmxAuxSize != 0 && record.dmxAuxSize != kDmxAreaReleased) {
        dmxAuxSize_ = record.dmxAuxSize;
    }
    if (record.dmxOutputSize != 0 && record.dmxOutputSize != kDmxAreaReleased) {
        dmxOutputSize_ = record.dmxOutputSize;
    }
    if (record.dmxInput == control::kStartDmxInput) {
        dmxInputActive_ = true;
    }

    if (record.shutter == control::kShutterClose ||
        (record.shutter & 0xFF) == control::kShutterOff) {
        shutterOn_ = false;
    } else if ((record.shutter & 0xFF) == control::kShutterOn) {
        shutterOn_ = true;
    }

    // A start beats a stop in the same record, since the stop marks are looked at only when field
    // 34 asks for neither mode.
    if (record.sampleMode == control::kSampleOutput) {
        sampleMode_ = SampleMode::Output;
    } else if (record.sampleMode == control::kSampleMonitoring) {
        sampleMode_ = SampleMode::Monitoring;
    } else if (record.field38 == kSampleStopped || record.field40 == kSampleStopped ||
               record.field42 == kSampleStopped ||
               record.networkMode == control::kEnterNetworkMode) {
        sampleMode_ = SampleMode::Off;
    }

    if (record.identify == control::kIdentify) {
        ++identifyRequests_;
        // A repeated request starts the time again: one at 1000 ms lasts through 5999 ms.
        identifyAtMs_ = nowMs;
    }
    if (record.setupMode == control::kSetupModeEnter) {
        setupMode_ = true;
    } else if (record.setupMode == control::kSetupModeLeave) {
        setupMode_ = false;
    }
    return state_;
}

void ControlState::Close() {
    computerControl_ = false;
    dmxInputActive_ = false;
    sampleMode_ = SampleMode::Off;
    capturing_ = false;
    state_ = dipState_;
}

// The counters and the last record survive, so captureStarts() never steps back.
void ControlState::Restarted() {
    Close();
    shutterOn_ = false;
    setupMode_ = false;
    dmxOutputAddress_ = dmxAuxAddress_ = 0;
    dmxOutputSize_ = dmxAuxSize_ = 0;
}

}  // namespace vorix::devsim
