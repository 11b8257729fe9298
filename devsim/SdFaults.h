#pragma once
// Card faults a simulated device can be switched into, to test how the computer resumes and
// gives up: a write that covers byte N of a file stores only the bytes before N and comes back
// short (once, or every time), and reads of a file fail once they reach byte N (a read
// crossing N is cut there, the next one fails). Every switch is a relaxed atomic: tests flip
// them from their own thread while the host runs.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vorix::devsim {

inline constexpr int64_t kSdFaultOff = -1;

class SdFaults {
  public:
    // byte < 0 switches the fault off.
    void SetShortWriteAt(int64_t byte, bool always) {
        shortWriteAlways_.store(always, std::memory_order_relaxed);
        shortWriteAt_.store(byte, std::memory_order_relaxed);
    }
    void SetReadFailsAt(int64_t byte) { readFailsAt_.store(byte, std::memory_order_relaxed); }

    // How many of count bytes at position a write may store; a write cut short by a "once"
    // fault switches that fault off.
    size_t WritableBytes(uint32_t position, size_t count);
    // How many of maximum bytes at position a read may return; false when the read fails.
    bool ReadableBytes(uint32_t position, size_t& maximum) const;

    uint64_t shortWrites() const { return shortWrites_.load(std::memory_order_relaxed); }

  private:
    std::atomic<int64_t> shortWriteAt_{kSdFaultOff};
    std::atomic<bool> shortWriteAlways_{false};
    std::atomic<int64_t> readFailsAt_{kSdFaultOff};
    std::atomic<uint64_t> shortWrites_{0};
};

}  // namespace vorix::devsim
