/*
 * Closes open devices that have gone silent, keeps their handles parked, and reopens them under
 * the same handle once a scan finds their identity again. Recording or sample output is then
 * restored from what was noted at parking. A single background thread runs the cycles, and a mutex
 * held for the whole cycle guards the parked list. The counts are atomics, so reading them does
 * not wait for a cycle in progress.
 */
#include "devicelink/ReconnectWatchdog.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "devicelink/CommandSession.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/Discovery.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"

namespace vorix {
namespace {

// Guards against a reply time stamp written just after the cycle read the clock.
constexpr uint32_t kAheadGuard = 4294667295u;
constexpr uint32_t kSettleMs = 50;

// What it takes to recognise a parked device in a scan and to bring back its output mode.
struct ParkedDevice {
    DeviceHandle handle = 0;
    uint8_t outputMode = 0;
    uint8_t pacingSelector = 0;
    uint8_t streamMode = 0;
    uint32_t identity[3] = {};
};

struct WatchdogState {
    std::mutex mutex;  // one cycle at a time (the thread, or a test driving it)
    ParkedDevice parked[kSlotCount];
    int parkedCount = 0;
    uint32_t lastScan = 0;
    bool scannedOnce = false;
    std::atomic<uint32_t> parks{0};
    std::atomic<uint32_t> reopens{0};
    std::atomic<uint32_t> parkedNow{0};
};

// Built on the first call; the language guarantees one construction even when several threads
// arrive together.
WatchdogState& State() {
    static WatchdogState state;
    return state;
}

void ParkSilentDevices(WatchdogState& state, uint32_t now) {
    DeviceTable& table = Devices();
    for (int i = 0; i < kSlotCount; ++i) {
        DeviceSlot& slot = table.slots[i];
        if (!slot.device.open.load(std::memory_order_acquire)) {
            continue;
        }
        const uint8_t output = slot.connection.outputMode.load();
        if (output == kOutputRequestsOnly || output > kOutputRecordingSource) {
            // Keeping the stamp fresh means that a device switched to a monitored mode later
            // starts with a short silence instead of being parked for an old one.
            slot.connection.lastReplyTime.store(now);  // not monitored
            continue;
        }
        const uint32_t last = slot.connection.lastReplyTime.load();
        const uint32_t silent = now - last;
        // The difference is unsigned, so it stays right when the millisecond clock wraps. A reply
        // stamped 5 ms after now gives 4,294,967,291, which is above kAheadGuard and therefore not
        // taken for silence. A stamp of 0 is not judged at all.
        if (last == 0 || silent <= kSilenceBeforeParkMs || silent >= kAheadGuard) {
            continue;
        }
        const DeviceHandle handle = DeviceOfSlot(i);
        // Filled before CloseDevice, so it does not depend on what closing leaves in the slot.
        ParkedDevice device;
        device.handle = handle;
        device.outputMode = output;
        device.pacingSelector = static_cast<uint8_t>(slot.samples.samplePacingSelector.load());
        device.streamMode = slot.frames.streamMode.load();
        for (int w = 0; w < 3; ++w) {
            device.identity[w] = slot.device.info.identity[w];
        }
        if (handle > 0 &&
            CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord |
                                    close_options::kPark) == 0 &&
            state.parkedCount < kSlotCount) {
            state.parked[state.parkedCount++] = device;
            state.parks.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

void RestoreRecording(DeviceHandle handle) {
    // Handles are one higher than slot indexes: handle 1 is slot 0.
    DeviceSlot& slot = Devices().slots[handle - 1];
    // The capture starts a new run at its next packet; the counters run on, so a recording of
    // this ring goes on in the same file with the gap in its loss report.
    slot.samples.recordingRing.capture.synchronised.store(0);
    slot.samples.recordingRing.capture.firstPacket.store(1);
    SleepMs(kSettleMs);
    ControlRecord record;
    record.targetState = kStateIldaBridgeTransmitter;
    SendControl(handle - 1, record);
    // ParkSilentDevices copies this mode, so a device lost a second time is again restored as a
    // recording source.
    slot.connection.outputMode.store(kOutputRecordingSource);
    slot.connection.recordingFlag.store(1);
}

void RestoreSampleOutput(DeviceHandle handle, uint8_t pacingSelector) {
    DeviceSlot& slot = Devices().slots[handle - 1];
    SleepMs(kSettleMs);
    ControlRecord record;
    record.sampleMode = control::kSampleOutput;
    SendControl(handle - 1, record);
    {
        // Counters and positions change under the frame mutex, so other code holding it does not
        // meet a half-reset ring.
        std::lock_guard<std::mutex> guard(slot.frames.frameMutex);
        const uint32_t written = slot.samples.recordingRing.writeCounter.load();
        // Equal counters mean an empty ring. With 5,000 samples written to the recording ring,
        // both become 5,000, so numbering goes on from there instead of restarting at 0.
        slot.samples.outputRing.writeCounter.store(written);
        slot.samples.outputRing.readCounter.store(written);
        slot.samples.outputRing.writePosition = slot.samples.outputRing.start;
        slot.samples.outputRing.readPosition = slot.samples.outputRing.start;
        // Monitored samples start a new run in the emptied ring.
        slot.samples.outputRing.capture.synchronised.store(0);
    }
    // Switched only after the ring has been emptied, so that sample streaming does not begin on
    // old contents.
    slot.frames.streamMode.store(kStreamSampleRing);
    slot.samples.samplePacingSelector.store(pacingSelector);
}

// A parked handle that somebody closed for good is no longer waited for.
void ForgetFreedHandles(WatchdogState& state) {
    // p does not advance after a removal, because the last entry has moved into its place and
    // still needs checking. The order of the list is not kept.
    for (int p = 0; p < state.parkedCount;) {
        const DeviceHandle handle = state.parked[p].handle;
        if (HandleStateOf(handle) != SlotState::kParked) {
            state.parked[p] = state.parked[--state.parkedCount];
        } else {
            ++p;
        }
    }
}

void ReopenReturnedDevices(WatchdogState& state, uint32_t now) {
    ForgetFreedHandles(state);
    // With nothing parked there is no scan. The first scan runs at once; later ones keep
    // kRescanIntervalMs apart.
    if (state.parkedCount == 0 || (state.scannedOnce && now - state.lastScan < kRescanIntervalMs)) {
        return;
    }
    state.lastScan = now;
    state.scannedOnce = true;
    FoundDevice found[kMaxFoundDevices];
    const int count = ScanInterfaces(found);
    for (int f = 0; f < count; ++f) {
        for (int p = 0; p < state.parkedCount; ++p) {
            // A copy, not a reference: the entry is overwritten on removal while these values are
            // still needed for the restore.
            const ParkedDevice device = state.parked[p];
            if (found[f].identity[0] != device.identity[0] ||
                found[f].identity[1] != device.identity[1] ||
                found[f].identity[2] != device.identity[2]) {
                continue;
            }
            DeviceInfo record{};
            record.key = found[f].identity[0] ^ found[f].identity[2] ^ firmware::kDeviceKeyConstant;
            record.available = found[f].available;
            record.address = found[f].address;
            uint32_t options = open_options::Reopen(device.handle);
            // Recording is tested before the sample ring, here and after the reopen, so the open
            // options and the restore step agree.
            if (device.outputMode == kOutputRecordingSource) {
                options |= open_options::kRecordingSource;
            } else if (device.streamMode == kStreamSampleRing) {
                options |= open_options::kSampleOutput;
            }
            // Any result but the parked handle leaves the entry in the list, to be tried again at
            // a later scan while the handle stays parked.
            if (OpenDevice(record, 0, options) != device.handle) {
                continue;
            }
            state.parked[p] = state.parked[--state.parkedCount];
            state.reopens.fetch_add(1, std::memory_order_relaxed);
            if (device.outputMode == kOutputRecordingSource) {
                RestoreRecording(device.handle);
            } else if (device.streamMode == kStreamSampleRing) {
                RestoreSampleOutput(device.handle, device.pacingSelector);
            }
            // One found device restores one handle, and the list has just been reordered under p.
            break;
        }
    }
}

}  // namespace

// Parking comes first, so a device parked in this cycle can already be found by the same cycle's
// scan. The mutex is held through scans and settling pauses, so a second caller may wait a while.
void RunWatchdogCycle(uint32_t now) {
    WatchdogState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    ParkSilentDevices(state, now);
    ReopenReturnedDevices(state, now);
    state.parkedNow.store(static_cast<uint32_t>(state.parkedCount), std::memory_order_relaxed);
}

// Further calls do nothing, so there is one thread however often this is called.
void StartReconnectWatchdog() {
    static std::once_flag started;
    std::call_once(started, [] {
        // Runs for the life of the process, like the device table it watches.
        std::thread([] {
            for (;;) {
                // Sleeping first gives devices one interval before the first check.
                SleepMs(kWatchdogCycleMs);
                RunWatchdogCycle(MilliTime());
            }
        }).detach();
    });
}

uint32_t WatchdogParkCount() {
    return State().parks.load(std::memory_order_relaxed);
}
uint32_t WatchdogReopenCount() {
    return State().reopens.load(std::memory_order_relaxed);
}
uint32_t WatchdogParkedNow() {
    return State().parkedNow.load(std::memory_order_relaxed);
}

}  // namespace vorix
