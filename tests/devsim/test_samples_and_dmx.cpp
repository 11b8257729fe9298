// Sample blocks into the simulated device, and its DMX line: output values written with the
// DMX form of command 10, input attached to replies as the reply option asks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devicelink/DmxPackets.h"
#include "devicelink/ReplyHeader.h"
#include "devicelink/SamplePackets.h"
#include "devicelink/StreamPackets.h"
#include "devsim/CommandLine.h"
#include "devsim/DataSetImage.h"
#include "tests/devsim/SimExchange.h"

namespace vorix::devsim {
namespace {

using simtest::Client;
using simtest::TestConfig;

// Each sample comes from its running number n, so a lost or swapped one is noticed. For n = 1000
// the fields are 1000, 4095 - 1000 = 3095, the low byte 232, 1000 >> 3 = 125, and the fixed 0xA5.
std::vector<PackedSample> Samples(size_t count, uint16_t start) {
    std::vector<PackedSample> samples;
    for (size_t i = 0; i < count; ++i) {
        const auto n = static_cast<uint16_t>(start + i);
        samples.push_back(PackSample(n & 0x0FFF, (4095 - n) & 0x0FFF, static_cast<uint8_t>(n),
                                     static_cast<uint8_t>(n >> 3), 0xA5));
    }
    return samples;
}

// A block as the transport worker sends it: unprotected, no counter, no reply request.
size_t Stream(SimDevice& device, uint32_t blockCounter, const std::vector<PackedSample>& samples) {
    std::vector<uint8_t> block(wire::kSampleBlockLength);
    wire::SampleBlockHeader header;
    header.blockCounter = blockCounter;
    // Counts as if every earlier block had been sent full, so lost blocks are included: block 10
    // reports 2000.
    header.samplesBefore = blockCounter * 200;
    // Two spans, as when the ring wraps in the middle of a block.
    wire::BuildSampleBlock(block.data(), header, std::span(samples).first(150),
                           std::span(samples).subspan(150));
    std::vector<uint8_t> out(SimDevice::kMaxAnswer);
    // A length of 0 means that the device gave no answer.
    return device.HandleDatagram(block.data(), block.size(), out.data()).length;
}

bool SameSample(const PackedSample& a, const PackedSample& b) {
    return std::equal(std::begin(a.bytes), std::end(a.bytes), std::begin(b.bytes));
}

TEST(SimSamples, UnscramblesCountsAndKeepsTheNewest) {
    SimDeviceConfig config = TestConfig(2);
    // One and a half blocks, so the kept range has to start inside a block.
    config.keptSamples = 300;
    SimDevice device(config);
    const std::vector<PackedSample> first = Samples(200, 0);
    const std::vector<PackedSample> second = Samples(200, 1000);
    EXPECT_EQ(Stream(device, 7, first), 0u) << "sample blocks are never answered";
    EXPECT_EQ(Stream(device, 10, second), 0u);  // blocks 8 and 9 were lost on the way

    const SampleReceiverCounters& counters = device.samples().counters();
    EXPECT_EQ(counters.blocks, 2u);
    // Counts what arrived, not what is kept: two blocks of 200 make 400, though 300 remain.
    EXPECT_EQ(counters.samples, 400u);
    // Counts missing blocks, not interruptions: from 7 to 10 there is one jump, but 10 - 7 - 1 = 2
    // blocks are missing.
    EXPECT_EQ(counters.gaps, 2u);
    EXPECT_EQ(device.samples().lastSamplesBefore(), 2000u);
    const std::vector<PackedSample> kept = device.samples().LastSamples();
    ASSERT_EQ(kept.size(), 300u);
    // Samples come back oldest first. Of the 400 received the first 100 were dropped, so kept[0]
    // is first[100] and the second block begins at kept[100].
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_TRUE(SameSample(kept[i], first[100 + i])) << "sample " << i;
    }
    for (size_t i = 0; i < 200; ++i) {
        EXPECT_TRUE(SameSample(kept[100 + i], second[i])) << "sample " << 100 + i;
    }

