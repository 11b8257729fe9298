#pragma once
// Control record request (command 18); the reply is a bare header.
#include <cstddef>
#include <cstdint>

#include "devicelink/ControlRecord.h"
#include "devicelink/Packets.h"

namespace vorix::wire {

inline constexpr size_t kControlRequestLength = 500;
inline constexpr uint32_t kControlConstant = 138;  // offset 52

// Computer side: the 500-byte request (everything not placed is zero). Returns 500.
size_t BuildControlRequest(uint8_t* out, const ControlRecord& record);
// Device side: false unless the datagram is 500 bytes long.
bool ParseControlRequest(const uint8_t* datagram, size_t length, ControlRecord& record);

}  // namespace vorix::wire
