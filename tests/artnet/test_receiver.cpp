/*
 * Drives the receiver's core by hand: a test feeds datagrams with a source address into a fake
 * socket, calls Pass and looks at the replies, the sender table or the recorded file. Time comes
 * from a ManualClock, so arrival times in a recording can be compared exactly. A recording needs
 * its order: scan, select universes, create the file and write its header, begin recording, pass,
 * and close the writer before reading the file. The last two tests cover the choice of bind
 * address and failing writes.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "artnet/ArtNetPackets.h"
#include "artnet/ArtNetReceiver.h"
#include "artnet/ReceiverCore.h"
#include "artnet/SenderTable.h"
#include "artnet/VapFile.h"
#include "support/FakeDatagramSocket.h"
#include "support/ManualClock.h"

namespace vorix::artnet {
namespace {

using testing::Bytes;

uint32_t Ip(const char* text) {
    return inet_addr(text);
}

Bytes Poll() {
    return {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0x02, 0};
}

// A negative claim, the default, means the true data size. Any other number goes into the length
// field as it is, so Dmx(3, {0x55, 0x66}, 3) claims three bytes and carries two, and 0 can be
// claimed as well.
Bytes Dmx(uint16_t portAddress, const Bytes& data, int claimed = -1) {
    const uint16_t length = static_cast<uint16_t>(claimed < 0 ? data.size() : claimed);
    Bytes d = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 0, 0};
    d.push_back(static_cast<uint8_t>(portAddress));
    d.push_back(static_cast<uint8_t>(portAddress >> 8));
    d.push_back(static_cast<uint8_t>(length >> 8));
    d.push_back(static_cast<uint8_t>(length));
    d.insert(d.end(), data.begin(), data.end());
    return d;
}

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Stands in for the device's DMX input. Waiting input is handed out once and then gone, so a later
// pass without new input gets 0 bytes. Calls are counted even when there is nothing to give.
class FakeDmxSource final : public DmxSource {
  public:
    size_t TakeInput(uint8_t* out, size_t capacity) override {
        const size_t n = std::min(capacity, input.size());
        std::memcpy(out, input.data(), n);
        input.clear();
        ++takes;
        return n;
    }
    uint16_t universe() const override { return 0x0107; }
    Bytes input;
    int takes = 0;
};

// The core is built from the sender table and the clock, so both must stay declared above it:
// members are initialized in the order of declaration.
struct Receiver {
    SenderTable senders;
    testing::ManualClock clock;
    ReceiverCore core{senders, clock};
    testing::FakeDatagramSocket socket;
};

TEST(ArtNetReceiver, AnswersPollsToTheirSourceOnlyWhileSwitchedOn) {
    Receiver r;
    r.core.BeginScan();
    r.socket.Feed(Poll(), Ip("198.18.0.7"), 6454);
    r.socket.Feed(Poll(), Ip("198.18.0.8"), 50123);
    EXPECT_EQ(r.core.Pass(r.socket), 2);
    Bytes reply(kPollReplyLength);
    // The expected reply comes from the builder itself; its single bytes are checked with the
    // packet tests.
    BuildArtPollReply(reply.data());
    ASSERT_EQ(r.socket.sent().size(), 2u);
    EXPECT_EQ(r.socket.sent()[0].address, Ip("198.18.0.7"));
    EXPECT_EQ(r.socket.sent()[0].port, 6454);
    EXPECT_EQ(r.socket.sent()[1].address, Ip("198.18.0.8"));
    EXPECT_EQ(r.socket.sent()[1].port, 50123);
    EXPECT_TRUE(r.socket.SentExactly({reply, reply}));

    // Switched off: polls go unanswered; our own reply and foreign datagrams never are.
    r.core.SetPollReply(false);
    r.socket.Feed(Poll(), Ip("198.18.0.7"), 6454);
    r.socket.Feed(reply, Ip("198.18.0.7"), 6454);
    r.socket.Feed(Bytes{1, 2, 3}, Ip("198.18.0.7"), 6454);
    EXPECT_EQ(r.core.Pass(r.socket), 3);
    EXPECT_TRUE(r.socket.SentNothing());
}

TEST(ArtNetReceiver, ScanKeepsSixteenSendersOfSixteenUniversesEach) {
    Receiver r;
    r.core.BeginScan();
    // Seventeen universes from the first sender: one is too many.
    for (uint16_t u = 0; u < 17; ++u) {
        r.socket.Feed(Dmx(u, {1, 2}), Ip("198.18.0.1"), 6454);
    }
    // Repeats are not added again, whatever else arrives with them.
    r.socket.Feed(Dmx(3, {1, 2}), Ip("198.18.0.1"), 6454);
    // Sixteen more senders: the last is not added.
    for (int s = 2; s <= 17; ++s) {
        const std::string address = "198.18.0." + std::to_string(s);
        r.socket.Feed(Dmx(static_cast<uint16_t>(100 + s), {1, 2}), Ip(address.c_str()), 6454);
    }
    // With sixteen senders known, not even a known sender's new universe is added.
    r.socket.Feed(Dmx(500, {1, 2}), Ip("198.18.0.2"), 6454);
    // All 35 datagrams are waiting by now and are handled in the order they were fed, which
    // decides who finds a free place.
    r.core.Pass(r.socket);
    EXPECT_TRUE(r.socket.SentNothing());

    const auto found = r.senders.Snapshot();
    ASSERT_EQ(found.size(), 16u);
    EXPECT_EQ(found[0].address, Ip("198.18.0.1"));
    ASSERT_EQ(found[0].universes.size(), 16u);
    // Universes 0 to 15 filled the list, so 16 was the one left out.
    EXPECT_EQ(found[0].universes[15], 15);
    EXPECT_EQ(found[15].address, Ip("198.18.0.16"));
    // Sender .2 still has just 100 + 2; its universe 500 came when the table was full.
    EXPECT_EQ(found[1].universes, std::vector<uint16_t>{102});

    // A new scan starts from an empty table.
    r.core.BeginScan();
    EXPECT_EQ(r.senders.senderCount(), 0);
}

// Holds a scratch file, a receiver and a writer for the recording tests. ScanAndSelect has to run
// before StartRecording when DMX from the network is to be kept, because the selection lives in
// the sender table that the scan fills.
class Recording : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        path = folder.path() / "take.vap";
    }
    // Scans sender 198.18.0.1 with universes 1, 2, 3 and records 1 and 3 of them.
    void ScanAndSelect() {
        r.core.BeginScan();
        for (uint16_t u : {1, 2, 3}) {
            r.socket.Feed(Dmx(u, {0}), Ip("198.18.0.1"), 6454);
        }
        r.socket.Feed(Dmx(9, {0}), Ip("198.18.0.2"), 6454);
        r.core.Pass(r.socket);
        // The flags follow the order in which the universes were found, 1, 2, 3, so the middle one
        // is left out.
        r.senders.Select(0, {true, false, true});
    }
    void StartRecording(uint32_t sender, DmxSource* dmx = nullptr) {
        ASSERT_TRUE(writer.Create(path.string()));
        ASSERT_TRUE(writer.WriteHeader(sender));
        r.core.BeginRecording(&writer, sender, Ip("198.18.1.9"), dmx);
    }

    testing::ScratchFolder folder{"artnet"};
    std::filesystem::path path;
    Receiver r;
    VapWriter writer;
};

TEST_F(Recording, KeepsWholeSelectedDmxOfTheChosenSenderByteForByte) {
    ScanAndSelect();
    StartRecording(Ip("198.18.0.1"));
    // The manual clock stands still until it is advanced, so this is also the arrival time of what
    // the first pass takes.
    const uint32_t t0 = static_cast<uint32_t>(r.clock.NowMs());
    r.socket.Feed(Dmx(1, {0x11, 0x22, 0x33}), Ip("198.18.0.1"), 6454);  // kept
    r.socket.Feed(Dmx(2, {0x44}), Ip("198.18.0.1"), 6454);              // not checked
    r.socket.Feed(Dmx(3, {0x55, 0x66}, 3), Ip("198.18.0.1"), 6454);     // cut short
    r.socket.Feed(Dmx(3, {}, 0), Ip("198.18.0.1"), 6454);               // empty
    r.socket.Feed(Dmx(3, Bytes(1441, 1)), Ip("198.18.0.1"), 6454);      // too long
    r.socket.Feed(Dmx(9, {0x77}), Ip("198.18.0.2"), 6454);              // other sender
    r.socket.Feed(Dmx(1, {0x88}), Ip("198.18.0.3"), 6454);              // unknown sender
    r.core.Pass(r.socket);
    r.clock.AdvanceMs(300);
    r.socket.Feed(Dmx(3, {0x99}), Ip("198.18.0.1"), 6454);  // kept, 300 ms later
    r.core.Pass(r.socket);
    // Two of the eight datagrams are kept. The byte count covers channel data alone, 3 + 1,
    // without the file's headers.
    EXPECT_EQ(r.core.packets(), 2u);
    EXPECT_EQ(r.core.bytes(), 4u);
    writer.Close();

    const uint32_t t1 = t0 + 300;
    // The file is 32 bytes of header, then 16 + 3 and 16 + 1 bytes of records. The file's own
    // numbers are stored low byte first, while the addresses keep the order they have on the
    // network.
    const Bytes expected = {
        'V',
        'o',
        'r',
        'i',
        'x',
        '_',
        'A',
        'r',
        't',
        'N',  // 0: title, zero-padded to 20
        'e',
        't',
        '_',
        'P',
        'l',
        'a',
        'y',
        'e',
        'r',
        0,  //
        1,
        0,
        0,
        0,  // 20: format 1
        0,
        0,
        0,
        0,  // 24: 0
        198,
        18,
        0,
        1,  // 28: sender, as it travels
        // record 1
        static_cast<uint8_t>(t0),
        static_cast<uint8_t>(t0 >> 8),  // 0: arrival time
        static_cast<uint8_t>(t0 >> 16),
        static_cast<uint8_t>(t0 >> 24),
        198,
        18,
        1,
        9,  // 4: destination
        0x01,
        0x00,  // 8: port-address
        0x03,
        0x00,  // 10: length
        0,
        0,
        0,
        0,  // 12: 0
        0x11,
        0x22,
        0x33,  // 16: data
        // record 2
        static_cast<uint8_t>(t1),
        static_cast<uint8_t>(t1 >> 8),
        static_cast<uint8_t>(t1 >> 16),
        static_cast<uint8_t>(t1 >> 24),
        198,
        18,
        1,
        9,
        0x03,
        0x00,
        0x01,
        0x00,
        0,
        0,
        0,
        0,
        0x99,
    };
    EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(Recording, OnePassTakesEveryWaitingDatagram) {
    ScanAndSelect();
    StartRecording(Ip("198.18.0.1"));
    // A second's worth of 32 universes at 44 Hz, all waiting at once.
    for (int i = 0; i < 1408; ++i) {
        r.socket.Feed(Dmx(1, Bytes(512, static_cast<uint8_t>(i))), Ip("198.18.0.1"), 6454);
    }
    EXPECT_EQ(r.core.Pass(r.socket), 1408);
    EXPECT_EQ(r.socket.waitingToBeReceived(), 0u);
    EXPECT_EQ(r.core.packets(), 1408u);
    // Were the pass to stop early, datagrams would be left in the socket and this sum of 720,896
    // bytes would fall short.
    EXPECT_EQ(r.core.bytes(), 1408u * 512u);
}

// Records from the device's DMX input without any scan: sender 0 matches nobody on the network.
// The record carries the source's own universe, and the start code in front of the channels is
// left out.
TEST_F(Recording, DmxInputAloneUnderTheDeviceUniverse) {
    FakeDmxSource dmx;
    StartRecording(0, &dmx);
    dmx.input = {0x00, 0xA1, 0xA2};                         // start code, two channels
    r.socket.Feed(Dmx(1, {0x11}), Ip("198.18.0.1"), 6454);  // no sender chosen: not kept
    r.core.Pass(r.socket);
    r.core.Pass(r.socket);  // no new input: nothing written
    dmx.input = {0x00};     // a start code alone carries nothing
    r.core.Pass(r.socket);
    // The source is asked once in each of the three passes, but only the first brought channels,
    // so one record is written.
    EXPECT_EQ(dmx.takes, 3);
    EXPECT_EQ(r.core.packets(), 1u);
    writer.Close();

    const Bytes file = ReadAll(path);
    // File header, record header and two channels; the start code is not stored.
    ASSERT_EQ(file.size(), 32u + 16u + 2u);
    EXPECT_EQ(Bytes(file.begin() + 28, file.begin() + 32), (Bytes{0, 0, 0, 0}));
    // Skips the record's first four bytes, its arrival time. Universe 0x0107 appears as 0x07, 0x01
    // and the length of two as 0x02, 0x00.
    EXPECT_EQ(Bytes(file.begin() + 32 + 4, file.end()),
              (Bytes{198, 18, 1, 9, 0x07, 0x01, 0x02, 0x00, 0, 0, 0, 0, 0xA1, 0xA2}));
}

TEST(ArtNetReceiver, BindAddressFromEnvironmentOverSettings) {
    struct Case {
        const char* environment;  // nullptr: unset
        const char* setting;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "", "0.0.0.0"},         {nullptr, "198.18.0.4", "198.18.0.4"},
        {nullptr, "198.18.0", "0.0.0.0"}, {"198.18.0.9", "198.18.0.4", "198.18.0.9"},
        {"any", "198.18.0.4", "0.0.0.0"},
    };
    const char* before = std::getenv("VORIXNET_ARTNET_INTERFACE");
    // Copied, because the pointer from getenv may no longer be good once setenv or unsetenv has
    // run. The value is put back at the end for tests that run later in the same process.
    const std::string saved = before != nullptr ? before : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        if (c.environment != nullptr) {
            setenv("VORIXNET_ARTNET_INTERFACE", c.environment, 1);
        } else {
            unsetenv("VORIXNET_ARTNET_INTERFACE");
        }
        EXPECT_EQ(ArtNetBindAddress(c.setting), Ip(c.expected));
    }
    if (before != nullptr) {
        setenv("VORIXNET_ARTNET_INTERFACE", saved.c_str(), 1);
    } else {
        unsetenv("VORIXNET_ARTNET_INTERFACE");
    }
}

TEST(VapWriter, CountsWriteErrorsAndGoesOn) {
    VapWriter writer;
    // On Linux /dev/full can be opened, but writing to it fails as on a full disk, so creating
    // succeeds and the writes do not.
    ASSERT_TRUE(writer.Create("/dev/full"));
    EXPECT_FALSE(writer.WriteHeader(0));
    const uint8_t data[2] = {1, 2};
    EXPECT_FALSE(writer.WriteRecord(VapRecordHeader{1, 0, 0, 2}, data));
    // The header and the record each count once: after a failed write the writer still tries the
    // next one.
    EXPECT_EQ(writer.writeErrors(), 2u);
    // A missing folder is not created, so creating the file fails at once.
    EXPECT_FALSE(writer.Create("/nonexistent-folder/take.vap"));
}

}  // namespace
}  // namespace vorix::artnet
