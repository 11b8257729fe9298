/*
 * Decodes an animation image from device memory: the header leads to a table of animations, each
 * entry to a table of frames, and each frame to its points. Offsets count from the start of the
 * area, and each table or point block is checked against its length before it is read. The first
 * failed check ends the decoding with an empty result that carries the reason; valid is set only
 * after the last animation.
 */
#include "devsim/StoredAnimations.h"

namespace vorix::devsim {
namespace {

constexpr uint32_t kMagic = 0x12340001;
constexpr size_t kHeader = 18;
constexpr size_t kEntry = 14;
constexpr size_t kFrameEntry = 6;
constexpr size_t kPaletteEntries = 256;

uint16_t Le16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
uint32_t Le32(const uint8_t* at) {
    return Le16(at) | static_cast<uint32_t>(Le16(at + 2)) << 16;
}
// Tests the offset first so that the subtraction cannot wrap. With length 100 and offset 90, a
// count of 10 fits and 11 does not.
bool Within(size_t length, uint64_t offset, uint64_t count) {
    return offset <= length && count <= length - offset;
}

StoredAnimations Refused(const char* why) {
    StoredAnimations stored;
    stored.problem = why;
    return stored;
}

}  // namespace

size_t StoredAnimations::frameCount() const {
    size_t frames = 0;
    for (const StoredAnimation& a : animations) {
        frames += a.frames.size();
    }
    return frames;
}

StoredAnimations DecodeStoredAnimations(const uint8_t* area, size_t length) {
    if (length < kHeader || Le32(area) != kMagic) {
        return Refused("no animation image");
    }
    const uint32_t palette = Le32(area + 4);
    const uint32_t table = Le32(area + 12);
    const uint16_t count = Le16(area + 16);
    if (!Within(length, table, uint64_t{kEntry} * count)) {
        return Refused("animation table outside the area");
    }
    const uint32_t settings = Le32(area + 8);
    // The palette needs 768 bytes ahead of the settings offset. A missing one is no error yet,
    // only once an animation uses colour indices.
    const bool hasPalette = settings >= palette && settings - palette >= 3 * kPaletteEntries &&
                            Within(length, palette, 3 * kPaletteEntries);
    StoredAnimations stored;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* entry = area + table + kEntry * i;
        StoredAnimation a;
        a.dmxValue = Le16(entry);
        const uint16_t frames = Le16(entry + 2);
        a.divider = Le16(entry + 4);
        a.frameTime = Le16(entry + 6);
        a.flags = Le16(entry + 8);
        const uint32_t frameTable = Le32(entry + 10);
        const int resolution = (a.flags >> 2) & 3;
        // Bit 0 of resolution shortens the coordinates from 3 bytes to 2, bit 1 replaces 3 colour
        // bytes with one index. Values 0 to 3 thus take 6, 5, 4 and 3 bytes.
        const size_t pointBytes = static_cast<size_t>(6 - resolution);
        if (!Within(length, frameTable, uint64_t{kFrameEntry} * frames)) {
            return Refused("frame table outside the area");
        }
        if (resolution >= 2 && !hasPalette) {
            return Refused("colour indices without a palette");
        }
        for (uint16_t f = 0; f < frames; ++f) {
            const uint8_t* frameEntry = area + frameTable + kFrameEntry * f;
            const uint16_t points = Le16(frameEntry);
            const uint32_t offset = Le32(frameEntry + 2);
            if (!Within(length, offset, uint64_t{pointBytes} * points)) {
                return Refused("points outside the area");
            }
            std::vector<LaserPoint> frame(points);
            for (size_t p = 0; p < points; ++p) {
                const uint8_t* at = area + offset + pointBytes * p;
                LaserPoint& point = frame[p];
                point = LaserPoint{};
                const uint8_t* colour = nullptr;
                if (resolution == 0 || resolution == 2) {
                    // Two 12-bit coordinates share the third byte, low half for x and high half
                    // for y, and are scaled to 16 bits. Bytes 34 78 52 (hex) give x 0x2340 and y
                    // 0x5780.
                    point.x = static_cast<uint16_t>((at[0] | (at[2] & 0x0F) << 8) << 4);
                    point.y = static_cast<uint16_t>((at[1] | (at[2] >> 4) << 8) << 4);
                    colour = at + 3;
                } else {
                    point.x = static_cast<uint16_t>(at[0] << 8);
                    point.y = static_cast<uint16_t>(at[1] << 8);
                    colour = at + 2;
                }
                if (resolution >= 2) {
                    // A one-byte index reaches at most entry 255, so the palette check above
                    // covers it.
                    colour = area + palette + 3 * size_t{colour[0]};
                }
                // Full brightness 255 becomes 0xFF00, not 0xFFFF.
                point.red = static_cast<uint16_t>(colour[0] << 8);
                point.green = static_cast<uint16_t>(colour[1] << 8);
                point.blue = static_cast<uint16_t>(colour[2] << 8);
            }
            a.frames.push_back(std::move(frame));
        }
        stored.animations.push_back(std::move(a));
    }
    stored.valid = true;
    return stored;
}

StoredAnimations ReadStoredAnimations(const DeviceMemory& memory) {
    std::vector<uint8_t> area(kAnimationAreaBytes);
    if (!memory.Read(kAnimationAreaStart, kAnimationAreaBytes, area.data())) {
        return Refused("no animation area");
    }
    return DecodeStoredAnimations(area.data(), area.size());
}

}  // namespace vorix::devsim
