#pragma once
#include <atomic>
#include <cstdint>

namespace vorix {

// One frame on its way to the device: which fragments went out and which the device holds.
// The worker owns it; callers waiting for a frame read the three atomic fields.
struct StreamBuffer {
    uint8_t inUse = 0;
    uint16_t identifier = 0;  // 11 bits
    std::atomic<uint32_t> frameNumber{0};
    uint8_t fragmentCount = 0;
    uint32_t acknowledgedMask = 0;
    uint32_t sentMask = 0;
    uint32_t pointsPerSecond = 0;
    uint16_t pointCount = 0;
    int16_t remainingMs = 0;  // -1 = not yet reported
    std::atomic<uint8_t> allSent{0};
    std::atomic<uint8_t> doneSignalled{0};
    uint8_t nextFragment = 0;

    void Clear() {
        inUse = 0;
        identifier = 0;
        frameNumber.store(0, std::memory_order_relaxed);
        fragmentCount = 0;
        acknowledgedMask = 0;
        sentMask = 0;
        pointsPerSecond = 0;
        pointCount = 0;
        remainingMs = 0;
        allSent.store(0, std::memory_order_relaxed);
        doneSignalled.store(0, std::memory_order_relaxed);
        nextFragment = 0;
    }
};

// The frame as the worker compressed it, ready to be wrapped into a stream buffer.
inline constexpr uint32_t kCompressedCapacity = 131072;
struct CompressedFrame {
    uint32_t pointCount;
    uint32_t pointsPerSecond;
    uint32_t form;  // 0 full, 1 delta
    uint32_t byteCount;
    uint32_t frameNumber;
    uint8_t data[kCompressedCapacity];
};

}  // namespace vorix
