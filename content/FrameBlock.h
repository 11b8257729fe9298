#pragma once
// One stored laser frame, in memory and in frame files alike: a little-endian signed 32-bit
// point count, a signed 32-bit scan rate in points per second (0 = the projector's rate), then
// the points in PointDeltaCoding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/LaserPoint.h"

namespace vorix::content {

inline constexpr size_t kFrameBlockHeaderBytes = 8;

struct FrameBlockView {
    int32_t pointCount = 0;
    int32_t scanRate = 0;
    const uint8_t* coded = nullptr;
    size_t codedBytes = 0;
};

// Writes a block of count points at scanRate to out, which holds at least
// kFrameBlockHeaderBytes + count * kMaxCodedPointBytes bytes; returns the bytes written.
size_t EncodeFrameBlock(const LaserPoint* points, size_t count, int32_t scanRate, uint8_t* out);

// Appends a block of count points at scanRate to store; returns the block's offset in store.
size_t AppendFrameBlock(std::vector<uint8_t>& store, const LaserPoint* points, size_t count,
                        int32_t scanRate);

// The header and coded bytes of a block of size bytes; false when shorter than the header.
bool ViewFrameBlock(const uint8_t* block, size_t size, FrameBlockView& view);

// Decodes a block into out (room for capacity points); the points decoded, or -1 when the
// count is negative or above capacity, or the coded bytes end early.
int32_t DecodeFrameBlock(const FrameBlockView& view, LaserPoint* out, size_t capacity);

inline int32_t ReadLe32(const uint8_t* at) {
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 |
                                static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace vorix::content
