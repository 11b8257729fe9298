/*
 * Compares the byte range of a transfer with the set fault offset and cuts the transfer just
 * before it; SdCard asks here before it reads or writes the host file.
 */
#include "devsim/SdFaults.h"

namespace vorix::devsim {

size_t SdFaults::WritableBytes(uint32_t position, size_t count) {
    const int64_t at = shortWriteAt_.load(std::memory_order_relaxed);
    if (at < 0 || at < int64_t{position} || at >= int64_t{position} + static_cast<int64_t>(count)) {
        return count;
    }
    if (!shortWriteAlways_.load(std::memory_order_relaxed)) {
        shortWriteAt_.store(kSdFaultOff, std::memory_order_relaxed);
    }
    shortWrites_.fetch_add(1, std::memory_order_relaxed);
    // With the fault at 1,000, 200 bytes at 900 store 100; in "always" mode the retry at 1,000
    // stores 0.
    return static_cast<size_t>(at - int64_t{position});
}

bool SdFaults::ReadableBytes(uint32_t position, size_t& maximum) const {
    const int64_t at = readFailsAt_.load(std::memory_order_relaxed);
    if (at < 0) {
        return true;
    }
    if (int64_t{position} >= at) {
        return false;
    }
    if (int64_t{position} + static_cast<int64_t>(maximum) > at) {
        maximum = static_cast<size_t>(at - int64_t{position});
    }
    return true;
}

}  // namespace vorix::devsim
