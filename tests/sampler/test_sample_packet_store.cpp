// Storing capture packets into a ring: order, holes and their repeats, gaps, late packets,
// resynchronisation, the index wrap, both sample sizes and packets that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicelink/CapturePackets.h"
#include "devicelink/DeviceSlot.h"
#include "devsim/CaptureSignal.h"
#include "sampler/SamplePacketStore.h"

namespace vorix::sampler {
namespace {

// Stream indices are 32-bit and unsigned, so -1 in a 64-bit field cannot be mistaken for one, not
// even for 0xFFFFFFFF.
constexpr int64_t kBlank = -1;

// One packet of the stream as a device (or a faulty network) delivers it.
struct Packet {
    uint32_t sequence;
    uint32_t firstIndex;
    uint16_t count = 200;
    bool repeat = false;
    uint32_t format = wire::kCaptureFormatPacked;
    int cutBytes = 0;  // bytes missing at the end of the datagram
    // Written into byte 14 of the finished datagram. Packets the table expects to be stored carry
    // the default 30; the one with kind 26 must be refused.
    uint8_t kind = 30;
};

// What a stretch of the ring from running count 0 on holds: stream samples from index on, or
// blank centre samples (index kBlank).
struct Stretch {
    int64_t index;
    uint32_t count;
};

// One row of the table. The outcomes run parallel to the packets and need an entry for each, since
// the test indexes both with the same number. The ring stretches lie back to back, so their counts
// must add up to the final write counter.
struct StoreCase {
    std::string name;
    std::vector<Packet> packets;
    std::vector<StoreOutcome> outcomes;
    std::vector<Stretch> ring;
    uint32_t dropped = 0;
    uint32_t restored = 0;
    uint32_t elementSize = 6;
    RingRole role = RingRole::Recording;
};

// Turns a row's packets into datagrams whose payload follows from stream index and element size
// alone, so the test can regenerate the sample expected at a ring position and see whether the
// right one landed there.
class StoreTable : public ::testing::TestWithParam<StoreCase> {
  protected:
    void SetUp() override { rings_->Reset(); }

    std::vector<uint8_t> Datagram(const Packet& packet) const {
        devsim::CaptureSignal signal;
        // Whatever is not nine bytes wide is built from six-byte samples. This also gives a packet
        // of unknown format a complete payload, so it is not its length that gets it refused.
        signal.elementSize = wire::CaptureElementSize(packet.format << 4) == 9 ? 9 : 6;
        std::vector<uint8_t> plain(size_t{packet.count} * signal.elementSize);
        for (uint32_t s = 0; s < packet.count; ++s) {
            signal.Sample(packet.firstIndex + s, plain.data() + s * signal.elementSize);
        }
        std::vector<uint8_t> datagram(wire::kCaptureHeaderLength + plain.size());
        wire::CapturePacketHeader header{packet.sequence, 1000 + packet.sequence, packet.firstIndex,
                                         packet.count,
                                         wire::CaptureFlags(packet.format, packet.repeat)};
        // The buffer shrinks to the length the builder returns, less cutBytes. With cutBytes 1 the
        // header still announces all samples while the datagram ends one byte early.
        datagram.resize(
            wire::BuildCapturePacket(datagram.data(), header, plain.data(), signal.elementSize) -
            static_cast<size_t>(packet.cutBytes));
        datagram[14] = packet.kind;
        return datagram;
    }

