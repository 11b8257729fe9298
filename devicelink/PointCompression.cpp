/*
 * Packs laser points into bytes in one of two forms, with colour width and channel choice taken
 * from the target hardware. The delta form is tried first unless the full form is asked for. Both
 * write from the start of out.data, so a full pass simply overwrites a delta attempt. Each delta
 * point is coded against the one before it, so a frame can only be decoded in order from its first
 * point.
 */
#include "devicelink/PointCompression.h"

#include <algorithm>

#include "devicelink/DeviceTable.h"
#include "devicelink/StreamPackets.h"

namespace vorix {
namespace {

constexpr int kMaxColours = 6;  // red, green, blue, channels 4 to 6
// No coordinate (0..4,095) or colour (0..255) takes these, so the first point is complete.
constexpr int kNoCoordinate = -0x10000;
constexpr int kNoColour = -1;

enum PositionForm : uint8_t {
    kDeltaX = 0,
    kDeltaY = 1,
    kDeltaXY = 2,
    kAbsolute = 3,
};

// How one device wants its points: colour shift and which LaserPoint channels go out.
struct PointLayout {
    uint32_t colourShift;    // 9 (value / 512) or 8 (value / 256)
    uint32_t colourCount;    // 4 or 6
    uint32_t firstChannel;   // LaserPoint channel index of channel 4: 0, or 1 on HardwareId 5
    uint32_t bytesPerPoint;  // of the full form
};

PointLayout LayoutFor(const CompressionTarget& target) {
    // Shift 8 turns 65,535 into 255, shift 9 turns it into 127. Width and channel count are
    // independent: HardwareId 5 on generation 1 sends six colours of 7 bits.
    return PointLayout{
        target.hardwareKind == 2 ? 8u : 9u,
        3 + ExtraChannelCount(target),
        target.hardwareId == kHardwareIdShiftedChannels ? 1u : 0u,
        FullFormBytesPerPoint(target),
    };
}

// Inverted and reduced to 12 bits.
int Coordinate(uint16_t value) {
    // 0 becomes 4,095, 32,768 becomes 2,047 and 65,535 becomes 0.
    return (0xFFFF - value) >> 4;
}

// Fills all six entries even for a four-colour layout; the packing loops stop at colourCount.
void Colours(const PointLayout& layout, const LaserPoint& point, int (&colours)[kMaxColours]) {
    const uint32_t shift = layout.colourShift;
    const uint32_t first = layout.firstChannel;
    colours[0] = point.red >> shift;
    colours[1] = point.green >> shift;
    colours[2] = point.blue >> shift;
    colours[3] = point.channel[first] >> shift;
    colours[4] = point.channel[first + 1] >> shift;
    colours[5] = point.channel[first + 2] >> shift;
}

bool FitsSignedByte(int value) {
    return value >= -128 && value <= 127;
}

// Takes 12-bit values. For x = 0xABC and y = 0x123 the bytes are 0xBC, 0x23 and 0x1A.
uint8_t* PutAbsolute(uint8_t* out, int x, int y) {
    *out++ = static_cast<uint8_t>(x);
    *out++ = static_cast<uint8_t>(y);
    *out++ = static_cast<uint8_t>(((x >> 8) & 0x0F) | (((y >> 8) & 0x0F) << 4));
    return out;
}

// Delta form of as many points as fit below the budget; returns the byte count and the number
// of points packed.
uint32_t PackDelta(const PointLayout& layout, const LaserPoint* points, uint32_t count,
                   uint8_t* out, uint32_t& packed) {
    // The loop tests the size before a point is written, so room for one largest point is held
    // back. At 7 bytes per full point the limit is 32,760: a point may start at 32,759, take 8
    // bytes and end at 32,767.
    const uint32_t limit = kCompressionBudget - layout.bytesPerPoint - 1;
    int previousX = kNoCoordinate;
    int previousY = kNoCoordinate;
    int previous[kMaxColours];
    std::fill(std::begin(previous), std::end(previous), kNoColour);
    uint8_t* const begin = out;
    uint32_t i = 0;
    for (; i < count && static_cast<uint32_t>(out - begin) < limit; ++i) {
        // Reserved now and filled last, because the flags are known only once the position and
        // colours are written.
        uint8_t* const flagsByte = out++;
        const int x = Coordinate(points[i].x);
        const int y = Coordinate(points[i].y);
        const int dx = x - previousX;
        const int dy = y - previousY;
        uint8_t flags;
        // A repeated point also takes this branch and sends dx = 0, since every position form has
        // at least one byte.
        if (dy == 0 && FitsSignedByte(dx)) {
            *out++ = static_cast<uint8_t>(dx);
            flags = kDeltaX;
        } else if (dx == 0 && FitsSignedByte(dy)) {
            *out++ = static_cast<uint8_t>(dy);
            flags = kDeltaY;
        } else if (!FitsSignedByte(dx) || !FitsSignedByte(dy)) {
            // A long move along one axis ends up here too: dx = 300 with dy = 0 fails both tests
            // above.
            out = PutAbsolute(out, x, y);
            flags = kAbsolute;
        } else {
            *out++ = static_cast<uint8_t>(dx);
            *out++ = static_cast<uint8_t>(dy);
            flags = kDeltaXY;
        }
        int colours[kMaxColours];
        Colours(layout, points[i], colours);
        for (uint32_t c = 0; c < layout.colourCount; ++c) {
            if (colours[c] != previous[c]) {
                *out++ = static_cast<uint8_t>(colours[c]);
                // Bit 2 is red and bit 7 the sixth colour. A first point with four colours gets 3
                // + 4 + 8 + 16 + 32 = 63.
                flags |= static_cast<uint8_t>(4u << c);
                previous[c] = colours[c];
            }
        }
        *flagsByte = flags;
        // Deltas are taken between the reduced 12-bit values, so adding them up gives the exact
        // coordinate and no rounding error builds up.
        previousX = x;
        previousY = y;
    }
    packed = i;
    return static_cast<uint32_t>(out - begin);
}

uint32_t PackFull(const PointLayout& layout, const LaserPoint* points, uint32_t count,
                  uint8_t* out) {
    uint8_t* const begin = out;
    for (uint32_t i = 0; i < count; ++i) {
        out = PutAbsolute(out, Coordinate(points[i].x), Coordinate(points[i].y));
        int colours[kMaxColours];
        Colours(layout, points[i], colours);
        for (uint32_t c = 0; c < layout.colourCount; ++c) {
            *out++ = static_cast<uint8_t>(colours[c]);
        }
    }
    return static_cast<uint32_t>(out - begin);
}

uint32_t Record(CompressedFrame& out, uint32_t pointCount, uint32_t pointsPerSecond, uint32_t form,
                uint32_t byteCount) {
    out.pointCount = pointCount;
    out.pointsPerSecond = pointsPerSecond;
    out.form = form;
    out.byteCount = byteCount;
    return byteCount;
}

}  // namespace

uint32_t CompressPointsFor(const CompressionTarget& target, const LaserPoint* points,
                           CompressedFrame& out, uint32_t count, uint32_t pointsPerSecond,
                           int formRequest) {
    // A null pointer is packed as an empty frame, so out is still filled in.
    if (points == nullptr) {
        count = 0;
    }
    const PointLayout layout = LayoutFor(target);
    if (formRequest != kCompressFullOnly) {
        uint32_t packed = 0;
        const uint32_t length = PackDelta(layout, points, count, out.data, packed);
        // The full form wins only when it is smaller than the delta form of the whole frame.
        if (!(uint64_t{layout.bytesPerPoint} * count < length)) {
            // A tie keeps the delta form, and so does an empty frame. A delta frame cut short can
            // still lose: 4,200 points of 8 bytes stop at 32,760 bytes, while 7-byte full points
            // need only 29,400 for the whole frame.
            return Record(out, packed, pointsPerSecond, wire::kDeltaForm, length);
        }
    }
    // Points past the capacity are dropped from the end: of 5,000 points at 7 bytes, 4,680 are
    // sent.
    const uint32_t fitting = std::min(count, FullFormPointCapacity(target));
    const uint32_t length = PackFull(layout, points, fitting, out.data);
    return Record(out, fitting, pointsPerSecond, wire::kFullForm, length);
}

uint32_t CompressPoints(int slotIndex, const LaserPoint* points, CompressedFrame& out,
                        uint32_t count, uint32_t pointsPerSecond, int formRequest) {
    if (slotIndex < 0 || slotIndex >= kSlotCount) {
        return 0;
    }
    const DeviceSlot& slot = Devices().slots[slotIndex];
    const CompressionTarget target{slot.device.hardwareKind, slot.device.info.hardwareId};
    return CompressPointsFor(target, points, out, count, pointsPerSecond, formRequest);
}

}  // namespace vorix
