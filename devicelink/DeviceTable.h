#pragma once
// The fixed table of 16 device slots and the handle layer in front of it. The rest of the
// program names devices only by DeviceHandle (1..16) and reaches a slot through SlotOfDevice.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceState.h"
#include "devicelink/Xtea.h"

namespace vorix {

using DeviceHandle = int32_t;
// Result of a handle lookup that found no usable device; also "no device" in the maps.
inline constexpr int32_t kNoDevice = 9999;
inline constexpr uint32_t kDeviceTableLockTimeoutMs = 5000;

struct DeviceTable {
    DeviceSlot slots[kSlotCount];
    // Per handle h (index h-1): kNoDevice, h while open, -h while parked.
    std::atomic<int32_t> slotMap[kSlotCount];
    // Per slot: 0 free, h open under h, -h parked under h. Only RebuildReverseMap writes it.
    std::atomic<int32_t> reverseSlotMap[kSlotCount];
    // Guards the maps and the choice of a slot. Recursive: discovery holds it while it opens
    // and closes devices to read their details, and those take it again.
    std::recursive_timed_mutex lock;
    // Device selector item index -> DeviceHandle.
    std::atomic<int32_t> selector[kSlotCount];
    bool initialised = false;
    std::atomic<int16_t> watchdogRunning{0};
    // Program-wide brightness factor (GlobalMasterLevel): the window sets it, the workers
    // read it for every sample block.
    Relaxed<double> globalMasterLevel{1.0};
};

// The one table of the process; exists for the whole run.
DeviceTable& Devices();

// The 128-bit packet-protection key, put together from the firmware's build constants; the same
// for the whole run.
const XteaKey& PacketKey();

// First part of the layer's start-up (InitDeviceLink, DeviceLink.h): seeds the generator of
// DeviceLinkRandom and marks the table initialised. False when it already was.
bool InitDeviceTable();
// Second part: GlobalMasterLevel 1.0, every slot reset, every map entry free.
void ResetDeviceTable();

// Zeroes a slot and gives it its defaults; the slot's locks and events stay the same objects.
void ResetSlot(int slotIndex);

// Gives what an open learns from the device (the DeviceReport: reply header format, hardware
// description, information reply, flags, state, flash protection; the stored settings) and the
// DMX values ResetSlot's defaults, so that the DMX output counts as never sent. Leaves
// correction, sample rings, statistics and modes alone: the watchdog's reopen keeps them. Only
// while no worker runs for the slot and its handle is not usable.
void ResetDeviceReportedFields(int slotIndex);

// The texts a slot shows for its device: identity, dotted address and friendly name.
struct DeviceTexts {
    std::string identity;
    std::string ip;
    std::string name;
};
// A copy of a slot's texts, taken under the table's lock: an open, and the watchdog's reopen of
// a parked device, rewrite them under that lock while other threads may still hold the handle.
DeviceTexts DeviceTextsOf(int slotIndex);

// Slot index 0..15 of a usable handle, else kNoDevice. Usable: open (not parked) and the
// device finished start-up, runs its boot loader, or runs in a stand-alone state. Never
// blocks; reads the maps and the slot's state words without a lock.
int SlotOfDevice(DeviceHandle handle);
// The slot of a usable handle, or nullptr.
DeviceSlot* SlotOf(DeviceHandle handle);
// Handle of a slot (reverse map entry: 0 free, h open, -h parked); 0 for a bad index.
DeviceHandle DeviceOfSlot(int slotIndex);
// Handle shown at a selector item index; 0 for a bad index.
DeviceHandle DeviceOfListIndex(int listIndex);
// What a slot is: free, open under a handle, or parked (its device fell silent and the handle
// waits for its return). Derived from the maps, never stored; never blocks.
enum class SlotState : uint8_t { kFree, kOpen, kParked };
SlotState SlotStateOf(int slotIndex);
// The state of the slot a handle names; kFree for a handle outside 1..16 or not in use.
SlotState HandleStateOf(DeviceHandle handle);
// Recomputes the reverse map after any change of the slot map.
void RebuildReverseMap();

int AbsValue(int value);

// Pseudo-random number 0..32,767 from the generator seeded by InitDeviceLink (thread-safe).
int DeviceLinkRandom();

}  // namespace vorix
