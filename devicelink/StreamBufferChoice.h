#pragma once
#include <cstdint>

#include "devicelink/StreamBuffer.h"

namespace vorix {

inline constexpr uint16_t kStreamBufferIdModulus = 2048;

// Which of the 32 records takes a newly built buffer: the first one whose identifier is older
// than the playing buffer's (1..1,024 behind, modulo 2,048); otherwise the one farthest ahead
// of the playing buffer (less than 1,024 ahead) that is not the sending buffer. Records more
// than 31 ahead are freed on the way. Never allocates.
int ChooseStreamBufferRecord(StreamBuffer (&records)[32], uint16_t playingId, int sendingIndex);

}  // namespace vorix
