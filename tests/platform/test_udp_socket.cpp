#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cstring>

#include <gtest/gtest.h>

namespace vorix {
namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

UdpSocket BoundToLoopback() {
    UdpSocket socket;
    EXPECT_TRUE(socket.Open());
    EXPECT_TRUE(socket.Bind(kLoopback, 0));
    EXPECT_NE(socket.LocalPort(), 0);
    return socket;
}

// Waits until the kernel has queued an error (an ICMP port unreachable) on the socket.
bool ErrorPending(const UdpSocket& socket) {
    pollfd watch{socket.fd(), 0, 0};
    return poll(&watch, 1, 5000) == 1 && (watch.revents & POLLERR) != 0;
}

TEST(UdpSocketTest, DatagramTravelsWithItsSender) {
    UdpSocket a = BoundToLoopback();
    UdpSocket b = BoundToLoopback();
    const char message[] = "vorix";
    ASSERT_EQ(a.SendTo(message, sizeof message, kLoopback, b.LocalPort()),
              static_cast<int>(sizeof message));
    ASSERT_TRUE(b.WaitReadable(5000));

    char buffer[64] = {};
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_EQ(b.ReceiveFrom(buffer, sizeof buffer, address, port),
              static_cast<int>(sizeof message));
    EXPECT_STREQ(buffer, message);
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(port, a.LocalPort());

    // Connected, the pair talks back without addresses.
    ASSERT_TRUE(b.Connect(kLoopback, a.LocalPort()));
    ASSERT_EQ(b.Send("ok", 2), 2);
    ASSERT_TRUE(a.WaitReadable(5000));
    EXPECT_EQ(a.Receive(buffer, sizeof buffer), 2);
    EXPECT_EQ(std::memcmp(buffer, "ok", 2), 0);
}

TEST(UdpSocketTest, EmptySocketWouldBlock) {
    UdpSocket socket = BoundToLoopback();
    char buffer[16];
    uint32_t address = 0;
    uint16_t port = 0;
    EXPECT_FALSE(socket.WaitReadable(0));
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), UdpSocket::kWouldBlock);
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, address, port), UdpSocket::kWouldBlock);
}

// A peer that is not listening makes the kernel queue "connection refused" on a connected
// socket; neither the next receive nor the next send may report it as a failure.
TEST(UdpSocketTest, RefusalFromAnAbsentPeerIsNotAnError) {
    uint16_t deadPort = 0;
    {
        UdpSocket gone = BoundToLoopback();
        deadPort = gone.LocalPort();
    }
    UdpSocket socket = BoundToLoopback();
    ASSERT_TRUE(socket.Connect(kLoopback, deadPort));
    char buffer[16];

    ASSERT_EQ(socket.Send("x", 1), 1);
    ASSERT_TRUE(ErrorPending(socket));
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), UdpSocket::kWouldBlock);

    ASSERT_EQ(socket.Send("x", 1), 1);
    ASSERT_TRUE(ErrorPending(socket));
    EXPECT_EQ(socket.Send("x", 1), 1);

    // Waiting clears it too, so pollers are not woken by it for ever.
    ASSERT_TRUE(ErrorPending(socket));
    EXPECT_FALSE(socket.WaitReadable(0));
    pollfd watch{socket.fd(), 0, 0};
    EXPECT_EQ(poll(&watch, 1, 0), 0);
}

}  // namespace
}  // namespace vorix
