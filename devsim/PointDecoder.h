#pragma once
// Turns a stream buffer (the wrapper and the packed points the computer streams with command
// 26) back into LaserPoints, as the firmware does before it plays a frame.
//
// Packed points carry X' = (65,535 - X) >> 4 and Y' likewise (12 bits, inverted) and every
// colour as value / 512 (hardware kind 1, 7 bits) or value / 256 (kind 2, 8 bits). The
// decoder maps them back as follows:
//   X = (4,095 - X') << 4, Y = (4,095 - Y') << 4: the smallest value that packs to X', so
//     packing the decoded point again gives X' back and the original X lies 0..15 above it;
//     the centre 0x8000 (X' = 2,047) comes back exactly.
//   colour = the packed value with its bits repeated down to 16 bits (kind 2: v << 8 | v;
//     kind 1: v << 9 | v << 2 | v >> 5): 0 stays 0, full scale stays 65,535, and packing the
//     decoded value gives v back.
// Channels 4-6 land in LaserPoint::channel[0..2], or channel[1..3] on HardwareId 5.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/LaserPoint.h"

namespace vorix::devsim {

// What decides the packed point layout of a device.
struct PointLayout {
    uint8_t hardwareKind = 2;  // 1: 7-bit colours, channel 4 only; 2: 8-bit colours, 4..6
    int32_t hardwareId = 1;    // 5: channels 4, 5 and 6 on any kind, shifted by one place
};

enum class DecodeError : uint8_t {
    kNone,
    kShortBuffer,       // less than the 8-byte wrapper
    kUnknownForm,       // compression form other than full (0) or delta (1)
    kTruncated,         // the points need more bytes than the buffer holds
    kTrailingBytes,     // more than 3 bytes (the padding) left after the last point
    kIncompleteStart,   // delta form: first point without absolute position and all colours
    kPositionOverflow,  // delta form: a step leaves the 12-bit range
    kUnusedFlag,        // delta form: a colour flag for a channel this layout does not have
};

struct DecodedFrame {
    uint8_t form = 0;  // 0 full, 1 delta
    uint16_t bufferId = 0;
    uint16_t pointPeriod = 0;  // device clock ticks per point
    std::vector<LaserPoint> points;
};

// Decodes a whole stream buffer (wrapper included). On an error frame is left partly filled.
DecodeError DecodeStreamBuffer(const uint8_t* buffer, size_t length, const PointLayout& layout,
                               DecodedFrame& frame);

// The inverse mappings described above, for tests and for whoever checks decoded points.
uint16_t UnpackCoordinate(uint16_t packed12);
uint16_t UnpackColour(uint8_t packed, uint8_t hardwareKind);

const char* DecodeErrorText(DecodeError error);

}  // namespace vorix::devsim