    std::unique_ptr<SlotSampleRings> rings_ = std::make_unique<SlotSampleRings>();
    std::mutex readerLock_;
};

TEST_P(StoreTable, StoresWhatArrivedWhereItBelongs) {
    const StoreCase& c = GetParam();
    SampleRing& ring = c.role == RingRole::Recording ? rings_->recordingRing : rings_->outputRing;
    ResetCapture(ring);
    for (size_t p = 0; p < c.packets.size(); ++p) {
        const std::vector<uint8_t> datagram = Datagram(c.packets[p]);
        EXPECT_EQ(StoreSamplePacket(datagram.data(), datagram.size(), ring, c.role, readerLock_),
                  c.outcomes[p])
            << "packet " << p;
    }
    EXPECT_EQ(ring.capture.dropped.load(), c.dropped);
    EXPECT_EQ(ring.capture.restored.load(), c.restored);
    EXPECT_EQ(ring.elementSize, c.elementSize);

    devsim::CaptureSignal signal;
    // Nine bytes are generated for each expected sample, but only the ring's element size is
    // compared. The six-byte cases therefore rely on a nine-byte sample starting with the same six
    // bytes.
    signal.elementSize = 9;
    uint32_t total = 0;
    for (const Stretch& stretch : c.ring) {
        total += stretch.count;
    }
    uint32_t counter = 0;
    for (const Stretch& stretch : c.ring) {
        for (uint32_t s = 0; s < stretch.count; ++s, ++counter) {
            // Only the newest kRingSamples samples can still be checked. The largest total in the
            // table is 200 + 71,800 + 200 = 72,200, in GapJustInsideTheRingIsFilled.
            if (total - counter > kRingSamples) {
                continue;  // overwritten since
            }
            uint8_t expected[9] = {0, 0, 0x88, 0, 0, 0, 0, 0, 0};
            if (stretch.index != kBlank) {
                signal.Sample(static_cast<uint32_t>(stretch.index) + s, expected);
            }
            // Recording positions wrap at kRingSamples. The output ring is addressed by the plain
            // count, which is enough for the table's one output case of 172 samples.
            const uint32_t position =
                c.role == RingRole::Recording ? counter % kRingSamples : counter;
            ASSERT_EQ(
                std::memcmp(ring.samples + position * ring.elementSize, expected, ring.elementSize),
                0)
                << "sample " << counter;
            // A hole holds valid blank samples yet must not be marked as filled; the mark tells it
            // apart from samples that really arrived.
            ASSERT_EQ(PositionFilled(ring, position), stretch.index != kBlank)
                << "sample " << counter;
        }
    }
    // Filling a hole must not advance the write counter, and neither may packets that are refused,
    // dropped or far behind.
    EXPECT_EQ(ring.writeCounter.load(), counter);
}

// 300 indices before the wrap: a first packet of 200 leaves 100, so the second packet crosses from
// 0xFFFFFFFF to 0 half-way and the third starts at index 100.
constexpr uint32_t kNearWrap = 0xFFFFFFFFu - 299;
// Limit used by the two gap cases. After a first packet the next index is 200; a packet at 72,000
// leaves a gap of 71,800 and is stored, while one at 72,001 is dropped and the next packet starts
// afresh.
constexpr uint32_t kFar = 72000;

using O = StoreOutcome;

// Drops follow the sequence number and blanks follow the index: TenAhead has consecutive numbers,
// so ten blanks but no drop. The same three packets give one drop and one restored if the late one
// is flagged as a repeat, otherwise two drops and none restored. In LateBeyond71999 the expected
// index is 100,200 and the packet starts at 28,200, exactly 72,000 behind. A refused packet leaves
// the sequence untouched, so the short datagram's number counts as a drop once packet 3 arrives.
const StoreCase kCases[] = {
    {"InOrder", {{1, 0}, {2, 200}, {3, 400}}, {O::InOrder, O::InOrder, O::InOrder}, {{0, 600}}},
    {"OneSkippedIsBlankFilled",
     {{1, 0}, {3, 400}},
     {O::InOrder, O::Gap},
     {{0, 200}, {kBlank, 200}, {400, 200}},
     1},
    {"OneSkippedThenRepeatedIsRestored",
     {{1, 0}, {3, 400}, {2, 200, 200, true}},
     {O::InOrder, O::Gap, O::Filled},
     {{0, 600}},
     1,
     1},
    {"TenAheadLeavesTenBlankCentreSamples",
     {{1, 0}, {2, 210}},
     {O::InOrder, O::Gap},
     {{0, 200}, {kBlank, 10}, {210, 200}}},
    // Reordered: each of the two out-of-turn sequence numbers counts as a drop.
    {"LateInsideFillsItsHole",
     {{1, 0}, {3, 400}, {2, 200}},
     {O::InOrder, O::Gap, O::Filled},
     {{0, 600}},
     2},
    {"LateBeyond71999IsAResyncAttempt",
     {{1, 100000}, {2, 100000 - 71800}},
     {O::InOrder, O::FarBehind},
     {{100000, 200}}},
    {"ElevenFarBehindStartANewRun",
     {{1, 100000},
      {2, 1000},
      {3, 1000},
      {4, 1000},
      {5, 1000},
      {6, 1000},
      {7, 1000},
      {8, 1000},
      {9, 1000},
      {10, 1000},
      {11, 1000},
      {12, 1000},
      {13, 1000}},
     {O::InOrder, O::FarBehind, O::FarBehind, O::FarBehind, O::FarBehind, O::FarBehind,
      O::FarBehind, O::FarBehind, O::FarBehind, O::FarBehind, O::FarBehind, O::FarBehind,
      O::InOrder},
     {{100000, 200}, {1000, 200}}},
    {"GapBeyondTheRingDropsAndRestarts",
     {{1, 0}, {2, 200 + kFar - 200 + 1}, {3, 500000}},
     {O::InOrder, O::Dropped, O::InOrder},
     {{0, 200}, {500000, 200}}},
    {"GapJustInsideTheRingIsFilled",
     {{1, 0}, {2, 200 + kFar - 200}},
     {O::InOrder, O::Gap},
     {{0, 200}, {kBlank, kFar - 200}, {kFar, 200}}},
    {"IndexWrapsWithoutAResync",
     {{1, kNearWrap}, {2, kNearWrap + 200}, {3, kNearWrap + 400}},
     {O::InOrder, O::InOrder, O::InOrder},
     {{kNearWrap, 600}}},
    {"HoleAcrossTheWrapIsFilled",
     {{1, kNearWrap}, {3, kNearWrap + 400}, {2, kNearWrap + 200, 200, true}},
     {O::InOrder, O::Gap, O::Filled},
     {{kNearWrap, 600}},
     1,
     1},
    {"NineByteSamples",
     {{1, 0, 172, false, wire::kCaptureFormatExtended},
      {2, 172, 172, false, wire::kCaptureFormatExtended}},
     {O::InOrder, O::InOrder},
     {{0, 344}},
     0,
     0,
     9},
    {"OutputRingKeepsSixBytesOfNineByteSamples",
     {{1, 0, 172, false, wire::kCaptureFormatExtended}},
     {O::InOrder},
     {{0, 172}},
     0,
     0,
     6,
     RingRole::Output},
    {"ShortDatagramIsRefused",
     {{1, 0}, {2, 200, 200, false, wire::kCaptureFormatPacked, 1}, {3, 400}},
     {O::InOrder, O::Refused, O::Gap},
     {{0, 200}, {kBlank, 200}, {400, 200}},
     1},
    {"UnknownFormatZeroCountAndOtherKindsAreRefused",
     {{1, 0, 200, false, 5}, {2, 0, 0}, {3, 0, 200, false, 0, 0, 26}, {4, 0}},
     {O::Refused, O::Refused, O::Refused, O::InOrder},
     {{0, 200}}},
};

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Packets, StoreTable, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

// A late packet whose place the reader has passed changes nothing the reader took; one that
// the reader reached half-way fills the rest.
TEST(StoreLate, FillsOnlyWhatTheReaderHasNotPassed) {
    auto rings = std::make_unique<SlotSampleRings>();
    rings->Reset();
    SampleRing& ring = rings->recordingRing;
    ResetCapture(ring);
    std::mutex lock;
    devsim::CaptureSignal signal;
    auto store = [&](uint32_t sequence, uint32_t first) {
        std::vector<uint8_t> plain(200 * 6);
        for (uint32_t s = 0; s < 200; ++s) {
            signal.Sample(first + s, plain.data() + s * 6);
        }
        std::vector<uint8_t> datagram(wire::kCaptureHeaderLength + plain.size());
        wire::BuildCapturePacket(datagram.data(), {sequence, 1, first, 200, 0}, plain.data(), 6);
        return StoreSamplePacket(datagram.data(), datagram.size(), ring, RingRole::Recording, lock);
    };
    ASSERT_EQ(store(1, 0), StoreOutcome::InOrder);
    // Sequence 4 at index 600 leaves 200..599 blank, the places of packets 2 and 3. The stream
    // starts at index 0 in an empty ring, so index, running count and position are the same number
    // throughout this test.
    ASSERT_EQ(store(4, 600), StoreOutcome::Gap);
    ring.readCounter.store(300);  // the reader took 0..299, half of the first hole
    EXPECT_EQ(store(2, 200), StoreOutcome::Filled);
    // The boundary is the read counter itself: 299 was the last sample taken and stays blank, 300
    // is the first one still open.
    EXPECT_FALSE(PositionFilled(ring, 299));
    EXPECT_TRUE(PositionFilled(ring, 300));
    // The reader is now past 400..599, the whole place of packet 3. Only this packet counts as too
    // late; the half-filled one before it does not.
    ring.readCounter.store(600);
    EXPECT_EQ(store(3, 400), StoreOutcome::TooLate);
    EXPECT_FALSE(PositionFilled(ring, 400));
    EXPECT_EQ(ring.capture.tooLate.load(), 1u);
}

}  // namespace
}  // namespace vorix::sampler
