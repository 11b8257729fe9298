/*
 * Turns a received stream buffer into a frame of full-range points. DecodeStreamBuffer reads the
 * wrapper and picks the full or the delta decoder by its form. Both decoders collect a point in
 * its packed form and pass it through Unpack, so scaling and channel placement are the same for
 * either. The device's layout decides how many colour bytes a point has, so the same bytes decode
 * differently on another device. An error ends decoding at once.
 */
#include "devsim/PointDecoder.h"

#include "devicelink/StreamPackets.h"

namespace vorix::devsim {
namespace {

constexpr uint16_t kMaxPacked12 = 0x0FFF;
constexpr size_t kMaxPadding = 3;

// Delta-form flags byte: bits 0-1 position form, bits 2-4 red/green/blue present, bits 5-7
// extra channels present.
constexpr uint8_t kPositionDx = 0;
constexpr uint8_t kPositionDy = 1;
constexpr uint8_t kPositionDxDy = 2;
constexpr uint8_t kPositionAbsolute = 3;
constexpr uint8_t kAllColourFlagsMask = 0xFC;

// Packed state of one point: 12-bit X'/Y' and the packed colour bytes (red, green, blue,
// then the extra channels).
struct PackedPoint {
    uint16_t x = 0;
    uint16_t y = 0;
    // Slots 0 to 2 are red, green and blue; the extra channels follow from slot 3, and with one
    // extra channel the last two stay unused.
    uint8_t colours[6] = {};
};

size_t ExtraChannels(const PointLayout& layout) {
    return (layout.hardwareId == 5 || layout.hardwareKind == 2) ? 3 : 1;
}

// With hardware id 5 the three extra channels land in channel[1] to channel[3], and channel[0]
// keeps its default; otherwise they start at channel[0].
size_t FirstChannelSlot(const PointLayout& layout) {
    return layout.hardwareId == 5 ? 1 : 0;
}

LaserPoint Unpack(const PackedPoint& packed, const PointLayout& layout) {
    LaserPoint point;
    point.x = UnpackCoordinate(packed.x);
    point.y = UnpackCoordinate(packed.y);
    point.red = UnpackColour(packed.colours[0], layout.hardwareKind);
    point.green = UnpackColour(packed.colours[1], layout.hardwareKind);
    point.blue = UnpackColour(packed.colours[2], layout.hardwareKind);
    const size_t first = FirstChannelSlot(layout);
    for (size_t k = 0; k < ExtraChannels(layout); ++k) {
        point.channel[first + k] = UnpackColour(packed.colours[3 + k], layout.hardwareKind);
    }
    return point;
}

// The third byte holds the top four bits of both axes, X in its low half and Y in its high half:
// 0x34, 0x56, 0x21 give x = 0x134 and y = 0x256.
void ReadAbsolute(const uint8_t* p, PackedPoint& point) {
    point.x = static_cast<uint16_t>(p[0] | ((p[2] & 0x0F) << 8));
    point.y = static_cast<uint16_t>(p[1] | ((p[2] >> 4) << 8));
}

// The delta byte is signed, -128 to 127. A step out of range is refused and leaves value as it
// was: 5 with 0xFA (-6) would be -1.
bool Step(uint16_t& value, uint8_t delta) {
    const int next = static_cast<int>(value) + static_cast<int8_t>(delta);
    if (next < 0 || next > kMaxPacked12) {
        return false;
    }
    value = static_cast<uint16_t>(next);
    return true;
}

DecodeError DecodeFull(const uint8_t* data, size_t length, uint16_t count,
                       const PointLayout& layout, std::vector<LaserPoint>& points) {
    const size_t colours = 3 + ExtraChannels(layout);
    const size_t perPoint = 3 + colours;
    // Checking the whole size up front means no point is stored from a short buffer, and the
    // subtraction below cannot wrap. With one extra channel a point takes 7 bytes, so 10 points
    // accept 70 to 73 bytes.
    if (static_cast<size_t>(count) * perPoint > length) {
        return DecodeError::kTruncated;
    }
    if (length - static_cast<size_t>(count) * perPoint > kMaxPadding) {
        return DecodeError::kTrailingBytes;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + i * perPoint;
        PackedPoint packed;
        ReadAbsolute(p, packed);
        for (size_t c = 0; c < colours; ++c) {
            packed.colours[c] = p[3 + c];
        }
        points.push_back(Unpack(packed, layout));
    }
    return DecodeError::kNone;
}

// Points vary in length here, so bounds are checked as decoding goes along; on an error, the
// points decoded before it remain in points. The packed state lives outside the loop because each
// point changes only what its flags name.
DecodeError DecodeDelta(const uint8_t* data, size_t length, uint16_t count,
                        const PointLayout& layout, std::vector<LaserPoint>& points) {
    const size_t colours = 3 + ExtraChannels(layout);
    // Four colours give 0x3C, so bits 6 and 7 are refused; six give 0xFC, and every colour flag is
    // allowed.
    const uint8_t presentMask = static_cast<uint8_t>(((1u << colours) - 1) << 2);
    PackedPoint packed;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (at >= length) {
            return DecodeError::kTruncated;
        }
        const uint8_t flags = data[at++];
        const uint8_t form = flags & 0x03;
        if ((flags & kAllColourFlagsMask & ~presentMask) != 0) {
            return DecodeError::kUnusedFlag;
        }
        // Nothing precedes the first point, so a value it left out would silently decode from the
        // zeros in packed.
        if (i == 0 && (form != kPositionAbsolute || (flags & presentMask) != presentMask)) {
            return DecodeError::kIncompleteStart;
        }
        const size_t positionBytes = form == kPositionAbsolute ? 3 : form == kPositionDxDy ? 2 : 1;
        // at never exceeds length here, so the difference cannot wrap.
        if (length - at < positionBytes) {
            return DecodeError::kTruncated;
        }
        const uint8_t* p = data + at;
        at += positionBytes;
        bool inRange = true;
        switch (form) {
            case kPositionDx:
                inRange = Step(packed.x, p[0]);
                break;
            case kPositionDy:
                inRange = Step(packed.y, p[0]);
                break;
            case kPositionDxDy:
                // If Y fails, X has already moved, but the error below drops the point.
                inRange = Step(packed.x, p[0]) && Step(packed.y, p[1]);
                break;
            default:
                ReadAbsolute(p, packed);
                break;
        }
        if (!inRange) {
            return DecodeError::kPositionOverflow;
        }
        // Colour bytes are stored only for set flags, in slot order, so at must move only when one
        // is read.
        for (size_t c = 0; c < colours; ++c) {
            if ((flags & (1u << (2 + c))) == 0) {
                continue;  // unchanged from the previous point
            }
            if (at >= length) {
                return DecodeError::kTruncated;
            }
            packed.colours[c] = data[at++];
        }
        points.push_back(Unpack(packed, layout));
    }
    // A count of 0 skips the loop and succeeds with no points if at most 3 bytes follow.
    return length - at > kMaxPadding ? DecodeError::kTrailingBytes : DecodeError::kNone;
}

}  // namespace

