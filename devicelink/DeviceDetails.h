#pragma once
#include <cstdint>

#include "devicelink/DeviceInfo.h"

namespace vorix {

// Reads HardwareId and name of a device that gave the short discovery answer by opening it
// briefly (no options) and closing it without blanking. False when it cannot be opened.
bool ReadDetailsByOpening(const DeviceInfo& record, int32_t& hardwareId, char* name32);

}  // namespace vorix
