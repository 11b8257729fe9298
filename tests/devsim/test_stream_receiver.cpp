// Point streaming into the simulated device: fragments collected per buffer, acknowledged with
// the mask held, decoded when complete and played (newest complete buffer, repeated) on a
// clock the test moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "devicelink/PointCompression.h"
#include "devicelink/ReplyHeader.h"
#include "devicelink/StreamPackets.h"
#include "tests/devsim/SimExchange.h"

namespace vorix::devsim {
namespace {

using simtest::Client;
using simtest::ClockedDevice;
using simtest::TestConfig;

// Ticks per second from which Fragments derives the point period: 28,000,000 / 1,000 points per
// second = 28,000, the value the first test finds in the decoded frame.
constexpr uint32_t kKind2Clock = 28'000'000;
constexpr uint8_t kReplyOption = 2;

// The casts wrap at 16 bits on purpose of range only: x passes 65535 at point 68 and starts again
// from a low value. The salt shifts x and fills blue, so frames made with different salts differ.
std::vector<LaserPoint> Circleish(size_t count, uint16_t salt) {
    std::vector<LaserPoint> points(count);
    for (size_t i = 0; i < count; ++i) {
        points[i].x = static_cast<uint16_t>(i * 977 + salt);
        points[i].y = static_cast<uint16_t>(65535 - i * 613);
        points[i].red = static_cast<uint16_t>(i % 3 == 0 ? 0xFFFF : 0);
        points[i].green = static_cast<uint16_t>(i * 300);
        points[i].blue = salt;
        points[i].channel[0] = static_cast<uint16_t>(i * 50);
    }
    return points;
}

// The stream buffer of a frame, packed by the computer's compressor, cut into fragments of at
// most fragmentSize bytes, each a complete command-26 datagram.
std::vector<std::vector<uint8_t>> Fragments(const std::vector<LaserPoint>& points, uint16_t id,
                                            uint32_t pointsPerSecond, size_t fragmentSize,
                                            uint16_t flags = wire::ReplyOptionFlags(kReplyOption)) {
    auto compressed = std::make_unique<CompressedFrame>();
    CompressPointsFor({2, 1}, points.data(), *compressed, static_cast<uint32_t>(points.size()),
                      pointsPerSecond, kCompressDeltaOrFull);
    std::vector<uint8_t> buffer(wire::StreamBufferLength(compressed->byteCount));
    wire::StreamBufferHeader header;
    header.form = static_cast<uint8_t>(compressed->form);
    header.bufferId = id;
    // The period has to fit 16 bits, which it does from 428 points per second upwards; a slower
    // rate would be cut to a wrong period without notice.
    header.pointPeriod = static_cast<uint16_t>(kKind2Clock / pointsPerSecond);
    header.pointCount = static_cast<uint16_t>(compressed->pointCount);
    wire::WriteStreamBuffer(buffer.data(), header, compressed->data, compressed->byteCount);

    // Rounds up, so that a remainder gets a fragment of its own: any buffer of 1201 to 1600 bytes
    // makes 4 fragments of at most 400.
    const size_t count = (buffer.size() + fragmentSize - 1) / fragmentSize;
    std::vector<std::vector<uint8_t>> fragments;
    for (size_t i = 0; i < count; ++i) {
        wire::FragmentHeader fragment;
        fragment.bufferId = id;
        fragment.fragmentIndex = static_cast<uint8_t>(i);
        fragment.fragmentCount = static_cast<uint16_t>(count);
        fragment.byteOffset = static_cast<uint32_t>(i * fragmentSize);
        // All fragments but the last are full; the last takes what is left behind its offset.
        fragment.fragmentLength =
            static_cast<uint16_t>(std::min(fragmentSize, buffer.size() - i * fragmentSize));
        std::vector<uint8_t> datagram(wire::kStreamHeaderLength + fragment.fragmentLength);
        wire::BuildStreamFragment(datagram.data(), kReplyOption, fragment,
                                  buffer.data() + fragment.byteOffset);
        // Written after BuildStreamFragment, which has already filled the header for kReplyOption.
        // The caller's flags replace that choice, and 0 yields a fragment the device does not
        // answer.
        PutU16(datagram.data() + 12, flags);
        fragments.push_back(datagram);
    }
    return fragments;
}

// A header without point data. It adds no fragment to the buffer it names, so the tests use it to
// ask for the current state after moving the clock.
std::vector<uint8_t> EmptyPacket(uint16_t id, uint16_t fragmentCount) {
    std::vector<uint8_t> datagram(wire::kStreamHeaderLength);
    wire::BuildEmptyStreamPacket(datagram.data(), wire::ReplyOptionFlags(kReplyOption), id,
                                 fragmentCount);
    return datagram;
}

struct StreamReply {
    ReplyHeader header;
    wire::StreamAck ack;
};

// Uses EXPECT because ASSERT cannot return from a function with a result. Without a reply the test
// is marked as failed, yet the caller goes on with a StreamReply that was never parsed.
StreamReply Send(Client& client, const std::vector<uint8_t>& datagram) {
    const auto reply = client.Send(datagram);
    StreamReply parsed;
    EXPECT_TRUE(reply.has_value());
    if (reply) {
        EXPECT_EQ(reply->size(), 32u + wire::kStreamAckPayloadLength);
        EXPECT_TRUE(ParseReplyHeader(reply->data(), reply->size(), 32, parsed.header));
        EXPECT_TRUE(wire::ParseStreamAck(reply->data(), reply->size(), 32, parsed.ack));
    }
    return parsed;
}

// Drops the acknowledgements, but Send still demands one for each fragment, so fragments built
// with flags 0 cannot go through here.
void SendAll(Client& client, const std::vector<std::vector<uint8_t>>& fragments) {
    for (const auto& fragment : fragments) {
        Send(client, fragment);
    }
}

TEST(SimStream, FragmentsOutOfOrderAndRepeatedMakeOneBuffer) {
    ClockedDevice sim(TestConfig(2));
    Client client(sim.device);
    const std::vector<LaserPoint> points = Circleish(300, 7);
    const auto fragments = Fragments(points, 42, 1000, 400);
    ASSERT_EQ(fragments.size(), 4u);

    struct Step {
        size_t fragment;
        uint32_t mask;
    };
    // Bit n of the mask stands for fragment n. Fragment 2 sets 0b0100, fragment 0 makes it 0b0101,
    // and the repeated 2 changes nothing. Fragment 1 completes the buffer, and its repetition
    // still gets the full mask.
    const Step steps[] = {{2, 0b0100}, {0, 0b0101}, {2, 0b0101},
                          {3, 0b1101}, {1, 0b1111}, {1, 0b1111}};
    uint32_t counter = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "fragment " << step.fragment);
        const StreamReply reply = Send(client, fragments[step.fragment]);
        EXPECT_EQ(reply.ack.fragmentMask, step.mask);
        // The counter has to rise for repeated fragments too, although their mask stays the same.
        EXPECT_GT(reply.ack.receiveCounter, counter);
        counter = reply.ack.receiveCounter;
    }
    const StreamReceiverCounters& counters = sim.device.stream().counters();
    // The repeated fragment 1 arrives after completion and must not complete the buffer a second
    // time. It and the repeated fragment 2 are the two duplicates.
    EXPECT_EQ(counters.completeBuffers, 1u);
    EXPECT_EQ(counters.duplicates, 2u);
    EXPECT_EQ(counters.decodeErrors, 0u);

