/*
 * Switches a device's show output on, off or dark during playback. Starting sends one control
 * record, stopping sends two in a fixed order, and darkening goes through the frame output
 * instead. A device without a slot gets nothing sent, and Send gives -1.
 */
#include "sampler/ShowOutputControl.h"

#include "devicelink/ControlCommand.h"
#include "devicelink/FrameOutput.h"

namespace vorix::sampler {
namespace {

constexpr uint16_t kShowDmxInputWord = 0x200D;
constexpr uint16_t kAllSet = 0xFFFF;
constexpr uint32_t kDarkWaitMs = 1000;

int Send(DeviceHandle device, const ControlRecord& record) {
    const int slot = SlotOfDevice(device);
    return slot == kNoDevice ? -1 : SendControl(slot, record);
}

}  // namespace

ControlRecord StartShowOutputRecord() {
    ControlRecord record;
    record.sampleMode = control::kSampleOutput;
    record.dmxInput = kShowDmxInputWord;
    record.field38 = 1;
    record.field40 = 1;
    record.field42 = 1;
    record.dmxAuxSize = kAllSet;
    return record;
}

// Array order is sending order: monitoring first, then off together with the network mode.
std::array<ControlRecord, 2> StopShowOutputRecords() {
    ControlRecord monitoring;
    monitoring.sampleMode = control::kSampleMonitoring;
    monitoring.field38 = 1;
    monitoring.field40 = 1;
    monitoring.field42 = 1;
    ControlRecord off;
    off.sampleMode = control::kSampleOff;
    off.networkMode = control::kEnterNetworkMode;
    return {monitoring, off};
}

bool LinkShowDeviceControl::StartOutput(DeviceHandle device) {
    return Send(device, StartShowOutputRecord()) == 0;
}

void LinkShowDeviceControl::StopOutput(DeviceHandle device) {
    for (const ControlRecord& record : StopShowOutputRecords()) {
        // The result is ignored, so the second record goes out even when the first fails.
        Send(device, record);
    }
}

void LinkShowDeviceControl::Darken(DeviceHandle device) {
    // There is a frame to wait for only when the blanking was accepted; status and done are not
    // looked at.
    if (BlankOutput(device) == 0) {
        uint16_t status = 0;
        int done = 0;
        WaitFrameDone(device, kDarkWaitMs, &status, &done);
    }
}

}  // namespace vorix::sampler
