// Fault switches of the simulator host on loopback: lost datagrams both ways, late answers,
// silence and replies of the wrong length, flipped while the host runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/StreamPackets.h"
#include "devsim/CommandLine.h"
#include "devsim/SimHost.h"

namespace vorix::devsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDeviceAddress = "127.0.0.61";
constexpr uint16_t kPort = 41877;  // away from the device port other tests use
// How long a test listens for an answer that must not come.
constexpr int kQuietMs = 300;
// Upper bound for an answer that must come; only a failing test waits this long.
constexpr int kDeadlineMs = 3000;

class Peer {
  public:
    // The local port stays 0 from the zeroed address, so the system picks one and tests don't
    // compete for it. Results of socket and bind are not checked here; a bad descriptor shows up
    // when sending.
    Peer() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
        bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    ~Peer() { close(fd_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Asks for an answer with each packet, so a missing answer can be put down to the fault
    // switches. A normal answer is 32 bytes long.
    void SendKeepAlive() {
        std::vector<uint8_t> packet(wire::kKeepAliveLength);
        wire::BuildKeepAlive(packet.data(), 0);  // unprotected, reply requested
        sockaddr_in device{};
        device.sin_family = AF_INET;
        device.sin_port = htons(kPort);
        inet_pton(AF_INET, kDeviceAddress, &device.sin_addr);
        ASSERT_EQ(sendto(fd_, packet.data(), packet.size(), 0,
                         reinterpret_cast<const sockaddr*>(&device), sizeof device),
                  static_cast<ssize_t>(packet.size()));
    }
    // Length of the next datagram, or -1 when none came within waitMs.
    long Receive(int waitMs) {
        pollfd waiting{fd_, POLLIN, 0};
        if (poll(&waiting, 1, waitMs) != 1) {
            return -1;
        }
        uint8_t buffer[2048];
        // A receive error also gives -1 and so looks like silence to the caller. Datagrams above
        // 2048 bytes would be cut to that length.
        return static_cast<long>(recv(fd_, buffer, sizeof buffer, 0));
    }

  private:
    int fd_;
};

// Gives each test its own running host with one device and its own peer socket, so counters start
// at zero and no switch setting carries over. Tests change the switches while the host is running.
class DevsimFaults : public testing::Test {
  protected:
    void SetUp() override {
        SimDeviceConfig config = DefaultDeviceConfig(60);
        // Written in network byte order straight into the configuration, replacing the default
        // address.
        inet_pton(AF_INET, kDeviceAddress, &config.address);
        SimHostOptions options;
        options.port = kPort;
        host_ = std::make_unique<SimHost>(std::vector<SimDeviceConfig>{config}, options);
        std::string error;
        // A fatal failure here makes googletest skip the test body but still call TearDown, so
        // Stop is also reached after a failed Start.
        ASSERT_TRUE(host_->Start(error)) << error;
    }
    void TearDown() override { host_->Stop(); }

    FaultSwitches& faults() { return host_->faults(0); }
    uint64_t received() const { return host_->device(0).counters().received; }

    std::unique_ptr<SimHost> host_;
    Peer peer_;
};

TEST_F(DevsimFaults, LosesEverythingInEitherDirectionWhenAskedTo) {
    peer_.SendKeepAlive();
    ASSERT_EQ(peer_.Receive(kDeadlineMs), 32) << "answers normally first";

    // The value is a probability, so 1.0 loses everything without depending on the random
    // sequence.
    faults().SetDropIn(1.0);
    for (int i = 0; i < 3; ++i) {
        peer_.SendKeepAlive();
    }
    // Waiting for silence also gives the host time to take in all three packets before its
    // counters are read.
    EXPECT_EQ(peer_.Receive(kQuietMs), -1);
    EXPECT_EQ(faults().lostIncoming(), 3u);
    // The 1 is the packet answered at the start of the test; the three lost ones don't add to it.
    EXPECT_EQ(received(), 1u) << "lost on the way in: the device never sees them";

    // Incoming loss has to go off before outgoing loss is tried, or the packet would never reach
    // the device and received() would stay at 1.
    faults().SetDropIn(0.0);
    faults().SetDropOut(1.0);
    peer_.SendKeepAlive();
    EXPECT_EQ(peer_.Receive(kQuietMs), -1);
    EXPECT_EQ(faults().lostOutgoing(), 1u);
    EXPECT_EQ(received(), 2u) << "lost on the way out: the device did handle it";

    faults().SetDropOut(0.0);
    peer_.SendKeepAlive();
    EXPECT_EQ(peer_.Receive(kDeadlineMs), 32);
}

TEST_F(DevsimFaults, DelaysAnswersAndFallsSilentUntilSwitchedBack) {
    faults().SetDelayMs(150);
    // Taken before the send, so the measured time includes the whole delay and the lower bound
    // can't fail through a late start of the clock. No upper bound is checked, because a busy
    // machine may add to it.
    const Clock::time_point sent = Clock::now();
    peer_.SendKeepAlive();
    ASSERT_EQ(peer_.Receive(kDeadlineMs), 32);
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(150));
    faults().SetDelayMs(0);

    faults().SetSilent(true);
    peer_.SendKeepAlive();
    EXPECT_EQ(peer_.Receive(kQuietMs), -1);
    faults().SetSilent(false);
    peer_.SendKeepAlive();
    EXPECT_EQ(peer_.Receive(kDeadlineMs), 32);

    // A timed silence of a minute, far longer than the 300 ms listened for. The device is still
    // silent when the test ends, so nothing that needs an answer may follow.
    faults().SilentFor(60000);
    peer_.SendKeepAlive();
    EXPECT_EQ(peer_.Receive(kQuietMs), -1);
}

TEST_F(DevsimFaults, RepliesWithTheWrongLength) {
    // Shorter and longer replies: 32 - 4 = 28 bytes, then 32 + 6 = 38.
    for (const int delta : {-4, 6}) {
        faults().SetLengthDelta(delta);
        peer_.SendKeepAlive();
        EXPECT_EQ(peer_.Receive(kDeadlineMs), 32 + delta);
    }
}

TEST(DevsimFaultOptions, HostWideOptionsAndDeviceKeys) {
    CommandLine commandLine;
    std::string error;
    // Mixes both spellings, value after an equals sign and value as the next argument, and gives a
    // probability once as a percentage and once as a fraction: 25% becomes 0.25.
    ASSERT_TRUE(ParseCommandLine(
        {"--drop-in=25%", "--delay", "40", "--fault-seed=9", "--device",
         "address=127.0.0.62,drop-out=0.5,delay=5,wrong-length=-2", "--count", "1"},
        commandLine, error))
        << error;
    EXPECT_EQ(commandLine.host.faults.dropIn, 0.25);
    EXPECT_EQ(commandLine.host.faults.delayMs, 40u);
    EXPECT_EQ(commandLine.host.faultSeed, 9u);
    // The device described by hand comes first and the one from --count follows it.
    ASSERT_EQ(commandLine.devices.size(), 2u);
    EXPECT_EQ(commandLine.devices[0].faults.dropOut, 0.5);
    EXPECT_EQ(commandLine.devices[0].faults.delayMs, 5u);
    EXPECT_EQ(commandLine.devices[0].faults.lengthDelta, -2);
    // Per-device faults are optional values: unset is different from zero, which is how the host
    // knows when to fall back to its own setting.
    EXPECT_FALSE(commandLine.devices[1].faults.delayMs.has_value());

    // A device's own keys win over the host-wide values.
    SimHost host(commandLine.devices, commandLine.host);
    // The host is built but not started, since the merged settings can be read without opening a
    // port. Device 0 keeps its 5 ms, while device 1 takes 40 ms and the 0.25 loss from the host.
    EXPECT_EQ(host.faults(0).delayMs(), 5u);
    EXPECT_EQ(host.faults(1).delayMs(), 40u);
    EXPECT_EQ(host.faults(1).dropIn(), 0.25);

    // A probability above 1, a negative percentage, a delay that is too long and a length that is
    // no number.
    for (const char* bad :
         {"--drop-in=1.5", "--drop-out=-1%", "--delay=60001", "--wrong-length=x"}) {
        SCOPED_TRACE(bad);
        CommandLine ignored;
        EXPECT_FALSE(ParseCommandLine({bad}, ignored, error));
    }
}

TEST(DevsimFaultOptions, CardFaultsReachTheCard) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(
        {"--sd-read-fail=700", "--device", "address=127.0.0.63,sd-short-write-always=3000",
         "--device", "address=127.0.0.64,sd-short-write=100"},
        commandLine, error))
        << error;
    SimHost host(commandLine.devices, commandLine.host);
    // Every time: both writes covering byte 3000 stop there.
    EXPECT_EQ(host.sdFaults(0).WritableBytes(2900, 512), 100u);
    // A write of 512 from 2900 would run to byte 3411, so 3000 - 2900 = 100 bytes go through, and
    // the repeat gives the same.
    EXPECT_EQ(host.sdFaults(0).WritableBytes(2900, 512), 100u);
    // Once: the second write goes through whole.
    EXPECT_EQ(host.sdFaults(1).WritableBytes(0, 512), 100u);
    // The first call used up the fault at byte 100, so asking about the same range again changes
    // the outcome. WritableBytes is therefore no plain query.
    EXPECT_EQ(host.sdFaults(1).WritableBytes(0, 512), 512u);
    // The read fault was given for the whole host and must show on both cards.
    for (size_t device : {0u, 1u}) {
        size_t maximum = 512;
        EXPECT_TRUE(host.sdFaults(device).ReadableBytes(512, maximum));
        // maximum goes in as the wanted length and comes back cut at the fault: 700 - 512 = 188
        // bytes. A read that starts at 700 itself has nothing left to give and fails.
        EXPECT_EQ(maximum, 188u);
        EXPECT_FALSE(host.sdFaults(device).ReadableBytes(700, maximum));
    }

    // The last value is 2 to the power of 32, one more than an unsigned 32-bit offset can hold.
    for (const char* bad :
         {"--sd-read-fail=-1", "--sd-short-write=x", "--sd-short-write-always=4294967296"}) {
        SCOPED_TRACE(bad);
        CommandLine ignored;
        EXPECT_FALSE(ParseCommandLine({bad}, ignored, error));
    }
}

// For every device from the options, unless a device's own key says otherwise.
TEST(DevsimFaultOptions, SilentSetupReadsReachTheDevice) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--silent-setup-read=on", "--device", "address=127.0.0.65",
                                  "--device", "address=127.0.0.66,silent-setup-read=off"},
                                 commandLine, error))
        << error;
    SimHost host(commandLine.devices, commandLine.host);
    EXPECT_TRUE(host.device(0).silentSetupReads());
    EXPECT_FALSE(host.device(1).silentSetupReads());
    // The switch is written on or off; yes is refused rather than taken as on.
    CommandLine ignored;
    EXPECT_FALSE(ParseCommandLine({"--silent-setup-read=yes"}, ignored, error));
}

}  // namespace
}  // namespace vorix::devsim
