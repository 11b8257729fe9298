/*
 * Reads the system clock and cuts the time to whole seconds, dropping any fraction.
 */
#include "devicelink/UnixTime.h"

#include <chrono>

namespace vorix {

int64_t UnixTimeNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
}

}  // namespace vorix