// The axis is mirrored as well as scaled: packed 0 gives 65,520 and 4,095 gives 0. The low four
// bits stay 0, so 65,535 is never reached.
uint16_t UnpackCoordinate(uint16_t packed12) {
    return static_cast<uint16_t>((kMaxPacked12 - (packed12 & kMaxPacked12)) << 4);
}

uint16_t UnpackColour(uint8_t packed, uint8_t hardwareKind) {
    // Kind 1 uses seven bits and ignores the top one. Repeating them downwards fills all 16 bits,
    // so 127 becomes 65,535 and 0 stays 0; the other kind repeats its full byte the same way.
    if (hardwareKind == 1) {
        const unsigned v = packed & 0x7F;
        return static_cast<uint16_t>((v << 9) | (v << 2) | (v >> 5));
    }
    return static_cast<uint16_t>((packed << 8) | packed);
}

DecodeError DecodeStreamBuffer(const uint8_t* buffer, size_t length, const PointLayout& layout,
                               DecodedFrame& frame) {
    wire::StreamBufferHeader header;
    if (!wire::ParseStreamBufferHeader(buffer, length, header)) {
        return DecodeError::kShortBuffer;
    }
    // The header fields are set before the points are checked, so a failed decode can leave a
    // partly filled frame; callers must go by the returned error. Clearing the points lets a frame
    // be reused.
    frame.form = header.form;
    frame.bufferId = header.bufferId;
    frame.pointPeriod = header.pointPeriod;
    frame.points.clear();
    frame.points.reserve(header.pointCount);
    const uint8_t* data = buffer + wire::kStreamBufferHeaderLength;
    const size_t dataLength = length - wire::kStreamBufferHeaderLength;
    switch (header.form) {
        case wire::kFullForm:
            return DecodeFull(data, dataLength, header.pointCount, layout, frame.points);
        case wire::kDeltaForm:
            return DecodeDelta(data, dataLength, header.pointCount, layout, frame.points);
        default:
            return DecodeError::kUnknownForm;
    }
}

const char* DecodeErrorText(DecodeError error) {
    switch (error) {
        case DecodeError::kNone:
            return "none";
        case DecodeError::kShortBuffer:
            return "shorter than the stream buffer wrapper";
        case DecodeError::kUnknownForm:
            return "unknown compression form";
        case DecodeError::kTruncated:
            return "points run past the end of the buffer";
        case DecodeError::kTrailingBytes:
            return "more than padding after the last point";
        case DecodeError::kIncompleteStart:
            return "first point lacks the absolute position or a colour";
        case DecodeError::kPositionOverflow:
            return "a position step leaves the 12-bit range";
        case DecodeError::kUnusedFlag:
            return "flag for a channel this device does not have";
    }
    // Reached only by a value outside the listed errors.
    return "?";
}

}  // namespace vorix::devsim
