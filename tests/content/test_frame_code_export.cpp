// "Frame C Code": the text of a frame, byte for byte, and its limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/FrameCodeExport.h"

namespace vorix::content {
namespace {

LaserPoint Point(uint16_t x, uint16_t y, uint16_t red, uint16_t green, uint16_t blue) {
    LaserPoint p;
    p.x = x;
    p.y = y;
    p.red = red;
    p.green = green;
    p.blue = blue;
    p.channel[0] = 0xFFFF;  // not exported
    return p;
}

TEST(FrameCodeExport, SixPointsGiveThirtySixBytesWithABreakAfterTheThirtySecond) {
    const std::vector<LaserPoint> points = {
        Point(0xFFF0, 0x1230, 0xFF00, 0x8000, 0x0100),  // FF 23 1F FF 80 01
        Point(0x0000, 0x0000, 0x0000, 0x0000, 0x0000),  // 00 00 00 00 00 00
        Point(0x8000, 0x8000, 0x12FF, 0x3400, 0x5678),  // 00 00 88 12 34 56
        Point(0x1234, 0xABCD, 0xFFFF, 0x00FF, 0xFF00),  // 23 BC A1 FF 00 FF
        Point(0x000F, 0xFFFF, 0x7F00, 0x0080, 0xC3C3),  // 00 FF F0 7F 00 C3
        Point(0x0AB0, 0x0050, 0x0100, 0x0200, 0x0300),  // AB 05 00 01 02 03
    };
    const std::string expected =
        "const unsigned char Laser_Frame[36] = {\r\n"
        "0xFF,0x23,0x1F,0xFF,0x80,0x01,"
        "0x00,0x00,0x00,0x00,0x00,0x00,"
        "0x00,0x00,0x88,0x12,0x34,0x56,"
        "0x23,0xBC,0xA1,0xFF,0x00,0xFF,"
        "0x00,0xFF,0xF0,0x7F,0x00,0xC3,"
        "0xAB,0x05,\r\n"
        "0x00,0x01,0x02,0x03};\r\n";
    const FrameCode code = ExportFrameCode(points.data(), points.size());
    EXPECT_EQ(code.text, expected);
    EXPECT_TRUE(code.refusal.empty());
}

// The shape of the text at the edges: a last line that is full, the largest frame, one point.
TEST(FrameCodeExport, LinesHoldThirtyTwoBytesAndTheLastByteHasNoComma) {
    struct Case {
        size_t points;
        size_t fullLines;  // lines of 32 bytes
        std::string ending;
    };
    const Case cases[] = {
        {1, 0, "{\r\n0x00,0x00,0x88,0x01,0x02,0x03};\r\n"},
        {16, 3, ",0x00,0x00,0x88,0x01,0x02,0x03\r\n};\r\n"},
        {5333, 999, ",0x03};\r\n"},  // 31,998 bytes: 999 full lines and 30 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        const std::vector<LaserPoint> points(c.points, Point(0x8000, 0x8000, 0x100, 0x200, 0x300));
        const std::string text = ExportFrameCode(points.data(), points.size()).text;
        const std::string head =
            "const unsigned char Laser_Frame[" + std::to_string(6 * c.points) + "] = {\r\n";
        ASSERT_EQ(text.substr(0, head.size()), head);
        ASSERT_GE(text.size(), c.ending.size());
        EXPECT_EQ(text.substr(text.size() - c.ending.size()), c.ending);
        // Every byte is "0xNN", all but the last followed by a comma; lines break after 32.
        size_t bytes = 0;
        size_t lines = 0;
        size_t at = head.size();
        while (text.compare(at, 4, "};\r\n") != 0) {
            ASSERT_EQ(text.compare(at, 2, "0x"), 0) << "at " << at;
            at += 4;
            ++bytes;
            if (bytes < 6 * c.points) {
                ASSERT_EQ(text[at], ',');
                ++at;
            }
            if (bytes % 32 == 0) {
                ASSERT_EQ(text.compare(at, 2, "\r\n"), 0) << "after byte " << bytes;
                at += 2;
                ++lines;
            } else {
                ASSERT_NE(text[at], '\r') << "after byte " << bytes;
            }
        }
        EXPECT_EQ(bytes, 6 * c.points);
        EXPECT_EQ(lines, c.fullLines);
        EXPECT_EQ(at + 4, text.size());
    }
}

TEST(FrameCodeExport, NothingForNoPointsAndARefusalBeyondTheLimit) {
    EXPECT_EQ(ExportFrameCode(nullptr, 0).text, "");
    EXPECT_EQ(ExportFrameCode(nullptr, 0).refusal, "");

    const std::vector<LaserPoint> points(kFrameCodeMaxPoints + 1);
    const FrameCode code = ExportFrameCode(points.data(), points.size());
    EXPECT_EQ(code.text, "");
    EXPECT_EQ(code.refusal,
              "The frame has 5334 points (32004 bytes); at most 5333 points (31998 bytes) can be "
              "exported as C code.");
}

}  // namespace
}  // namespace vorix::content
