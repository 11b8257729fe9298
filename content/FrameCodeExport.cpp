/*
 * Writes a frame as the source text of a byte array. The size is checked first, then each point is
 * reduced to a packed sample whose bytes are appended as hex, with commas and line breaks placed
 * by a running byte count.
 */
#include "content/FrameCodeExport.h"

#include <cstdio>

#include "devicelink/PackedSample.h"

namespace vorix::content {

FrameCode ExportFrameCode(const LaserPoint* points, size_t count) {
    FrameCode code;
    if (count == 0) {
        return code;
    }
    if (count > kFrameCodeMaxPoints) {
        code.refusal = "The frame has " + std::to_string(count) + " points (" +
                       std::to_string(count * kFrameCodeBytesPerPoint) + " bytes); at most " +
                       std::to_string(kFrameCodeMaxPoints) + " points (" +
                       std::to_string(kFrameCodeMaxPoints * kFrameCodeBytesPerPoint) +
                       " bytes) can be exported as C code.";
        return code;
    }
    const size_t bytes = count * kFrameCodeBytesPerPoint;
    // "0xNN," per byte plus a line break every 32 bytes, and the two framing lines.
    code.text.reserve(64 + bytes * 5 + (bytes / kFrameCodeBytesPerLine) * 2);
    code.text = "const unsigned char Laser_Frame[" + std::to_string(bytes) + "] = {\r\n";
    size_t written = 0;
    char hex[8];
    for (size_t i = 0; i < count; ++i) {
        const LaserPoint& p = points[i];
        // The shifts keep the top 12 bits of a coordinate and the top 8 of a colour: x 65535
        // becomes 4095, red 0x80FF becomes 0x80.
        const PackedSample sample =
            PackSample(static_cast<uint16_t>(p.x >> 4), static_cast<uint16_t>(p.y >> 4),
                       static_cast<uint8_t>(p.red >> 8), static_cast<uint8_t>(p.green >> 8),
                       static_cast<uint8_t>(p.blue >> 8));
        for (const uint8_t byte : sample.bytes) {
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            code.text += hex;
            ++written;
            // No comma follows the last byte.
            if (written < bytes) {
                code.text += ',';
            }
            // Breaks count bytes, not points, so the sixth point has two bytes on the first line
            // and four on the next. A last line shorter than 32 bytes is followed directly by the
            // closing brace.
            if (written % kFrameCodeBytesPerLine == 0) {
                code.text += "\r\n";
            }
        }
    }
    code.text += "};\r\n";
    return code;
}

}  // namespace vorix::content
