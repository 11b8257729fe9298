#pragma once
// The DMX output values a device puts out; the transport worker sends them (Transport.h).
#include <cstddef>
#include <cstdint>

#include "devicelink/DeviceTable.h"

namespace vorix {

// Trace record kind of a DMX output update.
inline constexpr uint32_t kTraceDmxOutput = 15;

// Stores the first length values (at most 513: start code and 512 channels) as the device's DMX
// output values. When they differ from the stored ones, sets slot.dmx.dmxOutputChanged and signals
// slot.dmx.dmxEvent so that the worker sends them within 20 ms, and returns kDmxChanged; returns
// kDmxUnchanged when nothing changed or the handle is not usable. Writes trace kind 15 with
// the values. Takes no lock; never blocks, never allocates.
int SetDmxOutput(DeviceHandle handle, const uint8_t* values, size_t length);

// Copies the DMX input the device last attached to a reply (start code first) into out, at most
// capacity bytes; returns the bytes copied, 0 for an unusable handle or when nothing arrived
// yet. Takes the slot's frame mutex for the copy only; never allocates.
size_t ReadDmxInput(DeviceHandle handle, uint8_t* out, size_t capacity);

// As ReadDmxInput, and clears the stored input in the same hold of the frame mutex, so that an
// input the worker stores meanwhile is neither torn nor lost: each arrives at most once.
size_t TakeDmxInput(DeviceHandle handle, uint8_t* out, size_t capacity);

}  // namespace vorix
