// The test signal's WAV reader: only 16-bit stereo PCM in the canonical layout, never past the
// bytes there are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/TestSignalWav.h"

namespace vorix::maintenance {
namespace {

// dataSize is the size the header claims and dataBytes the count of bytes that really follow, kept
// apart so that a header can promise more than there is. Payload byte i holds the low eight bits
// of i, so the expected samples can be worked out by hand.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint16_t bits, uint32_t dataSize,
                         size_t dataBytes) {
    std::vector<uint8_t> b;
    auto text = [&](const char* four) { b.insert(b.end(), four, four + 4); };
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    };
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data. For a dataSize of
    // 0xFFFFFFF0 the sum wraps to 20.
    u32(36 + dataSize);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(format);
    u16(channels);
    u32(44100);
    u32(44100u * channels * bits / 8);
    u16(static_cast<uint16_t>(channels * bits / 8));
    u16(bits);
    text("data");
    u32(dataSize);
    for (size_t i = 0; i < dataBytes; ++i) {
        b.push_back(static_cast<uint8_t>(i));
    }
    return b;
}

TEST(TestSignalWav, TakesOnlySixteenBitStereoPcm) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        long samples;  // -1: refused
    };
    std::vector<uint8_t> wrongLetters = Wav(1, 2, 16, 8, 8);
    // The data letters start at offset 36, after 12 bytes of RIFF header and 24 of format chunk.
    wrongLetters[36] = 'D';
    std::vector<uint8_t> cut = Wav(1, 2, 16, 0, 0);
    // One byte short of the 44-byte header.
    cut.resize(43);
    const Case cases[] = {
        {"stereo 16-bit", Wav(1, 2, 16, 16, 16), 4},
        {"mono", Wav(1, 1, 16, 16, 16), -1},
        {"8-bit", Wav(1, 2, 8, 16, 16), -1},
        {"not PCM", Wav(3, 2, 16, 16, 16), -1},
        {"data letters wrong", wrongLetters, -1},
        {"header cut", cut, -1},
        {"size beyond the file", Wav(1, 2, 16, 0xFFFFFFF0u, 10), 2},
        {"half a frame at the end", Wav(1, 2, 16, 14, 14), 3},
        {"no data", Wav(1, 2, 16, 0, 0), 0},
    };
    for (const Case& c : cases) {
        const auto left = ReadTestSignalWav(c.bytes.data(), c.bytes.size());
        // A refusal (-1) is kept apart from an accepted file without samples (0). A frame takes 4
        // bytes, so 10 bytes present give 2 samples and 14 give 3.
        EXPECT_EQ(left ? static_cast<long>(left->size()) : -1L, c.samples) << c.name;
    }
    // The left channel of each frame: bytes 0..1 of it, little-endian.
    const std::vector<uint8_t> bytes = Wav(1, 2, 16, 8, 8);
    const auto left = ReadTestSignalWav(bytes.data(), bytes.size());
    ASSERT_TRUE(left);
    EXPECT_EQ((*left)[0], 0x0100);
    // The second frame starts at byte 4, so bytes 04 05 read as 0x0504.
    EXPECT_EQ((*left)[1], 0x0504);
}

}  // namespace
}  // namespace vorix::maintenance
