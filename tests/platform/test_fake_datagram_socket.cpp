// The test stand-in for a datagram socket: what a user sends is checked exactly, with nothing
// else allowed, and what the test feeds comes back in order.
#include "support/FakeDatagramSocket.h"

#include <gtest/gtest.h>

namespace vorix::testing {
namespace {

TEST(FakeDatagramSocketTest, FedDatagramsAreReceivedInOrderAndCutToCapacity) {
    FakeDatagramSocket socket;
    // Three bytes are fewer than the first datagram holds: of the five fed, 1, 2 and 3 are
    // delivered, while 4 and 5 are dropped rather than kept for the next Receive, which returns
    // the single 9.
    uint8_t buffer[3] = {};
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), DatagramSocket::kWouldBlock);
    socket.Feed({1, 2, 3, 4, 5}, 0x0100007F, 41855);
    socket.Feed({9});
    uint32_t address = 0;
    uint16_t port = 0;
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, address, port), 3);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(address, 0x0100007Fu);
    EXPECT_EQ(port, 41855);
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), DatagramSocket::kWouldBlock);
}

TEST(FakeDatagramSocketTest, SentExactlyAcceptsOnlyTheExpectedDatagrams) {
    struct Case {
        const char* name;
        std::vector<Bytes> sent;
        std::vector<Bytes> expected;
        bool passes;
    };
    // The failing rows vary count, content, length and order in turn. {1, 2, 0} against {1, 2}
    // would pass if only the expected bytes were compared.
    const Case cases[] = {
        {"same", {{1, 2}, {3}}, {{1, 2}, {3}}, true},
        {"nothing either way", {}, {}, true},
        {"one more went out", {{1, 2}, {3}}, {{1, 2}}, false},
        {"one never went out", {{1, 2}}, {{1, 2}, {3}}, false},
        {"a byte differs", {{1, 2}}, {{1, 7}}, false},
        {"longer than expected", {{1, 2, 0}}, {{1, 2}}, false},
        {"order swapped", {{3}, {1, 2}}, {{1, 2}, {3}}, false},
    };
    for (const Case& c : cases) {
        FakeDatagramSocket socket;
        for (const Bytes& datagram : c.sent) {
            EXPECT_EQ(socket.Send(datagram.data(), datagram.size()),
                      static_cast<int>(datagram.size()));
        }
        // The cast reduces the check's result to a bool, so a row that expects a mismatch can
        // assert it.
        EXPECT_EQ(static_cast<bool>(socket.SentExactly(c.expected)), c.passes) << c.name;
        EXPECT_TRUE(socket.SentNothing()) << c.name << ": a check takes what went out";
    }
}

TEST(FakeDatagramSocketTest, FailedSendsAreNotRecorded) {
    FakeDatagramSocket socket;
    const uint8_t byte = 5;
    socket.FailSends(true);
    EXPECT_EQ(socket.SendTo(&byte, 1, 0x0100007F, 9), DatagramSocket::kError);
    socket.FailSends(false);
    EXPECT_EQ(socket.SendTo(&byte, 1, 0x0100007F, 9), 1);
    // Stops the test before sent()[0] would index an empty list. Two SendTo calls leave one
    // record, because the first ran while sends were set to fail.
    ASSERT_EQ(socket.sent().size(), 1u);
    EXPECT_EQ(socket.sent()[0].port, 9);
    // Reading sent() takes nothing away, so the datagram is still there for this check.
    EXPECT_TRUE(socket.SentExactly({{5}}));
}

}  // namespace
}  // namespace vorix::testing
