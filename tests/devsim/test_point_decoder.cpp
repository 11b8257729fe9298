// The firmware's point decoder against stream buffers written out byte by byte, so that a
// mistake shared with our own compressor cannot hide.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devsim/PointDecoder.h"

namespace vorix::devsim {
namespace {

// Wrapper: u32 {form bits 4-7, identifier bits 8-18}, u16 period, u16 count, then data.
std::vector<uint8_t> Buffer(uint8_t form, uint16_t id, uint16_t period, uint16_t count,
                            std::vector<uint8_t> data) {
    // Form 1 with identifier 0x7FF gives 0x7FF10, stored low byte first as 10 FF 07 00.
    const uint32_t word = (uint32_t{form} << 4) | (uint32_t{id} << 8);
    std::vector<uint8_t> bytes = {
        static_cast<uint8_t>(word),       static_cast<uint8_t>(word >> 8),
        static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24),
        static_cast<uint8_t>(period),     static_cast<uint8_t>(period >> 8),
        static_cast<uint8_t>(count),      static_cast<uint8_t>(count >> 8)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The length is rounded up to a multiple of four: three 9-byte points make 8 + 27 = 35 bytes,
    // so one byte is added. A decoder must therefore accept up to three spare bytes after the last
    // point. The filler is not zero, so reading it as point data would show.
    while (bytes.size() % 4 != 0) {
        bytes.push_back(0xEE);  // padding content is not significant
    }
    return bytes;
}

LaserPoint Point(uint16_t x, uint16_t y, uint16_t r, uint16_t g, uint16_t b, uint16_t c0,
                 uint16_t c1, uint16_t c2, uint16_t c3) {
    // The spare field is not set here, because ExpectPoints compares it with 0 directly and not
    // with the expected point.
    LaserPoint p;
    p.x = x;
    p.y = y;
    p.red = r;
    p.green = g;
    p.blue = b;
    p.channel[0] = c0;
    p.channel[1] = c1;
    p.channel[2] = c2;
    p.channel[3] = c3;
    return p;
}

void ExpectPoints(const std::vector<LaserPoint>& actual, const std::vector<LaserPoint>& expected) {
    // A wrong count ends this helper before the loop could index past the shorter vector. It does
    // not end the calling test, which goes on with its next step.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        EXPECT_EQ(actual[i].x, expected[i].x);
        EXPECT_EQ(actual[i].y, expected[i].y);
        EXPECT_EQ(actual[i].red, expected[i].red);
        EXPECT_EQ(actual[i].green, expected[i].green);
        EXPECT_EQ(actual[i].blue, expected[i].blue);
        for (size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(actual[i].channel[c], expected[i].channel[c]) << "channel slot " << c;
        }
        EXPECT_EQ(actual[i].spare, 0);
    }
}

struct DecodeCase {
    const char* what;
    // Written in the tables as {hardware kind, HardwareId}. The kind sets the colour width; both
    // together set which channels exist and which slots they take.
    PointLayout layout;
    std::vector<uint8_t> buffer;
    std::vector<LaserPoint> expected;
};

// Coordinates: X' 0x123 -> (4095 - 0x123) << 4 = 0xEDC0; X' 0x7FF -> 0x8000 (centre);
// X' 0 -> 0xFFF0; X' 0xFFF -> 0. Kind-2 colours repeat the byte (0x80 -> 0x8080); kind-1
// colours repeat the 7 bits (0x7F -> 0xFFFF, 0x40 -> 0x8102, 0x01 -> 0x0204).
const DecodeCase kFullForm[] = {
    {"kind 2: channels 4-6 in slots 0-2",
     {2, 1},
     Buffer(0, 5, 28000, 3, {0x23, 0x56, 0x41, 0xFF, 0x80, 0x00, 0x10, 0x20, 0x30,  //
                             0xFF, 0xFF, 0x77, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                             0x00, 0xFF, 0xF0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}),
     {Point(0xEDC0, 0xBA90, 0xFFFF, 0x8080, 0x0000, 0x1010, 0x2020, 0x3030, 0),
      Point(0x8000, 0x8000, 0, 0, 0, 0, 0, 0, 0),
      Point(0xFFF0, 0x0000, 0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606, 0)}},
    {"kind 2, HardwareId 5: channels 4-6 in slots 1-3",
     {2, 5},
     Buffer(0, 5, 28000, 1, {0x23, 0x56, 0x41, 0xFF, 0x80, 0x00, 0x10, 0x20, 0x30}),
     {Point(0xEDC0, 0xBA90, 0xFFFF, 0x8080, 0x0000, 0, 0x1010, 0x2020, 0x3030)}},
    {"kind 1: 7 bytes a point, 7-bit colours, channel 4 only",
     {1, 1},
     Buffer(0, 9, 24000, 2,
            {0x23, 0x56, 0x41, 0x7F, 0x40, 0x00, 0x01,  //
             0xFF, 0xFF, 0x77, 0x00, 0x7F, 0x00, 0x00}),
     {Point(0xEDC0, 0xBA90, 0xFFFF, 0x8102, 0, 0x0204, 0, 0, 0),
      Point(0x8000, 0x8000, 0, 0xFFFF, 0, 0, 0, 0, 0)}},
    {"kind 1, HardwareId 5: 9 bytes a point, channels 4-6 in slots 1-3",
     {1, 5},
     Buffer(0, 9, 24000, 1, {0x23, 0x56, 0x41, 0x7F, 0x40, 0x00, 0x01, 0x7F, 0x40}),
     {Point(0xEDC0, 0xBA90, 0xFFFF, 0x8102, 0, 0, 0x0204, 0xFFFF, 0x8102)}},
};

// Each full-form point begins with three position bytes: the low eight bits of X', the low eight
// bits of Y', then a byte with the top four bits of X' in its low half and those of Y' in its high
// half. 23 56 41 is thus X' 0x123 and Y' 0x456, and Y' turns into (4095 - 0x456) << 4 = 0xBA90.
// Red, green, blue and the channels follow, one byte each.
TEST(PointDecoder, FullFormOfEveryLayout) {
    for (const DecodeCase& c : kFullForm) {
        SCOPED_TRACE(c.what);
        DecodedFrame frame;
        ASSERT_EQ(DecodeStreamBuffer(c.buffer.data(), c.buffer.size(), c.layout, frame),
                  DecodeError::kNone);
        EXPECT_EQ(frame.form, 0);
        // The table does not store the wrapper values, so a new row must keep to these: identifier
        // 5 and period 28000 for kind 2, 9 and 24000 for kind 1.
        EXPECT_EQ(frame.bufferId, c.layout.hardwareKind == 2 ? 5 : 9);
        EXPECT_EQ(frame.pointPeriod, c.layout.hardwareKind == 2 ? 28000 : 24000);
        ExpectPoints(frame.points, c.expected);
    }
}

// Every position form and every colour flag, kind 2: the previous values carry over where a
// flag is clear. X'/Y' walk 0x800/0x800 -> +5 dx -> -3 dy -> (-128, +127) -> absolute 0/0xFFF.
const std::vector<uint8_t> kDeltaKind2 = {
    0xFF, 0x00, 0x00, 0x88, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60,  // form 3, all colours
    0x00, 0x05,                                                  // form 0: dx +5
    0x05, 0xFD, 0x11,                                            // form 1: dy -3, red
    0x8A, 0x80, 0x7F, 0x21, 0x61,                                // form 2, green, channel 6
    0x73, 0x00, 0xFF, 0xF0, 0x31, 0x41, 0x51,                    // form 3, blue, channels 4, 5
};

TEST(PointDecoder, DeltaFormEveryPositionFormAndColourFlag) {
    // A step begins with a flag byte: bits 0-1 are the position form, bits 2-4 red, green and
    // blue, bits 5-7 channels 4-6. 0x8A is form 2 with green and channel 6. Deltas are signed
    // bytes added to X' and Y' before the inversion, so a positive dx lowers x: 0x800 + 5 = 0x805
    // becomes 0x7FA0. In the fourth step X' 0x805 - 128 = 0x785 gives 0x87A0, and Y' 0x7FD + 127 =
    // 0x87C gives 0x7830.
    const std::vector<LaserPoint> kind2 = {
        Point(0x7FF0, 0x7FF0, 0x1010, 0x2020, 0x3030, 0x4040, 0x5050, 0x6060, 0),
        Point(0x7FA0, 0x7FF0, 0x1010, 0x2020, 0x3030, 0x4040, 0x5050, 0x6060, 0),
        Point(0x7FA0, 0x8020, 0x1111, 0x2020, 0x3030, 0x4040, 0x5050, 0x6060, 0),
        Point(0x87A0, 0x7830, 0x1111, 0x2121, 0x3030, 0x4040, 0x5050, 0x6161, 0),
        Point(0xFFF0, 0x0000, 0x1111, 0x2121, 0x3131, 0x4141, 0x5151, 0x6161, 0),
    };
    std::vector<LaserPoint> shifted;  // HardwareId 5: the same bytes, channels one slot up
    // Each point is taken by value, so kind2 stays as it is for the first case.
    for (LaserPoint p : kind2) {
        // Moved from the top slot down; the other order would overwrite a value before it was
        // copied.
        p.channel[3] = p.channel[2];
        p.channel[2] = p.channel[1];
        p.channel[1] = p.channel[0];
        p.channel[0] = 0;
        shifted.push_back(p);
    }
    const DecodeCase cases[] = {
        {"kind 2", {2, 1}, Buffer(1, 0x7FF, 280, 5, kDeltaKind2), kind2},
        {"kind 2, HardwareId 5", {2, 5}, Buffer(1, 0x7FF, 280, 5, kDeltaKind2), shifted},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedFrame frame;
        ASSERT_EQ(DecodeStreamBuffer(c.buffer.data(), c.buffer.size(), c.layout, frame),
                  DecodeError::kNone);
        EXPECT_EQ(frame.form, 1);
        // 0x7FF fills all eleven identifier bits, so a mask that is too narrow would show here.
        EXPECT_EQ(frame.bufferId, 0x7FF);
        EXPECT_EQ(frame.pointPeriod, 280);
        ExpectPoints(frame.points, c.expected);
    }
}

TEST(PointDecoder, DeltaFormOnKindOneUsesSevenBitColoursAndItsChannels) {
    // Kind 1 has channel 4 only (flag bit 5); with HardwareId 5 bits 6 and 7 exist as well.
    DecodedFrame frame;
    // 0x3F is an absolute position with three colours and channel 4. The second step, 0x20, is
    // form 0 with channel 4: dx 1 takes X' from 0x800 to 0x801, so x drops from 0x7FF0 to 0x7FE0,
    // and the three colours carry over.
    const std::vector<uint8_t> plain =
        Buffer(1, 3, 240, 2, {0x3F, 0x00, 0x00, 0x88, 0x7F, 0x01, 0x40, 0x01, 0x20, 0x01, 0x40});
    ASSERT_EQ(DecodeStreamBuffer(plain.data(), plain.size(), {1, 1}, frame), DecodeError::kNone);
    ExpectPoints(frame.points, {Point(0x7FF0, 0x7FF0, 0xFFFF, 0x0204, 0x8102, 0x0204, 0, 0, 0),
                                Point(0x7FE0, 0x7FF0, 0xFFFF, 0x0204, 0x8102, 0x8102, 0, 0, 0)});

    // The second flag byte, 0xC0, sets channels 5 and 6 alone. Form 0 still needs its dx byte,
    // here 0, so the point stays in place. Channel 5 lands in slot 2 and channel 6 in slot 3,
    // while channel 4 keeps 0x0204 in slot 1.
    const std::vector<uint8_t> hardwareId5 = Buffer(
        1, 3, 240, 2,
        {0xFF, 0x00, 0x00, 0x88, 0x7F, 0x01, 0x40, 0x01, 0x02, 0x03, 0xC0, 0x00, 0x7F, 0x40});
    // The frame still holds the two points of the first decode. The size check in ExpectPoints
    // passes only if decoding replaces them and does not append.
    ASSERT_EQ(DecodeStreamBuffer(hardwareId5.data(), hardwareId5.size(), {1, 5}, frame),
              DecodeError::kNone);
    ExpectPoints(frame.points,
                 {Point(0x7FF0, 0x7FF0, 0xFFFF, 0x0204, 0x8102, 0, 0x0204, 0x0408, 0x060C),
                  Point(0x7FF0, 0x7FF0, 0xFFFF, 0x0204, 0x8102, 0, 0x0204, 0xFFFF, 0x8102)});
}

TEST(PointDecoder, RefusesBuffersThatDoNotHoldTheirPoints) {
    struct Case {
        const char* what;
        PointLayout layout;
        std::vector<uint8_t> buffer;
        DecodeError error;
    };
    // Buffer pads to four bytes, so lengths matter. The delta row that is one byte short has 12
    // data bytes, 20 with the wrapper, so no filler can stand in for the missing dy. The trailing
    // row leaves 9 bytes after its 7-byte point, more than padding can explain. The form 2 row has
    // no points, so the form alone must be refused. The overflow rows start at X' 4095 or Y' 0 and
    // step by one, which must be an error and not a wrap or a clamp.
    const Case cases[] = {
        {"shorter than the wrapper", {2, 1}, {0x00, 0x05, 0x00}, DecodeError::kShortBuffer},
        {"form 2", {2, 1}, Buffer(2, 1, 280, 0, {}), DecodeError::kUnknownForm},
        {"full form, one point short",
         {2, 1},
         Buffer(0, 1, 280, 2, {0, 0, 0, 1, 2, 3, 4, 5, 6}),
         DecodeError::kTruncated},
        {"full form, a whole point too many bytes",
         {1, 1},
         Buffer(0, 1, 280, 1, {0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 1, 2, 3, 4}),
         DecodeError::kTrailingBytes},
        {"delta form, second step one byte short",
         {2, 1},
         Buffer(1, 1, 280, 2, {0xFF, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0x02, 0x01}),
         DecodeError::kTruncated},
        {"delta form starting with a step",
         {2, 1},
         Buffer(1, 1, 280, 1, {0xFC, 0x05, 1, 2, 3, 4, 5, 6}),
         DecodeError::kIncompleteStart},
        {"delta form starting without every colour",
         {2, 1},
         Buffer(1, 1, 280, 1, {0x7F, 0, 0, 0, 1, 2, 3, 4, 5}),
         DecodeError::kIncompleteStart},
        {"delta step beyond X' 4095",
         {2, 1},
         Buffer(1, 1, 280, 2, {0xFF, 0xFF, 0x00, 0x0F, 1, 2, 3, 4, 5, 6, 0x00, 0x01}),
         DecodeError::kPositionOverflow},
        {"delta step below Y' 0",
         {2, 1},
         Buffer(1, 1, 280, 2, {0xFF, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 0x01, 0xFF}),
         DecodeError::kPositionOverflow},
        {"kind 1 flag for channel 5",
         {1, 1},
         Buffer(1, 1, 240, 1, {0x7F, 0, 0, 0, 1, 2, 3, 4, 5}),
         DecodeError::kUnusedFlag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedFrame frame;
        // Just the error code is compared; what the frame holds after a refusal is left open.
        EXPECT_EQ(DecodeStreamBuffer(c.buffer.data(), c.buffer.size(), c.layout, frame), c.error);
    }
}

}  // namespace
}  // namespace vorix::devsim
