// What a capturing simulated device sends: rate, packet layout, masking, the index from its
// start value across the 2^32 wrap, the dark lead-in, and each capture fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "devicelink/CapturePackets.h"
#include "devsim/CaptureStream.h"

namespace vorix::devsim {
namespace {

constexpr uint64_t kStartNs = 5'000'000'000;
constexpr uint64_t kSecondNs = 1'000'000'000;

struct Sent {
    wire::CapturePacketHeader header;
    size_t length;
    std::vector<uint8_t> plain;  // unmasked samples
};

std::vector<Sent> Pumped(CaptureStream& stream, const FaultSwitches& faults, uint64_t forNs) {
    std::vector<Sent> sent;
    const CaptureStream::Send send = [&](const uint8_t* datagram, size_t length) {
        Sent packet;
        EXPECT_TRUE(wire::ReadCaptureHeader(datagram, length, packet.header));
        packet.length = length;
        const size_t size = stream.signal().elementSize;
        for (size_t b = 0; b + wire::kCaptureHeaderLength < length; ++b) {
            packet.plain.push_back(datagram[wire::kCaptureHeaderLength + b] ^
                                   wire::CaptureMask(b % size));
        }
        sent.push_back(std::move(packet));
    };
    // The host pumps at every due time; here every 100 microseconds.
    for (uint64_t t = kStartNs; t <= kStartNs + forNs; t += 100'000) {
        stream.Pump(t, faults, send);
    }
    return sent;
}

TEST(CaptureStream, SendsTheSignalInOrderAtTheRate) {
    struct Case {
        uint8_t elementSize;
        uint16_t perPacket;
        size_t length;
    };
    for (const Case c : {Case{6, 200, 1244}, Case{9, 172, 1592}}) {
        SCOPED_TRACE(int{c.elementSize});
        CaptureSettings settings;
        settings.elementSize = c.elementSize;
        settings.startIndex = 0xFFFFFFFFu - 5000;  // wraps within the second
        settings.darkLeadIn = 1000;
        CaptureStream stream(settings, 1);
        FaultSwitches faults;
        stream.Start(0x0100007F, kStartNs, 777);
        const std::vector<Sent> sent = Pumped(stream, faults, kSecondNs);
        ASSERT_EQ(sent.size(), 100000u / c.perPacket);
        uint32_t index = settings.startIndex;
        for (size_t p = 0; p < sent.size(); ++p) {
            const Sent& packet = sent[p];
            ASSERT_EQ(packet.length, c.length);
            EXPECT_EQ(packet.header.sequence, p + 1);
            EXPECT_EQ(packet.header.firstIndex, index);
            EXPECT_EQ(packet.header.count, c.perPacket);
            EXPECT_EQ(wire::CaptureElementSize(packet.header.flags), c.elementSize);
            EXPECT_EQ(packet.header.flags & wire::kCaptureRepeatFlag, 0u);
            // Time stamps: the device clock at the moment the packet was complete.
            EXPECT_EQ(packet.header.timeMs, 777 + (p + 1) * c.perPacket / 100);
            std::vector<uint8_t> expected(packet.plain.size());
            for (uint32_t s = 0; s < c.perPacket; ++s) {
                stream.signal().Sample(index + s, expected.data() + s * c.elementSize);
            }
            ASSERT_EQ(packet.plain, expected) << "packet " << p;
            index += c.perPacket;
        }
        // The lead-in is dark, what follows is lit somewhere.
        for (size_t b = 3; b < c.elementSize; ++b) {
            EXPECT_EQ(sent[0].plain[b], 0);
        }
        EXPECT_TRUE(stream.lostForGood().empty());
    }
}

TEST(CaptureStream, FaultsLoseRepeatAndReorderPackets) {
    struct Case {
        const char* what;
        double loss = 0;
        int repeatMs = -1;
        uint32_t reorder = 0;
        double badFormat = 0;
        double shortened = 0;
        bool allLost = false;     // every sample in the lost log
        bool someLost = false;    // some samples lost for good
        bool repeats = false;     // repeat packets seen
        bool outOfOrder = false;  // first indices out of order
    };
    const Case cases[] = {
        {"loss without repeats", 1.0, -1, 0, 0, 0, true, true},
        {"loss with repeats", 0.2, 5, 0, 0, 0, false, true, true, true},
        // Packets still held back when the capture stops never leave.
        {"reordering", 0, -1, 3, 0, 0, false, true, false, true},
        {"unknown format bits", 0, -1, 0, 1.0, 0, true, true},
        {"short datagrams", 0, -1, 0, 0, 1.0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureStream stream(CaptureSettings{}, 7);
        FaultSwitches faults;
        faults.SetSampleLoss(c.loss);
        faults.SetSampleRepeatMs(c.repeatMs);
        faults.SetSampleReorder(c.reorder);
        faults.SetSampleBadFormat(c.badFormat);
        faults.SetSampleShort(c.shortened);
        stream.Start(0x0100007F, kStartNs, 1);
        const std::vector<Sent> sent = Pumped(stream, faults, kSecondNs / 5);
        stream.Stop(kStartNs + kSecondNs);

        // Every sample produced is either in a usable packet or in the lost log, never both.
        std::set<uint32_t> usable;
        bool repeats = false;
        bool outOfOrder = false;
        uint32_t previous = 0;
        for (const Sent& packet : sent) {
            repeats |= (packet.header.flags & wire::kCaptureRepeatFlag) != 0;
            outOfOrder |= packet.header.firstIndex < previous;
            previous = packet.header.firstIndex;
            if (wire::CaptureElementSize(packet.header.flags) == 6 &&
                packet.length == wire::kCaptureHeaderLength + packet.header.count * 6u) {
                EXPECT_TRUE(usable.insert(packet.header.firstIndex).second);
            }
        }
        uint64_t lostSamples = 0;
        for (const LostSamples& run : stream.lostForGood()) {
            lostSamples += run.count;
            for (uint32_t first = run.firstIndex; first < run.firstIndex + run.count;
                 first += 200) {
                EXPECT_EQ(usable.count(first), 0u) << first;
            }
        }
        EXPECT_EQ(usable.size() * 200 + lostSamples, stream.samplesProduced());
        EXPECT_EQ(lostSamples == stream.samplesProduced(), c.allLost);
        EXPECT_EQ(lostSamples > 0, c.someLost);
        EXPECT_EQ(repeats, c.repeats);
        EXPECT_EQ(outOfOrder, c.outOfOrder);
    }
}

}  // namespace
}  // namespace vorix::devsim
