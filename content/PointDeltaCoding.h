#pragma once
// The compact form of a frame's points: per point a flag byte saying which fields follow, then
// those fields; a field that does not follow keeps the previous point's value.
//
//   bit 0 X (2 bytes, high first)   bit 1 Y (2 bytes)   bits 2..4 red, green, blue (high byte)
//   bits 5..7 channel[0..2] (high byte)
//
// The first point is always written whole (flag 0xFF). Colours and channels keep only their
// high byte; channel[3] and spare are not coded and decode as 0.
#include <cstddef>
#include <cstdint>

#include "devicelink/LaserPoint.h"

namespace vorix::content {

// Longest coded point: flag, X, Y and five one-byte fields.
inline constexpr size_t kMaxCodedPointBytes = 11;

// Codes count points into out, which holds at least count * kMaxCodedPointBytes bytes.
// Returns the bytes written. Never allocates.
size_t EncodePointDeltas(const LaserPoint* points, size_t count, uint8_t* out);

// Decodes count points from size bytes into out (room for capacity points). Fails (false, out
// partly written) when count exceeds capacity or the bytes end before the last point; bytes
// after the last point are ignored. A first point that is not whole starts from zeros. Never
// reads outside [data, data + size), never allocates.
bool DecodePointDeltas(const uint8_t* data, size_t size, size_t count, LaserPoint* out,
                       size_t capacity);

}  // namespace vorix::content
