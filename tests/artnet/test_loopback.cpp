// The receiver thread and the player over loopback, on ports the system picks.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "artnet/ArtNetPlayer.h"
#include "artnet/ArtNetReceiver.h"
#include "artnet/VapFile.h"
#include "platform/UdpSocket.h"

namespace vorix::artnet {
namespace {

using Bytes = std::vector<uint8_t>;
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Builds a 20-byte ArtDmx datagram: 18 bytes of header and two channels that both hold the value.
// The port-address goes low byte first, the length high byte first, so 0, 2 means two channels.
// Two is even, so playback adds no padding byte and the datagram comes out at 20 bytes again.
Bytes Dmx(uint16_t portAddress, uint8_t value) {
    Bytes d = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 0, 0};
    d.push_back(static_cast<uint8_t>(portAddress));
    d.push_back(static_cast<uint8_t>(portAddress >> 8));
    d.push_back(0);
    d.push_back(2);
    d.push_back(value);
    d.push_back(value);
    return d;
}

// Looks at the condition every two milliseconds and gives up after ten seconds. The condition runs
// on the test's thread while the receiver or player thread works, so it should read only what is
// meant to be shared between threads.
template <typename Done>
bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(ArtNetLoopback, ScanThenRecordThenPlayBack) {
    testing::ScratchFolder folder{"artnet"};
    ASSERT_TRUE(folder.ok());
    const std::string take = (folder.path() / "take.vap").string();

    ArtNetReceiver receiver;
    // Port 0 lets the system choose; localPort then tells the real number, which the second
    // receiver and the recording below use.
    ASSERT_EQ(receiver.StartScan(kLoopback, 0), StartResult::Started);
    const uint16_t port = receiver.localPort();
    ASSERT_NE(port, 0);

    // A second receiver on the same port is refused: no address reuse.
    ArtNetReceiver second;
    EXPECT_EQ(second.StartScan(kLoopback, port), StartResult::BindFailed);

    UdpSocket sender;
    ASSERT_TRUE(sender.Open());
    ASSERT_TRUE(sender.Bind(kLoopback, 0));
    const Bytes poll = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0, 0};
    ASSERT_EQ(sender.SendTo(poll.data(), poll.size(), kLoopback, port), 14);
    for (uint16_t u : {5, 6}) {
        const Bytes d = Dmx(u, 0);
        sender.SendTo(d.data(), d.size(), kLoopback, port);
    }
    // Both universes must be in the table before Select, whose flags go by their position: {false,
    // true} leaves out 5 and takes 6.
    ASSERT_TRUE(WaitFor([&] {
        const auto found = receiver.senders().Snapshot();
        return found.size() == 1 && found[0].universes.size() == 2;
    }));
    // The reply goes to the port the poll came from and waits in this socket while the DMX is
    // handled.
    ASSERT_TRUE(sender.WaitReadable(5000));
    uint8_t reply[600];
    EXPECT_EQ(sender.Receive(reply, sizeof reply), 239);

    // Record starts after the scan ended, on the same port, with universe 6 only.
    receiver.senders().Select(0, {false, true});
    RecordingSetup setup;
    setup.path = take;
    setup.sender = kLoopback;
    ASSERT_EQ(receiver.StartRecording(kLoopback, std::move(setup), port), StartResult::Started);
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i) {
        // The value is the frame number cut to eight bits, so frame 256 carries 0 again; the
        // playback check cuts it the same way.
        const Bytes kept = Dmx(6, static_cast<uint8_t>(i));
        const Bytes dropped = Dmx(5, static_cast<uint8_t>(i));
        sender.SendTo(kept.data(), kept.size(), kLoopback, port);
        sender.SendTo(dropped.data(), dropped.size(), kLoopback, port);
        // In steps, so that a slowed-down receiver never sees its socket buffer overflow.
        if ((i + 1) % 50 == 0) {
            ASSERT_TRUE(
                WaitFor([&] { return receiver.packets() == static_cast<uint32_t>(i + 1); }));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return receiver.packets() == kFrames; }));
    // Stopped before the file is read, so that no record is still being written.
    receiver.Stop();
    EXPECT_EQ(receiver.writeErrors(), 0u);

    const VapSummary summary = SummarizeVap(take);
    EXPECT_TRUE(summary.headerValid);
    EXPECT_FALSE(summary.cut);
    EXPECT_EQ(summary.records, static_cast<uint32_t>(kFrames));
    // The setup names no destination, so playback must send each record to the loopback address
    // given to Start.
    EXPECT_EQ(summary.withoutDestination, static_cast<uint32_t>(kFrames));

    // Played back to a listener standing in for the destination, in order and once.
    UdpSocket listener;
    ASSERT_TRUE(listener.Open());
    // Nothing is read until the player has finished, so the socket has to hold the 300 frames and
    // the dark one together.
    listener.SetReceiveBuffer(1 << 20);
    ASSERT_TRUE(listener.Bind(kLoopback, 0));
    ArtNetPlayer player;
    ASSERT_TRUE(player.Start(take, kLoopback, kLoopback, listener.LocalPort()));
    ASSERT_TRUE(WaitFor([&] { return player.state() == PlayState::Finished; }));
    EXPECT_EQ(player.sent(), static_cast<uint32_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(listener.WaitReadable(1000)) << i;
        uint8_t got[600];
        ASSERT_EQ(listener.Receive(got, sizeof got), 20) << i;
        EXPECT_EQ(got[14], 6);
        EXPECT_EQ(got[18], static_cast<uint8_t>(i));
    }
    // Then the universe goes dark: 512 zero channels.
    ASSERT_TRUE(listener.WaitReadable(1000));
    uint8_t dark[600];
    ASSERT_EQ(listener.Receive(dark, sizeof dark), 18 + 512);
    EXPECT_EQ(dark[14], 6);
    EXPECT_EQ(std::count(dark + 18, dark + 18 + 512, 0), 512);
    // Nothing is left waiting: one universe was played, so one dark frame follows.
    EXPECT_FALSE(listener.WaitReadable(0));
}

}  // namespace
}  // namespace vorix::artnet
