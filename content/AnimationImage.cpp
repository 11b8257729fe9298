/*
 * Turns animation records into one block of bytes whose tables point at each other by absolute
 * offsets. BuildAnimationImage first works out the size of all the tables, allocates them zeroed
 * and fills them by index, while the points are appended behind them. The small helpers convert
 * speeds, colours and coordinates to their stored form. Building enforces no size limit, so a
 * caller has to ask ImageSizeRefusal before using the result.
 */
#include "content/AnimationImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "content/IldaPalettes.h"

namespace vorix::content {
namespace {

// Device presets that follow 4, 8, 50, 250 and two zero bytes in the settings block.
constexpr uint8_t kDevicePresets[100] = {
    0xF4, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC1, 0x00, 0xE1, 0x00, 0x00,
    0x00, 0x03, 0x00, 0x28, 0x6E, 0xAA, 0xFF, 0xC8, 0x50, 0xDC, 0x00, 0x00, 0xC6, 0xC3, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE2, 0x60, 0xF0, 0x00, 0x04, 0x00, 0x78, 0x30,
    0xA8, 0x60, 0x18, 0x90, 0x48, 0x00, 0xD2, 0xCC, 0x00, 0xCD, 0x00, 0x00, 0x00, 0xC1, 0xC1,
    0xC1, 0xC1, 0xE1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x30, 0xA8, 0x60, 0x18, 0x90, 0x48,
    0xF4, 0xC8, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0xC1, 0xC1, 0xC1, 0xC1, 0xE1, 0x00, 0x00,
    0x00, 0x07, 0xC8, 0x40, 0xFF, 0x50, 0xD2, 0x60, 0xA8, 0x20};

// Overwrites two bytes that must already exist, low byte first; bits above the sixteenth are
// dropped.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
// The low half goes first, so 0x12340001 is stored as 01 00 34 12.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}
uint8_t High(uint16_t value) {
    return static_cast<uint8_t>(value >> 8);
}

// One animation chosen for the image. The flags are kept apart from the record because a
// single-animation image stores 0 whatever the record holds. The pointer refers into the set,
// which must not change during the build.
struct Placed {
    const AnimationRecord* record;
    uint16_t dmxValue;
    uint16_t flags;
};

}  // namespace

uint8_t NearestPaletteIndex(uint8_t red, uint8_t green, uint8_t blue) {
    // Built on the first call and shared by later ones.
    static const Palette table = InitialPalette(PaletteMode::kTableA);
    int best = 0;
    // One more than the largest possible difference, 255, so entry 0 is accepted as the first
    // candidate.
    int bestDistance = 256;
    for (int i = 0; i < 256; ++i) {
        const PaletteColour& c = table[static_cast<size_t>(i)];
        const int distance = std::max({std::abs(High(c.red) - red), std::abs(High(c.green) - green),
                                       std::abs(High(c.blue) - blue)});
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
            if (distance == 0) {
                break;  // nothing nearer, and later entries lose ties
            }
        }
    }
    return static_cast<uint8_t>(best);
}

// Whole-number division rounds down: 30 kpps gives 28000000 / 30000 = 933. The test for speeds
// below 1 also keeps zero out of the divisor.
uint16_t ClockDivider(int32_t scanSpeed) {
    if (scanSpeed < 1) {
        return 0;
    }
    return static_cast<uint16_t>(kDividerClock / (static_cast<uint32_t>(scanSpeed) * 1000u));
}

void AppendImagePoint(std::vector<uint8_t>& out, const LaserPoint& point,
                      PointResolution resolution) {
    // Coordinates keep their upper 12 bits. With x = 0xABCD and y = 0x1234 these are 0xABC and
    // 0x123, stored as BC, 23 and 1A: the third byte holds the top four bits of x in its low half
    // and those of y in its high half.
    const unsigned x12 = point.x >> 4;
    const unsigned y12 = point.y >> 4;
    const uint8_t r = High(point.red);
    const uint8_t g = High(point.green);
    const uint8_t b = High(point.blue);
    switch (resolution) {
        case PointResolution::k12x24:
        case PointResolution::k12x8:
            out.push_back(static_cast<uint8_t>(x12));
            out.push_back(static_cast<uint8_t>(y12));
            out.push_back(static_cast<uint8_t>((x12 >> 8) | ((y12 >> 8) << 4)));
            break;
        case PointResolution::k8x24:
        case PointResolution::k8x8:
            out.push_back(High(point.x));
            out.push_back(High(point.y));
            break;
    }
    if (resolution == PointResolution::k12x24 || resolution == PointResolution::k8x24) {
        out.insert(out.end(), {r, g, b});
    } else {
        out.push_back(NearestPaletteIndex(r, g, b));
    }
}