    std::vector<uint8_t> shortBlock(wire::kSampleBlockLength - 6, 0);
    // The command byte must be set for the packet to reach the sample receiver at all. The length
    // is then six bytes short, and the block has to be counted as rejected.
    shortBlock[14] = wire::kSampleBlock;
    std::vector<uint8_t> out(SimDevice::kMaxAnswer);
    device.HandleDatagram(shortBlock.data(), shortBlock.size(), out.data());
    EXPECT_EQ(device.samples().counters().rejected, 1u);
}

TEST(SimSamples, KeepsTheNewestBlocksWithTheirHeadersAndSpacing) {
    // The receiver is used without a device, so the test can choose the arrival times itself.
    SampleReceiver receiver(400);  // two blocks
    // These values and their differences are exact in binary, which lets the maximum be compared
    // without a tolerance.
    const double arrivals[] = {100.0, 101.25, 102.5, 110.0};
    for (uint32_t b = 0; b < 4; ++b) {
        const std::vector<PackedSample> samples = Samples(200, static_cast<uint16_t>(b * 200));
        std::vector<uint8_t> block(wire::kSampleBlockLength);
        wire::SampleBlockHeader header;
        header.blockCounter = 40 + b;
        header.timeMs = 5000 + b;
        header.samplesBefore = 123 + b * 200;
        // All samples go into the first span and the second is empty, as when the ring does not
        // wrap.
        wire::BuildSampleBlock(block.data(), header, samples, {});
        ASSERT_TRUE(receiver.Receive(block.data(), block.size(), arrivals[b]));
    }
    const std::vector<ReceivedBlock> kept = receiver.LastBlocks();
    ASSERT_EQ(kept.size(), 2u);
    for (uint32_t k = 0; k < 2; ++k) {
        // Of blocks 0 to 3 the last two remain, oldest first: kept[0] is block 2 with counter 42
        // and 523 samples before it, kept[1] is block 3 with 43 and 723.
        const uint32_t b = k + 2;
        EXPECT_EQ(kept[k].blockCounter, 40 + b);
        EXPECT_EQ(kept[k].timeMs, 5000 + b);
        EXPECT_EQ(kept[k].samplesBefore, 123 + b * 200);
        EXPECT_EQ(kept[k].arrivalMs, arrivals[b]);
        ASSERT_EQ(kept[k].sampleCount, 200);
        const std::vector<PackedSample> sent = Samples(200, static_cast<uint16_t>(b * 200));
        for (size_t i = 0; i < 200; ++i) {
            EXPECT_TRUE(SameSample(kept[k].samples[i], sent[i])) << "block " << b << " " << i;
        }
    }
    // Spacings 1.25, 1.25 and 7.5 ms.
    EXPECT_EQ(receiver.spacing().count(), 3u);
    EXPECT_DOUBLE_EQ(receiver.spacing().maximumMs(), 7.5);
    // The median may be off by up to 0.011 ms, while the high percentile must equal the largest
    // spacing.
    EXPECT_NEAR(receiver.spacing().PercentileMs(0.5), 1.25, 0.011);
    EXPECT_DOUBLE_EQ(receiver.spacing().PercentileMs(0.999), 7.5);
}

constexpr uint32_t kDmxOutputArea = 0x20000000 + 64 + 65536;

TEST(SimDmx, StoresTheOutputValuesWrittenToTheOutputArea) {
    SimDevice device(TestConfig(2));
    Client client(device);
    std::vector<uint8_t> values(wire::kDmxOutputValues);
    for (size_t i = 0; i < values.size(); ++i) {
        // The values fall from 255 and wrap after 256 entries, so a shifted or reversed copy does
        // not match.
        values[i] = static_cast<uint8_t>(255 - i);
    }
    std::vector<uint8_t> packet(wire::kDmxOutputPacketLength);
    wire::BuildDmxOutputPacket(packet.data(), 2, kDmxOutputArea, values.data());
    const auto reply = client.Send(packet);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 32u) << "no input connected: option 2 gets a bare header";
    EXPECT_TRUE(std::equal(values.begin(), values.end(), device.dmx().output().begin()));
    EXPECT_EQ(device.dmx().outputWrites(), 1u);
    // The same write must also be visible as ordinary RAM, so the area is read back past the DMX
    // object.
    std::vector<uint8_t> ram(values.size());
    ASSERT_TRUE(
        device.memory().Read(kDmxOutputArea, static_cast<uint32_t>(ram.size()), ram.data()));
    EXPECT_EQ(ram, values);
}

