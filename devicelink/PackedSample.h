#pragma once
#include <cstdint>

namespace vorix {

// One 6-byte laser signal sample: byte 0 = X bits 0-7, byte 1 = Y bits 0-7, byte 2 = X bits
// 8-11 (low nibble) and Y bits 8-11 (high nibble), bytes 3-5 = red, green, blue. X and Y are
// 12-bit, 2,048 = centre.
struct PackedSample {
    uint8_t bytes[6];
};
static_assert(sizeof(PackedSample) == 6);

inline constexpr uint16_t kSampleCentre = 2048;

constexpr PackedSample PackSample(uint16_t x, uint16_t y, uint8_t red, uint8_t green,
                                  uint8_t blue) {
    return PackedSample{{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                         static_cast<uint8_t>(((x >> 8) & 0x0F) | (((y >> 8) & 0x0F) << 4)), red,
                         green, blue}};
}
constexpr uint16_t SampleX(const PackedSample& s) {
    return static_cast<uint16_t>(s.bytes[0] | ((s.bytes[2] & 0x0F) << 8));
}
constexpr uint16_t SampleY(const PackedSample& s) {
    return static_cast<uint16_t>(s.bytes[1] | ((s.bytes[2] >> 4) << 8));
}
constexpr uint8_t SampleRed(const PackedSample& s) {
    return s.bytes[3];
}
constexpr uint8_t SampleGreen(const PackedSample& s) {
    return s.bytes[4];
}
constexpr uint8_t SampleBlue(const PackedSample& s) {
    return s.bytes[5];
}

}  // namespace vorix