AnimationImage BuildAnimationImage(AnimationSet& set, int which) {
    const int n = set.count();
    const bool whole = which == kWholeSet;
    std::vector<Placed> placed;
    for (int k = 0; k < n; ++k) {
        if (!whole && k != which) {
            continue;
        }
        // Positions below count() must have a record, as the pointer is used without a test.
        AnimationRecord& r = *set.AnimationAt(k);
        // The count of the whole set is used even for a single animation, so its value matches the
        // one in the whole image. Four animations get 0, 63, 127 and 191.
        r.dmxValue = static_cast<uint16_t>(k * 255 / n);
        placed.push_back({&r, r.dmxValue, whole ? r.flags : uint16_t{0}});
    }
    const size_t palette = whole ? kImagePaletteBytes : 0;
    const size_t settings = whole ? kImageSettingsBytes : 0;
    // Without palette and settings their sizes are 0, and the three header offsets all become 18.
    // For a whole set the table starts at 18 + 768 + 110 = 896; with two animations and three
    // frames in total, the frame table follows at 924 and the points at 942.
    const size_t table = kImageHeaderBytes + palette + settings;
    size_t frames = 0;
    for (const Placed& p : placed) {
        frames += static_cast<size_t>(p.record->frameCount);
    }
    const size_t frameTable = table + kImageEntryBytes * placed.size();
    const size_t points = frameTable + kImageFrameEntryBytes * frames;

    AnimationImage image;
    std::vector<uint8_t>& out = image.bytes;
    out.assign(points, 0);
    Put32(out, 0, kAnimationImageMagic);
    Put32(out, 4, static_cast<uint32_t>(kImageHeaderBytes));
    Put32(out, 8, static_cast<uint32_t>(kImageHeaderBytes + palette));
    Put32(out, 12, static_cast<uint32_t>(table));
    Put16(out, 16, static_cast<uint32_t>(placed.size()));
    if (whole) {
        const Palette tableA = InitialPalette(PaletteMode::kTableA);
        for (size_t i = 0; i < tableA.size(); ++i) {
            out[kImageHeaderBytes + 3 * i] = High(tableA[i].red);
            out[kImageHeaderBytes + 3 * i + 1] = High(tableA[i].green);
            out[kImageHeaderBytes + 3 * i + 2] = High(tableA[i].blue);
        }
        const size_t s = kImageHeaderBytes + palette;
        Put16(out, s, 4);
        Put16(out, s + 2, 8);
        Put16(out, s + 4, 50);
        Put16(out, s + 6, 250);
        // The presets fill the rest of the 110-byte block after its first ten bytes; bytes 8 and 9
        // keep the zeros from assign.
        std::copy(std::begin(kDevicePresets), std::end(kDevicePresets), out.begin() + s + 10);
    }
    size_t entry = table;
    size_t frameEntry = frameTable;
    for (const Placed& p : placed) {
        const AnimationRecord& r = *p.record;
        Put16(out, entry, p.dmxValue);
        Put16(out, entry + 2, static_cast<uint32_t>(r.frameCount));
        Put16(out, entry + 4, ClockDivider(r.scanSpeed));
        Put16(out, entry + 6, static_cast<uint32_t>(r.frameTime));
        Put16(out, entry + 8, p.flags);
        Put32(out, entry + 10, static_cast<uint32_t>(frameEntry));
        entry += kImageEntryBytes;
        // Taken from the flags written to the entry, not from the record, so the stored flags and
        // the size of the points agree.
        const PointResolution resolution = ResolutionOf(p.flags);
        for (int f = 0; f < r.frameCount; ++f) {
            const std::vector<LaserPoint>& frame = r.frames[static_cast<size_t>(f)];
            Put16(out, frameEntry, static_cast<uint32_t>(frame.size()));
            // The current length is where this frame's first point will land, so it must be read
            // before the points are appended. Appending may move the buffer, which is why the
            // tables are addressed by index.
            Put32(out, frameEntry + 2, static_cast<uint32_t>(out.size()));
            frameEntry += kImageFrameEntryBytes;
            for (const LaserPoint& point : frame) {
                AppendImagePoint(out, point, resolution);
            }
        }
    }
    image.pointBytes = out.size() - points;
    return image;
}

std::string ImageSizeRefusal(const AnimationImage& image, size_t limit) {
    char text[160];
    // The point data is judged first, so an image over both limits is refused for its points. A
    // size equal to a limit passes.
    if (image.pointBytes > kImagePointDataLimit) {
        std::snprintf(text, sizeof text,
                      "The animations' points take %zu bytes, more than the limit of %zu bytes.",
                      image.pointBytes, kImagePointDataLimit);
        return text;
    }
    if (image.bytes.size() > limit) {
        std::snprintf(text, sizeof text,
                      "The animation image takes %zu bytes, more than the limit of %zu bytes.",
                      image.bytes.size(), limit);
        return text;
    }
    return {};
}

}  // namespace vorix::content
