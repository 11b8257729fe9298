// Arbitrary frames through the point compression: hardware kind, HardwareId, point count,
// rate and form request come from the input, the points from the bytes after them (repeated
// as needed). The points and the compressed area are heap blocks of exactly their size, so
// the sanitizer reports any read past the last point or write past the 131,072-byte area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "devicelink/PointCompression.h"

namespace {

constexpr size_t kHeaderLength = 12;
constexpr uint32_t kMaxFuzzPoints = 12000;

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderLength) {
        return 0;
    }
    // 0: kind, 1-4: HardwareId, 5-6: count, 7-10: points per second, 11: form request.
    const vorix::CompressionTarget target{data[0], static_cast<int32_t>(U32(data + 1))};
    const uint32_t count = (data[5] | static_cast<uint32_t>(data[6]) << 8) % (kMaxFuzzPoints + 1);
    const uint32_t pointsPerSecond = U32(data + 7);
    const int formRequest = static_cast<int8_t>(data[11]);
    const uint8_t* pointBytes = data + kHeaderLength;
    const size_t pointLength = size - kHeaderLength;

    std::unique_ptr<vorix::LaserPoint[]> points(new vorix::LaserPoint[count]);
    for (uint32_t i = 0; i < count && pointLength != 0; ++i) {
        uint8_t raw[sizeof(vorix::LaserPoint)];
        for (size_t k = 0; k < sizeof raw; ++k) {
            raw[k] = pointBytes[(i * sizeof raw + k) % pointLength];
        }
        std::memcpy(&points[i], raw, sizeof raw);
    }
    auto area = std::make_unique<vorix::CompressedFrame>();

    const uint32_t length =
        vorix::CompressPointsFor(target, points.get(), *area, count, pointsPerSecond, formRequest);

    const bool full = area->form == 0;
    if (length != area->byteCount || length >= vorix::kCompressionBudget ||
        area->pointCount > count || area->form > 1 || area->pointsPerSecond != pointsPerSecond ||
        (count != 0 && area->pointCount == 0) ||
        (full && area->pointCount > vorix::FullFormPointCapacity(target)) ||
        (full && length != area->pointCount * vorix::FullFormBytesPerPoint(target)) ||
        (formRequest == vorix::kCompressFullOnly && !full)) {
        std::abort();
    }
    return 0;
}
