/*
 * Checks the way from a slot's sample ring to an outgoing block: which ticks get a block, what its
 * bytes are and how the ring's counters move. The pacing rule is tested first with plain numbers.
 * The fixture's tests then work on slot 2 of the global device table, whose ring is refilled
 * before each test with bytes that can be computed again from the sample index, so the expected
 * block needs no stored copy. The correction hook outlives a test as well and is therefore cleared
 * after each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/DeviceState.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/OutputCorrectionHook.h"
#include "devicelink/SampleOutput.h"

namespace vorix {
namespace {

TEST(SamplePacing, DueTicksPerSelectorAndCatchUp) {
    struct Case {
        uint16_t tick;
        uint16_t selector;
        bool catchUp;
        bool due;
        bool extra;
    };
    const Case cases[] = {
        {1, 0, false, true, false},  {2, 0, false, false, false}, {2, 0, true, true, true},
        {30, 0, true, false, false},  // even multiple of 15: no extra block
        {15, 0, true, true, false},   // odd: the normal block, not an extra one
        {4, 1, true, true, false},    // catch-up only applies to selector 0
        {5, 1, false, false, false}, {6, 1, false, true, false},  {10, 1, true, false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check on extra passes only if
        // SampleBlockDue writes it in both directions, also when no block is due.
        bool extra = !c.extra;
        EXPECT_EQ(SampleBlockDue(c.tick, c.selector, c.catchUp, extra), c.due)
            << c.tick << " " << c.selector << " " << c.catchUp;
        EXPECT_EQ(extra, c.extra) << c.tick << " " << c.selector << " " << c.catchUp;
    }

    struct Rate {
        uint16_t selector;
        bool catchUp;
        int due;
        int extra;
    };
    // Ticks 1..1,000: odd ticks, plus even ticks that are not multiples of 30; or 4 in 5.
    const Rate rates[] = {
        {0, false, 500, 0}, {0, true, 967, 467}, {1, false, 800, 0}, {1, true, 800, 0}};
    // For selector 0 with catch-up, the 500 odd ticks are joined by 500 even ones less the 33
    // multiples of 30 (30 to 990): 467 extra blocks, 967 in all.
    for (const Rate& r : rates) {
        int due = 0;
        int extras = 0;
        for (uint16_t tick = 1; tick <= 1000; ++tick) {
            bool extra = false;
            due += SampleBlockDue(tick, r.selector, r.catchUp, extra) ? 1 : 0;
            extras += extra ? 1 : 0;
        }
        EXPECT_EQ(due, r.due) << r.selector << " " << r.catchUp;
        EXPECT_EQ(extras, r.extra) << r.selector << " " << r.catchUp;
    }
}

class SampleOutput : public ::testing::Test {
  protected:
    DeviceSlot& slot = Devices().slots[2];
    SampleRing& ring = slot.samples.outputRing;
    // Larger than a block of 1,244 bytes (a 44-byte header and 200 samples of 6 bytes), so that a
    // write past the block's end changes the 0xEE filling.
    uint8_t block[1300];

    static void SetUpTestSuite() { InitDeviceLink(); }
    void SetUp() override {
        ResetSlot(2);
        std::memset(block, 0xEE, sizeof block);
        // The whole ring is written again for each test because a correction hook changes samples
        // in place.
        for (uint32_t i = 0; i < kSampleRingCapacity; ++i) {
            SampleBytes(i, ring.samples + i * kPackedSampleSize);
        }
    }
    void TearDown() override { SetOutputCorrection(nullptr); }

    // Distinct content for ring sample i.
    static void SampleBytes(uint32_t i, uint8_t* out) {
        for (uint32_t k = 0; k < kPackedSampleSize; ++k) {
            // In a byte, i * 7 repeats every 256 samples; adding i >> 8 keeps samples 256 apart
            // from looking the same.
            out[k] = static_cast<uint8_t>(i * 7 + k * 31 + (i >> 8));
        }
    }
    // The position is an index into the ring, the counters are running totals. Only the difference
    // of the counters tells how many samples wait: 5,000 and 199 waiting give a write counter of
    // 5,199.
    void Fill(uint32_t readPosition, uint32_t readCounter, uint32_t waiting) {
        ring.readPosition = readPosition;
        ring.readCounter = readCounter;
        ring.writeCounter = readCounter + waiting;
    }
};

TEST_F(SampleOutput, FewerThan200SamplesGiveNoBlockAndMoveNothing) {
    Fill(100, 5000, 199);
    slot.samples.sampleCatchUp = 1;
    // Asked for as an extra block, yet the catch-up request must survive: only a block that is
    // really taken may use it up.
    EXPECT_EQ(TakeSampleBlock(2, block, 1, 2, true), 0u);
    EXPECT_EQ(ring.readPosition, 100u);
    EXPECT_EQ(ring.readCounter, 5000u);
    EXPECT_EQ(ring.writeCounter, 5199u);
    EXPECT_EQ(slot.samples.sampleCatchUp, 1);
    EXPECT_EQ(block[0], 0xEE);
    // A ring emptied behind the reader's back counts as empty, not as 4 billion samples.
    Fill(100, 5000, 0);
    ring.writeCounter = 4000;
    EXPECT_EQ(TakeSampleBlock(2, block, 1, 2, false), 0u);
}

TEST_F(SampleOutput, BlockWrapsAtTheRingEndAndIsScrambled) {
    // Starts 100 samples before the ring's end, so half the block comes from the start of the
    // ring. The write counter begins at 1,450 and gains the increment of 7 with the block, giving
    // 1,457.
    Fill(71900, 1000, 450);
    ring.writeIncrementPerBlock = 7;
    slot.samples.sampleCatchUp = 1;
    ASSERT_EQ(TakeSampleBlock(2, block, 0x01020304, 0xA0B0C0D0, true), 1244u);

    const uint8_t header[] = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // bare
        0x00, 0x00,                                                              // flags
        30,                                                                      // command
        0x00, 0x00, 0x00, 0x00, 0x00,                                            //
        0x04, 0x03, 0x02, 0x01,                                                  // block counter
        0xD0, 0xC0, 0xB0, 0xA0,                                                  // time
        0xE8, 0x03, 0x00, 0x00,  // samples sent before: 1,000
        0x00, 0x00, 0x00, 0x00,  //
        0xC8, 0x80, 0x1A, 0x06,  // 200 | 25,000 << 12
        0x00, 0x00, 0x00, 0x00,  //
    };
    EXPECT_EQ(std::memcmp(block, header, sizeof header), 0);
    const uint8_t scramble[6] = {0xA5, 0x3C, 0x96, 0x5A, 0xC3, 0x69};
    // Ties the literal bytes to the table in use; the 0x5A in the correction test is the fourth of
    // them, the one for the red byte.
    ASSERT_EQ(std::memcmp(scramble, firmware::kSampleScramble.data(), 6), 0);
    for (uint32_t s = 0; s < 200; ++s) {
        const uint32_t ringIndex = s < 100 ? 71900 + s : s - 100;
        uint8_t sample[6];
        SampleBytes(ringIndex, sample);
        for (uint32_t k = 0; k < 6; ++k) {
            ASSERT_EQ(block[44 + 6 * s + k], sample[k] ^ scramble[k]) << s << ":" << k;
        }
    }
    EXPECT_EQ(block[1244], 0xEE);
    EXPECT_EQ(ring.readPosition, 100u);
    EXPECT_EQ(ring.readCounter, 1200u);
    EXPECT_EQ(ring.writeCounter, 1457u);
    EXPECT_EQ(slot.samples.sampleCatchUp, 0) << "extra block must clear the catch-up request";

    // The next block follows on, counted from 1,200; without extra the request stays.
    slot.samples.sampleCatchUp = 1;
    ASSERT_EQ(TakeSampleBlock(2, block, 9, 0, false), 1244u);
    EXPECT_EQ(GetU32(block + 28), 1200u);
    uint8_t sample[6];
    SampleBytes(100, sample);
    EXPECT_EQ(block[44] ^ scramble[0], sample[0]);
    EXPECT_EQ(ring.readPosition, 300u);
    EXPECT_EQ(slot.samples.sampleCatchUp, 1);
    // 57 left: nothing more.
    EXPECT_EQ(TakeSampleBlock(2, block, 10, 0, false), 0u);
}

struct CorrectionCall {
    uint32_t readPosition;
    uint32_t samplesBack;
    uint32_t count;
    const ProjectorCorrection* correction;
};
CorrectionCall lastCall;

// Sets the red byte of every sample of the block to 0x11.
void MarkRed(SampleRing& ring, uint32_t samplesBack, uint32_t count,
             const ProjectorCorrection& correction) {
    lastCall = {ring.readPosition, samplesBack, count, &correction};
    for (uint32_t i = 0; i < count; ++i) {
        // The modulo carries the block over the ring's end just as the copy does: from position
        // 71,950, sample 50 of the block is ring sample 0.
        const uint32_t index = (ring.readPosition - samplesBack + i) % kSampleRingCapacity;
        ring.samples[index * kPackedSampleSize + 3] = 0x11;
    }
}

TEST_F(SampleOutput, CorrectionRunsOnTheBlockBeforeItIsCopied) {
    Fill(71950, 0, 200);
    uint8_t plain[1244];
    ASSERT_EQ(TakeSampleBlock(2, plain, 1, 1, false), 1244u);
    uint8_t expected[6];
    SampleBytes(71950, expected);
    EXPECT_EQ(plain[44 + 3], expected[3] ^ 0x5A) << "no hook: samples unchanged";

    SetOutputCorrection(MarkRed);
    // Rewinds to the same samples and the same count, so that the second block can differ from the
    // first only through the hook.
    Fill(71950, 0, 200);
    ASSERT_EQ(TakeSampleBlock(2, block, 1, 1, false), 1244u);
    EXPECT_EQ(lastCall.readPosition, 71950u);
    EXPECT_EQ(lastCall.samplesBack, 0u);
    EXPECT_EQ(lastCall.count, 200u);
    EXPECT_EQ(lastCall.correction, &slot.correction);
    for (uint32_t s = 0; s < 200; ++s) {
        EXPECT_EQ(block[44 + 6 * s + 3], 0x11 ^ 0x5A) << s;
        // Puts the unhooked red byte back, which lets one comparison cover the header and all
        // other sample bytes.
        block[44 + 6 * s + 3] = plain[44 + 6 * s + 3];
    }
    EXPECT_EQ(std::memcmp(block, plain, sizeof plain), 0) << "only the red bytes differ";
}

TEST_F(SampleOutput, SlotTicksFollowItsSelectorAndCatchUpRequest) {
    slot.samples.samplePacingSelector = 1;
    int due = 0;
    for (int i = 0; i < 1000; ++i) {
        bool extra = false;
        due += NextSampleTick(2, extra) ? 1 : 0;
    }
    EXPECT_EQ(due, 800);

    slot.samples.samplePacingSelector = 0;
    slot.samples.sampleCatchUp = 1;
    slot.samples.sampleTick = 1;  // the next tick, 2, is even
    bool extra = false;
    EXPECT_TRUE(NextSampleTick(2, extra));
    EXPECT_TRUE(extra);
    EXPECT_FALSE(NextSampleTick(16, extra));
}

}  // namespace
}  // namespace vorix