    // The frame plays; each point comes back as the compressor reduced it.
    const DecodedFrame& frame = sim.device.player().LastPlayedFrame();
    EXPECT_EQ(frame.bufferId, 42);
    EXPECT_EQ(frame.pointPeriod, 28000);
    ASSERT_EQ(frame.points.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        // Checked before the difference: the subtraction is done in int, so a decoded x above the
        // original would give a negative number and pass the limit of 15. That limit is what
        // dropping the low four bits can cost.
        EXPECT_LE(frame.points[i].x, points[i].x);
        EXPECT_LE(points[i].x - frame.points[i].x, 15);
        EXPECT_EQ(frame.points[i].green >> 8, points[i].green >> 8);
        EXPECT_EQ(frame.points[i].channel[0] >> 8, points[i].channel[0] >> 8);
    }

    // An empty packet names the buffer and is told what is held of it.
    const StreamReply empty = Send(client, EmptyPacket(42, 4));
    EXPECT_EQ(empty.ack.fragmentMask, 0b1111u);
    EXPECT_EQ(empty.header.playingBufferId, 42);
    EXPECT_EQ(Send(client, EmptyPacket(43, 1)).ack.fragmentMask, 0u);
}

TEST(SimStream, PlaysTheNewestCompleteBufferAndReportsRepetitions) {
    ClockedDevice sim(TestConfig(2));
    Client client(sim.device);
    // 100 points at 1,000 points per second: one pass takes 100 ms.
    SendAll(client, Fragments(Circleish(100, 1), 10, 1000, 1436));

    struct Check {
        const char* what;
        uint64_t advanceMs;
        uint16_t playing;
        uint16_t remaining;
        uint8_t repeated;
    };
    // The advances add up: the checks run at 0, 30, 110 and 110 ms. At 110 ms the second pass has
    // played 10 of its 100 points, so 90 remain. The first reply after the restart reports the
    // repetition, and the next one at the same time shows 0 again.
    const Check first[] = {
        {"just complete", 0, 10, 100, 0},
        {"30 ms in", 30, 10, 70, 0},
        {"second pass, 10 ms in", 80, 10, 90, 1},
        {"repetition reported once", 0, 10, 90, 0},
    };
    for (const Check& c : first) {
        SCOPED_TRACE(c.what);
        sim.nowMs += c.advanceMs;
        const StreamReply reply = Send(client, EmptyPacket(10, 1));
        EXPECT_EQ(reply.header.playingBufferId, c.playing);
        EXPECT_EQ(reply.header.pointsRemaining, c.remaining);
        EXPECT_EQ(reply.header.frameRepeated, c.repeated);
    }

    // A newer buffer waits for the pass to end; an older one that completes late never plays.
    SendAll(client, Fragments(Circleish(50, 2), 12, 1000, 1436));
    SendAll(client, Fragments(Circleish(50, 3), 11, 1000, 1436));
    EXPECT_EQ(Send(client, EmptyPacket(12, 1)).header.playingBufferId, 10);
    // The clock goes from 110 to 200 ms, exactly two passes of 100 ms. A pass that ends at the
    // present instant counts as ended, so buffer 12 starts with all 50 points left.
    sim.nowMs += 90;  // pass of buffer 10 ends, buffer 12 starts
    StreamReply reply = Send(client, EmptyPacket(12, 1));
    EXPECT_EQ(reply.header.playingBufferId, 12);
    EXPECT_EQ(reply.header.pointsRemaining, 50);
    sim.nowMs += 500;  // buffer 12 runs ten times
    EXPECT_EQ(Send(client, EmptyPacket(12, 1)).header.playingBufferId, 12);
    // Two passes of buffer 10, the first pass of buffer 12 and its ten repetitions of 50 ms each.
    // The pass that begins exactly at 700 ms is already included.
    EXPECT_EQ(sim.device.player().framesPlayed(), 2u + 1 + 10);
    EXPECT_EQ(sim.device.player().repetitions(), 1u + 10);
    // Buffer 11 counts as complete although it is never played.
    EXPECT_EQ(sim.device.stream().counters().completeBuffers, 3u);
}

