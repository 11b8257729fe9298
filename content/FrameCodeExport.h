#pragma once
// The C source text of one frame ("Frame C Code" on the ILDA page): the frame's points packed
// as PackedSamples (6 bytes each: X12 and Y12 low bytes, their high nibbles, red, green, blue)
// in an array named Laser_Frame, 32 bytes a line, lines ending in "\r\n". The page puts the
// text into its memo, selects it and hands it to the clipboard.
#include <cstddef>
#include <string>

#include "devicelink/LaserPoint.h"

namespace vorix::content {

inline constexpr size_t kFrameCodeBytesPerPoint = 6;
// The most points exported: 5,333 points are 31,998 bytes, within the 32,000 a firmware
// source takes.
inline constexpr size_t kFrameCodeMaxPoints = 5333;
inline constexpr size_t kFrameCodeBytesPerLine = 32;

struct FrameCode {
    std::string text;     // empty when nothing is exported
    std::string refusal;  // why nothing is exported; empty for a frame without points
};

// The text for count points; a frame of more than kFrameCodeMaxPoints points gets a refusal
// naming its size and the limit instead, a frame without points neither text nor refusal.
// Pure function of its input.
FrameCode ExportFrameCode(const LaserPoint* points, size_t count);

}  // namespace vorix::content
