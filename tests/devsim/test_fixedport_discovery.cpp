/*
 * Runs a simulator host with two devices on loopback and talks to it through real UDP sockets. A
 * broadcast discovery must bring one answer from the address of each device, and a protected info
 * request sent to one address must reach that device alone. The sockets stand in for the
 * computer's side: a test starts the host, sends, collects the answers, stops the host and then
 * reads the device counters. Ports are fixed for discovery, so another program holding them can
 * make the binds fail.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/DiscoveryPacket.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/Keystream.h"
#include "devicelink/PacketProtection.h"
#include "devsim/SimHost.h"
#include "platform/NetInterfaces.h"

namespace vorix::devsim {
namespace {

// Upper bound for a datagram to come back on loopback; only a failing test waits this long.
constexpr int kReceiveDeadlineMs = 3000;

class Socket {
  public:
    Socket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~Socket() { close(fd_); }
    // The descriptor is closed in the destructor, so a copy would close the same number twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Returns void because ASSERT_EQ needs it. A failure here leaves this method but not the
    // calling test, which carries on with the option unset. Options that affect binding must be
    // enabled before Bind.
    void Enable(int option) {
        const int on = 1;
        ASSERT_EQ(setsockopt(fd_, SOL_SOCKET, option, &on, sizeof on), 0);
    }
    bool Bind(const char* address, uint16_t port) {
        const sockaddr_in local = Endpoint(address, port);
        return bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    bool SendTo(const std::vector<uint8_t>& data, const char* address, uint16_t port) {
        const sockaddr_in peer = Endpoint(address, port);
        return sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                      sizeof peer) == static_cast<ssize_t>(data.size());
    }
    // One datagram and its source address; empty when none came before the deadline.
    std::vector<uint8_t> Receive(std::string& source) {
        pollfd waiting{fd_, POLLIN, 0};
        // Covers both a timeout (0) and a poll error (-1); source is left untouched in either
        // case.
        if (poll(&waiting, 1, kReceiveDeadlineMs) != 1) {
            return {};
        }
        std::vector<uint8_t> data(2048);
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = recvfrom(fd_, data.data(), data.size(), 0,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
        // recvfrom gives -1 on error, which must not be cast to a size; it becomes an empty
        // vector, the same result as a timeout.
        data.resize(length > 0 ? static_cast<size_t>(length) : 0);
        source = FormatIpv4(from.sin_addr.s_addr);
        return data;
    }

  private:
    // Port and address are stored in network byte order. The result of inet_pton is not checked,
    // so callers must pass a valid dotted address.
    static sockaddr_in Endpoint(const char* address, uint16_t port) {
        sockaddr_in endpoint{};
        endpoint.sin_family = AF_INET;
        endpoint.sin_port = htons(port);
        inet_pton(AF_INET, address, &endpoint.sin_addr);
        return endpoint;
    }
    int fd_;
};

std::vector<SimDeviceConfig> TwoDevices() {
    return {DefaultDeviceConfig(1), DefaultDeviceConfig(2)};  // 127.0.0.2 and 127.0.0.3
}

TEST(DevsimHost, DevicesAnswerABroadcastDiscoveryFromTheirOwnAddresses) {
    SimHost host(TwoDevices());
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;

    // The computer's discovery sockets: requests leave from port 41855, answers come to 41856.
    Socket sender;
    sender.Enable(SO_REUSEADDR);
    // The system refuses a send to a broadcast address from a socket without this option.
    sender.Enable(SO_BROADCAST);
    ASSERT_TRUE(sender.Bind("127.0.0.1", firmware::kDevicePort));
    Socket receiver;
    receiver.Enable(SO_REUSEADDR);
    ASSERT_TRUE(receiver.Bind("127.0.0.1", firmware::kDiscoveryAnswerPort));

    std::vector<uint8_t> request(kDiscoveryRequestLength);
    BuildDiscoveryRequest(request.data());
    ASSERT_TRUE(sender.SendTo(request, "127.255.255.255", firmware::kDevicePort));

    // Keyed by source address because the answers may come in either order. Two answers from the
    // same device would share one entry and fail the size check below.
    std::map<std::string, FoundDevice> answers;
    for (int i = 0; i < 2; ++i) {
        std::string source;
        const std::vector<uint8_t> answer = receiver.Receive(source);
        ASSERT_FALSE(answer.empty()) << "only " << answers.size() << " answer(s)";
        FoundDevice found;
        ASSERT_TRUE(ParseDiscoveryAnswer(answer.data(), answer.size(), 0, found));
        answers[source] = found;
    }
    host.Stop();

    ASSERT_EQ(answers.size(), 2u);
    for (const auto& [address, name, identityWord3] :
         {std::tuple{"127.0.0.2", "VorixSim-1", 1u}, std::tuple{"127.0.0.3", "VorixSim-2", 2u}}) {
        // Must come before the lookup: operator[] would insert an empty entry for a missing
        // address.
        ASSERT_EQ(answers.count(address), 1u) << address;
        const FoundDevice& found = answers[address];
        EXPECT_EQ(std::string(found.name), name);
        EXPECT_EQ(found.identity[2], identityWord3);
        EXPECT_EQ(found.available, 1);
    }
    EXPECT_EQ(host.device(0).counters().discoveryAnswers, 1u);
    EXPECT_EQ(host.device(1).counters().discoveryAnswers, 1u);
}

TEST(DevsimHost, DeviceAnswersARequestOnItsOwnAddressOnly) {
    SimHost host(TwoDevices());
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;

    KeystreamGenerator keystream;
    keystream.Reset();
    const XteaKey packetKey = firmware::kPacketKeyWords;
    const XteaKey connectionKey{};
    const ProtectionContext context{keystream, packetKey, connectionKey};
    std::vector<uint8_t> request(wire::kInfoRequestLength);
    wire::BuildInfoRequest(request.data(), 77, wire::kInfoOptionDefault);
    // Word at offset 8 of the request, set before protection is applied. The device returns it as
    // the first word of its reply, where 4242 is checked below.
    PutU32(request.data() + 8, 4242);
    // The returned bits are needed again to undo the protection of the reply, so they have to be
    // kept until it arrives.
    const uint32_t replyBits = ProtectPacket(request.data(), request.size(), 0x1CF, context);

    Socket computer;  // any local port, as the computer's per-device socket
    // Port 0 lets the system choose a free port; the device replies to whatever port the request
    // came from.
    ASSERT_TRUE(computer.Bind("127.0.0.1", 0));
    ASSERT_TRUE(computer.SendTo(request, "127.0.0.3", firmware::kDevicePort));
    std::string source;
    std::vector<uint8_t> reply = computer.Receive(source);
    host.Stop();

    ASSERT_EQ(reply.size(), wire::kInfoReplyLengthExtended);
    EXPECT_EQ(source, "127.0.0.3");
    // Works in place and has to run before any field is read, as the reply is still protected
    // until then.
    UnprotectReply(reply.data(), reply.size(), replyBits, context);
    EXPECT_EQ(GetU32(reply.data()), 4242u);
    wire::InfoReply info;
    ASSERT_TRUE(wire::ParseInfoReply(reply.data(), reply.size(), info));
    // The identity words travel XORed with a mask. Applying the same mask again gives the plain
    // word, 2 for the second device.
    EXPECT_EQ(info.identity[2] ^ firmware::kIdentityMask, 2u);
    // The first device must not even have received the request, which is stricter than not having
    // answered it.
    EXPECT_EQ(host.device(0).counters().received, 0u);
    EXPECT_EQ(host.device(1).counters().answered, 1u);
}

}  // namespace
}  // namespace vorix::devsim