TEST(SimDmx, AttachesTheInputWhenTheReplyOptionAsks) {
    std::vector<uint8_t> input(512);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<uint8_t>(i * 3);
    }
    const std::vector<uint8_t> idle(512, 0);  // what an unconnected input line reads
    const std::vector<uint8_t> output(wire::kDmxOutputValues, 0x11);
    enum class Packet { KeepAlive, DmxOutput, EmptyStream };
    struct Case {
        const char* what;
        uint32_t appDate;  // decides the reply header: 24 or 32 bytes
        Packet packet;
        uint8_t option;
        bool inputConnected;
        bool attached;
    };
    // Option 1 attaches a section even without an input, filled with zeros; option 2 attaches one
    // just when an input is connected; option 0 leaves it out. The rows repeat this for three
    // packet types and both header lengths, because the section's place in the reply depends on
    // the header.
    const Case cases[] = {
        {"keep-alive, option 0", 2018100100, Packet::KeepAlive, 0, true, false},
        {"keep-alive, option 1 without input", 2018100100, Packet::KeepAlive, 1, false, true},
        {"keep-alive, option 2 without input", 2018100100, Packet::KeepAlive, 2, false, false},
        {"keep-alive, option 2 with input", 2018100100, Packet::KeepAlive, 2, true, true},
        {"DMX output, option 1", 2018100100, Packet::DmxOutput, 1, true, true},
        {"empty stream packet, option 2", 2018100100, Packet::EmptyStream, 2, true, true},
        {"24-byte header, option 2", 2012050100, Packet::KeepAlive, 2, true, true},
        {"24-byte header, stream, option 1", 2012050100, Packet::EmptyStream, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDeviceConfig config = TestConfig(2);
        config.applicationDate = c.appDate;
        SimDevice device(config);
        if (c.inputConnected) {
            device.dmx().SetInput(input);
        }
        Client client(device);
        std::vector<uint8_t> packet;
        // Stays 0 for keep-alive and DMX output; a stream packet is acknowledged with a payload
        // even when it is empty.
        size_t fixedPayload = 0;  // what the reply carries before the section
        switch (c.packet) {
            case Packet::KeepAlive:
                packet.resize(wire::kKeepAliveLength);
                wire::BuildKeepAlive(packet.data(), c.option);
                break;
            case Packet::DmxOutput:
                packet.resize(wire::kDmxOutputPacketLength);
                wire::BuildDmxOutputPacket(packet.data(), c.option, kDmxOutputArea, output.data());
                break;
            case Packet::EmptyStream:
                packet.resize(wire::kStreamHeaderLength);
                wire::BuildEmptyStreamPacket(packet.data(), wire::ReplyOptionFlags(c.option), 1, 1);
                fixedPayload = wire::kStreamAckPayloadLength;
                break;
        }
        const auto reply = client.Send(packet);
        ASSERT_TRUE(reply.has_value());
        // Taken from the device, since the configured application date decides it; parsing with
        // the other length would misread the reply.
        const uint16_t headerLength = device.replyHeaderLength();
        ReplyHeader header;
        ASSERT_TRUE(ParseReplyHeader(reply->data(), reply->size(), headerLength, header));
        EXPECT_EQ(header.dmxInputAttached(headerLength), c.attached);
        // Read as the computer reads it.
        EXPECT_EQ(wire::DmxInputExpected(c.option, header, headerLength), c.attached);
        wire::DmxInputSection section;
        if (!c.attached) {
            // Without a section the reply must end right after its fixed payload.
            EXPECT_EQ(reply->size(), headerLength + fixedPayload);
            continue;
        }
        ASSERT_TRUE(
            wire::ParseDmxInputSection(reply->data(), reply->size(), headerLength, section));
        const std::vector<uint8_t>& expected = c.inputConnected ? input : idle;
        EXPECT_EQ(std::vector<uint8_t>(section.data, section.data + section.length), expected);
        // The expected value does not depend on the packet type: fixedPayload plays no part in it,
        // so stream and keep-alive replies are held to the same offset.
        EXPECT_EQ(section.replyLength, headerLength + wire::kDmxInputLengthOffset);
    }
}

// A changing DMX input line, and the Art-Net universe in the stored settings, as the Art-Net
// recorder's tests need them: set by key, each attached input counts in bytes 1-4.
TEST(DevsimDmx, CountedInputAndArtNetUniverseByKey) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(
        {"--device", "address=127.0.0.7,dmx-input=8,dmx-input-counter=1,artnet-universe=0x0105"},
        commandLine, error))
        << error;
    ASSERT_EQ(commandLine.devices.size(), 1u);
    SimDeviceConfig config = commandLine.devices[0];
    const DataSetBytes stored = FactoryDataSet(config, 1);
    // The universe is stored low byte first: 0x0105 becomes 05 at offset 38 and 01 at offset 39.
    EXPECT_EQ(stored[38], 0x05);
    EXPECT_EQ(stored[39], 0x01);

    SimDevice device(config);
    Client client(device);
    std::vector<uint8_t> packet(wire::kKeepAliveLength);
    // Option 2 is enough here, because the dmx-input key has already connected an input of eight
    // bytes.
    wire::BuildKeepAlive(packet.data(), 2);
    // The counter starts at 0 and moves on by one with each reply that carries the input, so
    // another request between these would shift the expected values.
    for (uint8_t count = 0; count < 3; ++count) {
        SCOPED_TRACE(count);
        const auto reply = client.Send(packet);
        ASSERT_TRUE(reply.has_value());
        wire::DmxInputSection section;
        ASSERT_TRUE(wire::ParseDmxInputSection(reply->data(), reply->size(),
                                               device.replyHeaderLength(), section));
        // Outside bytes 1-4 each byte equals its index. The counter lies low byte first, so for
        // these small counts just byte 1 changes: the third reply reads 0, 2, 0, 0, 0, 5, 6, 7.
        EXPECT_EQ(std::vector<uint8_t>(section.data, section.data + section.length),
                  (std::vector<uint8_t>{0, count, 0, 0, 0, 5, 6, 7}));
    }
}

}  // namespace
}  // namespace vorix::devsim