TEST(SimStream, PlayLogHoldsEachNewBufferWhenItStartsNotItsRepetitions) {
    ClockedDevice sim(TestConfig(2));
    Client client(sim.device);
    std::vector<PlayStart> sunk;
    // The sink gets each entry as it is made, so at the end sunk and the log have to agree.
    sim.device.player().SetPlayStartSink([&](const PlayStart& start) { sunk.push_back(start); });
    // 100 points at 1,000 per second: 100 ms a pass. Buffer 12 waits for the pass of 10 to end,
    // the older 11 never plays, and 10 and 12 repeat without entries.
    SendAll(client, Fragments(Circleish(100, 1), 10, 1000, 1436));
    sim.nowMs += 30;
    SendAll(client, Fragments(Circleish(40, 2), 12, 1000, 1436));
    SendAll(client, Fragments(Circleish(60, 3), 11, 1000, 1436));
    // The clock jumps past the end of buffer 10's pass and over many passes of buffer 12, 40 ms
    // each. The next packet makes the player catch up with all of them.
    sim.nowMs += 500;
    Send(client, EmptyPacket(12, 1));
    const std::vector<PlayStart>& log = sim.device.player().playLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].points, 100u);
    EXPECT_EQ(log[1].points, 40u);
    // Compared without the low four bits, which the compression does not keep.
    EXPECT_EQ(log[0].first.x >> 4, Circleish(100, 1)[0].x >> 4);
    EXPECT_EQ(log[1].first.x >> 4, Circleish(40, 2)[0].x >> 4);
    // The clock only ever stood at 0, 30 and 530 ms after the start, so the 100 ms must come from
    // the length of the pass and not from the moment the device was next addressed.
    EXPECT_EQ(log[1].startNs - log[0].startNs, 100'000'000u);  // when the pass of 10 ended
    ASSERT_EQ(sunk.size(), 2u);
    EXPECT_EQ(sunk[1].startNs, log[1].startNs);
}

