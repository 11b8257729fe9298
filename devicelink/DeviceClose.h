#pragma once
// Closing devices: final blanking, final control record, worker stop, handle freed or parked.
#include <cstdint>

#include "devicelink/DeviceTable.h"

namespace vorix {

namespace close_options {
inline constexpr uint32_t kNoBlanking = 1u << 0;       // skip the final blanking and wait
inline constexpr uint32_t kNoControlRecord = 1u << 1;  // skip the final control record
inline constexpr uint32_t kPark = 1u << 2;             // keep the handle for the device's return
}  // namespace close_options

// Closes a usable handle: unless told otherwise blanks the output and waits up to 1,000 ms for
// it, hands the device back to its own control, stops the worker (a worker that does not end
// within 3,000 ms is abandoned) and frees or parks the handle. A parked handle closed without
// kPark is freed and, being unusable, gives 1. Returns 0 on success, 1 for a handle that is
// not usable. Takes the slot's command mutex, then the device table lock.
int CloseDevice(DeviceHandle handle, uint32_t options);

}  // namespace vorix
