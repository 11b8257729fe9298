#pragma once
#include <cstdint>

namespace vorix {

// Seconds since 1970-01-01 00:00 UTC by the system clock. Never blocks.
int64_t UnixTimeNow();

}  // namespace vorix