TEST(SimStream, IdentifiersWrapAndUnansweredFragmentsStillCount) {
    ClockedDevice sim(TestConfig(2));
    Client client(sim.device);
    // An identifier has 11 bits, so 0 follows 2047. In a plain comparison 0 would be the older
    // buffer and would never play.
    SendAll(client, Fragments(Circleish(20, 1), 2047, 1000, 1436));
    // Fragments without a reply request (recording keep-alive style) are taken silently.
    for (const auto& fragment : Fragments(Circleish(20, 2), 0, 1000, 100, 0)) {
        // Calls the client directly, since Send would report the missing reply as a failure.
        EXPECT_FALSE(client.Send(fragment).has_value());
    }
    sim.nowMs += 20;  // one pass of the first buffer
    EXPECT_EQ(Send(client, EmptyPacket(0, 1)).header.playingBufferId, 0);
}

TEST(SimStream, DropsFragmentsWhoseFieldsDescribeNoBuffer) {
    ClockedDevice sim(TestConfig(2));
    Client client(sim.device);
    const auto good = Fragments(Circleish(20, 1), 5, 1000, 1436).front();
    struct Case {
        const char* what;
        uint32_t bufferWord;
    };
    // The word holds the identifier in bits 0 to 10, the fragment index in bits 11 to 15 and the
    // fragment count from bit 16. 33 is the first count whose fragments no longer fit a 32-bit
    // mask.
    const Case cases[] = {
        {"index beyond the count", 5u | (3u << 11) | (2u << 16)},
        {"zero fragments", 5u | (0u << 11) | (0u << 16)},
        {"more than 32 fragments", 5u | (0u << 11) | (33u << 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        // Only this word changes; the rest stays a fragment the device would accept, so the
        // refusal can have no other cause. The flags still ask for a reply, and none may come.
        PutU32(bad.data() + 20, c.bufferWord);
        EXPECT_FALSE(client.Send(bad).has_value());
    }
    EXPECT_EQ(sim.device.stream().counters().rejected, 3u);
    EXPECT_EQ(sim.device.stream().counters().completeBuffers, 0u);
}

}  // namespace
}  // namespace vorix::devsim
