#pragma once
// Packing of a frame of LaserPoints into the device's point forms. Both forms send X and Y
// inverted and reduced to 12 bits, and each colour divided down to 7 bits (first generation)
// or 8 bits (second generation).
//
// Delta form, per point: a flags byte, then the position, then only the colours that changed.
//   flags bits 0-1  position form: 0 = one signed byte dx (dy 0), 1 = one signed byte dy
//                   (dx 0), 2 = signed bytes dx, dy, 3 = absolute X', Y' in three bytes
//                   (X' low, Y' low, X' high nibble | Y' high nibble << 4)
//   flags bits 2-4  red, green, blue follow
//   flags bits 5-7  channels 4, 5, 6 follow
// Full form, per point: the three absolute position bytes, red, green, blue and the extra
// channels of the device (channel 4; channels 5 and 6 on second-generation devices; channels
// 4 to 6 on HardwareId 5 devices).
#include <cstdint>

#include "devicelink/LaserPoint.h"
#include "devicelink/StreamBuffer.h"

namespace vorix {

// What the point forms depend on: the hardware generation (1 or 2; any other value packs like
// generation 1) and the HardwareId of the information reply (5 moves channels 4 to 6 one
// LaserPoint channel up).
struct CompressionTarget {
    uint8_t hardwareKind = 1;
    int32_t hardwareId = -1;
};

// Form request of CompressPoints.
enum CompressionRequest : int {
    kCompressDeltaOrFull = 0,  // delta form, unless the whole frame is smaller in full form
    kCompressFullOnly = 1,
    kCompressDeltaFirst = 2,  // same as kCompressDeltaOrFull; any other value too
};

inline constexpr uint32_t kCompressionBudget = 32768;  // bytes the device buffer holds
inline constexpr uint32_t kStreamBufferOverhead = 8;   // stream buffer header
inline constexpr int32_t kHardwareIdShiftedChannels = 5;

// Extra channels after red, green and blue: 3 on generation 2 and on HardwareId 5, else 1.
constexpr uint32_t ExtraChannelCount(const CompressionTarget& target) {
    return target.hardwareKind == 2 || target.hardwareId == kHardwareIdShiftedChannels ? 3 : 1;
}
// Bytes per point of the full form: 7, or 9 with three extra channels. A delta point is at
// most one byte longer, which keeps the delta form below the budget.
constexpr uint32_t FullFormBytesPerPoint(const CompressionTarget& target) {
    return 6 + ExtraChannelCount(target);
}
// Most points the full form carries: (32,768 - 8) / bytes per point (4,680 or 3,640).
constexpr uint32_t FullFormPointCapacity(const CompressionTarget& target) {
    return (kCompressionBudget - kStreamBufferOverhead) / FullFormBytesPerPoint(target);
}

// Packs count points into out.data and records point count, points per second, form (0 full,
// 1 delta) and byte count in out; returns the byte count. The delta form is cut short near the
// 32,768-byte budget; the full form is limited to FullFormPointCapacity points. Reads at most
// count points, writes fewer than 32,768 bytes, never allocates; out.frameNumber is untouched.
uint32_t CompressPointsFor(const CompressionTarget& target, const LaserPoint* points,
                           CompressedFrame& out, uint32_t count, uint32_t pointsPerSecond,
                           int formRequest);

// CompressPointsFor with the hardware kind and HardwareId of the slot. Returns 0 and leaves
// out untouched for a slot index outside the table. Takes no lock (the worker holds the frame
// mutex around it); never allocates.
uint32_t CompressPoints(int slotIndex, const LaserPoint* points, CompressedFrame& out,
                        uint32_t count, uint32_t pointsPerSecond, int formRequest);

}  // namespace vorix
