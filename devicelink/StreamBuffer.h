#pragma once
#include <cstdint>

namespace vorix {

// One frame on its way to the device: which fragments went out and which the device holds.
struct StreamBuffer {
    uint8_t inUse;
    uint16_t identifier;  // 11 bits
    uint32_t frameNumber;
    uint8_t fragmentCount;
    uint32_t acknowledgedMask;
    uint32_t sentMask;
    uint32_t pointsPerSecond;
    uint16_t pointCount;
    int16_t remainingMs;  // -1 = not yet reported
    uint8_t allSent;
    uint8_t doneSignalled;
    uint8_t nextFragment;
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
