/*
 * Keeps the device slots and translates between handles and slots. A lookup goes from handle to
 * slotMap entry to slot, and the entry's sign tells an open device from a parked one; the opposite
 * direction reads reverseSlotMap, which is computed from slotMap and is stale until
 * RebuildReverseMap runs. These lookups use atomics instead of the table lock. At start-up
 * InitDeviceTable has to precede ResetDeviceTable, because resetting a slot draws from the random
 * generator that the former seeds.
 */
#include "devicelink/DeviceTable.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>

#include "devicelink/FirmwareConstants.h"
#include "platform/Clock.h"
#include "platform/Locks.h"

namespace vorix {
namespace {

// Every draw changes the generator's state, so seeding and drawing both take this mutex.
std::mutex randomMutex;
std::minstd_rand randomGenerator;

// Put together once from the firmware's build constants; never rewritten, so running
// workers may read it without a lock.
const XteaKey packetKey = firmware::kPacketKeyWords;

}  // namespace

DeviceTable& Devices() {
    // Never destroyed: transport workers and the watchdog use it until the process ends.
    static DeviceTable* const table = new DeviceTable;
    return *table;
}

const XteaKey& PacketKey() {
    return packetKey;
}

int DeviceLinkRandom() {
    std::lock_guard<std::mutex> guard(randomMutex);
    // The remainder keeps the result within 0..32767; a raw draw of 40000 gives 7232.
    return static_cast<int>(randomGenerator() % 32768u);
}

bool InitDeviceTable() {
    {
        std::lock_guard<std::mutex> guard(randomMutex);
        randomGenerator.seed(static_cast<unsigned>(std::time(nullptr)));
    }
    DeviceTable& table = Devices();
    // A repeated call stops here, after it has already reseeded the generator.
    if (table.initialised) {
        return false;
    }
    table.initialised = true;
    return true;
}

void ResetDeviceTable() {
    DeviceTable& table = Devices();
    table.globalMasterLevel = 1.0;
    for (int i = 0; i < kSlotCount; ++i) {
        table.slotMap[i].store(kNoDevice, std::memory_order_relaxed);
        table.selector[i].store(0, std::memory_order_relaxed);
        ResetSlot(i);
    }
    // With every slotMap entry at kNoDevice nothing matches a slot number, so this writes 0,
    // meaning free, for all slots.
    RebuildReverseMap();
}

DeviceTexts DeviceTextsOf(int slotIndex) {
    DeviceTable& table = Devices();
    const DeviceReport& device = table.slots[slotIndex].device;
    const bool locked = WaitLock(table.lock, kDeviceTableLockTimeoutMs);
    // strnlen stops at the array's end, so a text that fills its array without a terminator is
    // copied whole and not read past.
    DeviceTexts texts{
        std::string(device.identityText, strnlen(device.identityText, sizeof device.identityText)),
        std::string(device.ipText, strnlen(device.ipText, sizeof device.ipText)),
        std::string(device.nameText, strnlen(device.nameText, sizeof device.nameText))};
    if (locked) {
        table.lock.unlock();
    }
    return texts;
}

void ResetDeviceReportedFields(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.device.Reset();
    slot.settings.Reset();
    slot.dmx.Reset();
}

void ResetSlot(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.connection.Reset();
    slot.handOff.Reset();
    // Stretches the draw from 0..32767 to 0..65520: 16384 becomes 32760. The largest product,
    // 32767 * 65520 = 2,146,893,840, still fits a 32-bit int, so a larger factor needs a wider
    // type.
    slot.handOff.fileSequence = static_cast<uint16_t>(DeviceLinkRandom() * 65520 / 32767);
    slot.frames.Reset();
    slot.streams.Reset();
    slot.samples.Reset();
    slot.statistics.Reset();
    slot.dmx.Reset();
    slot.device.Reset();
    slot.settings.Reset();
    // Leftover signals of an earlier life of the slot must not wake anybody.
    slot.handOff.requestEvent.Reset();
    slot.handOff.doneEvent.Reset();
    slot.frames.newFrameEvent.Reset();
    slot.dmx.dmxEvent.Reset();
    slot.streams.bufferDoneEvent.Reset();
    // One clock reading serves both times, so a fresh slot starts with them equal.
    const uint32_t now = MilliTime();
    slot.correction.Reset();
    slot.correction.changedTime = now;
    slot.correction.loadedTime = now;
}

// An entry of 3 leads to index 2, while -3 (parked) is refused by the sign test. Failure is the
// positive value 9999, so callers must compare with kNoDevice and not test for a negative index.
int SlotOfDevice(DeviceHandle handle) {
    if (handle < 1 || handle > kSlotCount) {
        return kNoDevice;
    }
    DeviceTable& table = Devices();
    const int32_t entry = table.slotMap[handle - 1].load(std::memory_order_acquire);
    if (entry == kNoDevice || entry <= 0 || entry > kSlotCount) {
        return kNoDevice;
    }
    const int index = entry - 1;
    const DeviceSlot& slot = table.slots[index];
    if (slot.connection.ready.load(std::memory_order_acquire) == 1 ||
        slot.device.info.firmwareKind.load(std::memory_order_acquire) == kFirmwareBootLoader ||
        IsStandAloneState(slot.device.deviceState.load(std::memory_order_acquire))) {
        return index;
    }
    return kNoDevice;
}

DeviceSlot* SlotOf(DeviceHandle handle) {
    const int index = SlotOfDevice(handle);
    return index == kNoDevice ? nullptr : &Devices().slots[index];
}

DeviceHandle DeviceOfSlot(int slotIndex) {
    if (slotIndex < 0 || slotIndex >= kSlotCount) {
        return 0;
    }
    return Devices().reverseSlotMap[slotIndex].load(std::memory_order_acquire);
}

DeviceHandle DeviceOfListIndex(int listIndex) {
    if (listIndex < 0 || listIndex >= kSlotCount) {
        return 0;
    }
    return Devices().selector[listIndex].load(std::memory_order_acquire);
}

SlotState SlotStateOf(int slotIndex) {
    const DeviceHandle handle = DeviceOfSlot(slotIndex);
    return handle > 0 ? SlotState::kOpen : handle < 0 ? SlotState::kParked : SlotState::kFree;
}

// Looks at the map alone, so a handle can be kOpen here while SlotOfDevice still refuses it
// because its device has not become ready.
SlotState HandleStateOf(DeviceHandle handle) {
    if (handle < 1 || handle > kSlotCount) {
        return SlotState::kFree;
    }
    const int32_t entry = Devices().slotMap[handle - 1].load(std::memory_order_acquire);
    return entry == handle    ? SlotState::kOpen
           : entry == -handle ? SlotState::kParked
                              : SlotState::kFree;
}

// For each slot, searches all handles for one that points to it and carries the sign over:
// slotMap[4] = -5 yields reverseSlotMap[4] = -5. The result is gathered in a local and stored
// once, so readers without the lock never see a passing 0 for a slot in use.
void RebuildReverseMap() {
    DeviceTable& table = Devices();
    for (int i = 0; i < kSlotCount; ++i) {
        int32_t entry = 0;
        for (int j = 0; j < kSlotCount; ++j) {
            const int32_t mapped = table.slotMap[j].load(std::memory_order_relaxed);
            if (mapped == i + 1) {
                entry = j + 1;
            } else if (mapped == -(i + 1)) {
                entry = -(j + 1);
            }
        }
        table.reverseSlotMap[i].store(entry, std::memory_order_release);
    }
}

int AbsValue(int value) {
    return value < 0 ? -value : value;
}

}  // namespace vorix
