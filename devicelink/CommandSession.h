#pragma once
// What every command of the command set holds while it talks to its device: the slot's command
// mutex (so one request per slot is in flight) and a request buffer owned by that slot.
#include <cstddef>
#include <cstdint>

#include "devicelink/DeviceSlot.h"

namespace vorix {

// Largest request a command builds (file commands with a record and data are the longest).
inline constexpr size_t kCommandRequestCapacity = 1600;

// True for a slot index 0..15.
constexpr bool IsSlotIndex(int slotIndex) {
    return slotIndex >= 0 && slotIndex < kSlotCount;
}

// Holds the slot's command mutex from construction to destruction (waited without time-out).
// The slot index must be valid. Never allocates.
class CommandSession {
  public:
    explicit CommandSession(int slotIndex);
    ~CommandSession();
    CommandSession(const CommandSession&) = delete;
    CommandSession& operator=(const CommandSession&) = delete;

    int slotIndex() const { return slotIndex_; }
    DeviceSlot& slot() const { return slot_; }

  private:
    int slotIndex_;
    DeviceSlot& slot_;
};

// The slot's request buffer (kCommandRequestCapacity bytes). Only the holder of the slot's
// command mutex may use it; buffers of different slots are independent.
uint8_t* CommandRequestBuffer(int slotIndex);

}  // namespace vorix
