// Any bytes as a coded frame (the first two give the point count): decoding stays inside the
// bytes and the buffer, and what decodes codes again to bytes that decode to the same points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/PointDeltaCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::content;
    constexpr size_t kCapacity = 5000;
    if (size < 2) {
        return 0;
    }
    const size_t count = static_cast<size_t>(data[0] << 8 | data[1]);
    // Exactly the bytes given, so that the sanitizer sees any read past them.
    std::vector<uint8_t> coded(data + 2, data + size);
    std::vector<vorix::LaserPoint> points(kCapacity);
    if (!DecodePointDeltas(coded.data(), coded.size(), count, points.data(), kCapacity)) {
        return 0;
    }
    std::vector<uint8_t> again(count * kMaxCodedPointBytes + 1);
    const size_t bytes = EncodePointDeltas(points.data(), count, again.data());
    std::vector<vorix::LaserPoint> back(kCapacity);
    if (bytes > count * kMaxCodedPointBytes ||
        !DecodePointDeltas(again.data(), bytes, count, back.data(), kCapacity) ||
        (count > 0 &&
         std::memcmp(points.data(), back.data(), count * sizeof(vorix::LaserPoint)) != 0)) {
        std::abort();
    }
    return 0;
}
