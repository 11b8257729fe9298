// The transport worker driven datagram by datagram: the test plays the device on a loopback
// socket of its own, reads what the worker sends and answers by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/Packets.h"
#include "devicelink/ReplyHeader.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"
#include "platform/NetInterfaces.h"
#include "platform/UdpSocket.h"

namespace vorix {
namespace {

constexpr int kSlot = 0;

struct Received {
    std::vector<uint8_t> bytes;  // unprotected
    wire::CommonHeader header;
};

// Two connected loopback sockets, the worker's in the slot and the device's in the fixture. The
// slot is global and shared by all tests, so SetUp resets it and TearDown must see the worker
// stopped before the next test touches it. A test sets the output mode first, then starts the
// worker.
class TransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitDeviceLink();
        ResetSlot(kSlot);
        // A known start value lets the tests name the counters: the first datagram carries 1000,
        // the next 1001.
        slot().connection.packetCounter = 1000;
        ASSERT_TRUE(device_.Open());
        // Port 0 lets the system pick a free port. The order matters from here: the worker's
        // socket needs that port, and the device can connect back only once the worker's socket
        // has a port of its own.
        ASSERT_TRUE(device_.Bind(*ParseIpv4("127.0.0.1"), 0));
        ASSERT_TRUE(ConnectDeviceSocket(kSlot, *ParseIpv4("127.0.0.1"), device_.LocalPort()));
        ASSERT_TRUE(device_.Connect(*ParseIpv4("127.0.0.1"), ClientPort()));
        deviceKeystream_.Reset();
    }
    void TearDown() override { EXPECT_TRUE(StopTransportWorker(kSlot, 3000)); }

    static DeviceSlot& slot() { return Devices().slots[kSlot]; }
    static uint16_t ClientPort() { return slot().connection.socket.LocalPort(); }

    // The next datagram the worker sent, unprotected as a device would; false on time-out.
    bool Receive(Received& out, uint32_t timeoutMs = 1000) {
        if (!device_.WaitReadable(timeoutMs)) {
            return false;
        }
        uint8_t buffer[1600];
        const int length = device_.Receive(buffer, sizeof buffer);
        // Also catches a negative result before it is cast to an unsigned size below.
        if (length < 20) {
            return false;
        }
        const ProtectionContext context{deviceKeystream_, PacketKey(), connectionKey_};
        if (!UnprotectRequest(buffer, static_cast<size_t>(length), context)) {
            return false;
        }
        out.bytes.assign(buffer, buffer + length);
        wire::ParseCommonHeader(buffer, static_cast<size_t>(length), out.header);
        return true;
    }

    // Answers a request with a reply header (plus payload), protected as the request asked.
    void Reply(const Received& request, uint16_t statusLow, uint16_t statusHigh,
               const std::vector<uint8_t>& payload = {}, uint16_t headerLength = 24) {
        uint8_t reply[1600] = {};
        ReplyHeader header;
        // The echoed counter is what ties a reply to one transmission; tests that answer late or
        // wrongly do it by choosing this number.
        header.counter = request.header.counter;
        header.statusLow = statusLow;
        header.statusHigh = statusHigh;
        const size_t length =
            wire::BuildReply(reply, header, headerLength, payload.data(), payload.size());
        // Comes last because it works on the finished bytes. The protection follows the bits in
        // the request's header, not a choice made here.
        ProtectReply(reply, length, request.header.replyBits(),
                     ProtectionContext{deviceKeystream_, PacketKey(), connectionKey_});
        device_.Send(reply, length);
    }

    // Transact with class 3 on its own thread, as a command would call it.
    static std::future<uint16_t> TransactAsync(const std::vector<uint8_t>& request) {
        // The request is captured by reference, so the caller's vector must outlive the future.
        // The tests declare the request before the result, and the future's destructor waits for
        // the thread.
        return std::async(std::launch::async, [&request] {
            return Transact(kSlot, request.data(), static_cast<uint16_t>(request.size()),
                            kClassMemoryRead);
        });
    }

    // A memory-read-sized request with command 12.
    std::vector<uint8_t> Request(uint8_t command = 12, uint16_t flags = 1) {
        // 20 bytes of common header, a 32-bit value at 20, a 16-bit value at 24 and two bytes left
        // zero.
        std::vector<uint8_t> bytes(28, 0);
        wire::WriteCommonHeader(bytes.data(), command, flags);
        PutU32(bytes.data() + 20, 0x20000000);
        PutU16(bytes.data() + 24, 4);
        return bytes;
    }

    UdpSocket device_;
    KeystreamGenerator deviceKeystream_;
    XteaKey connectionKey_{};
};

TEST_F(TransportTest, RequestIsProtectedSentAndItsReplyReturnedWithStatus) {
    slot().connection.outputMode = kOutputRequestsOnly;
    ASSERT_TRUE(StartTransportWorker(kSlot));
    const std::vector<uint8_t> request = Request();
    auto result = TransactAsync(request);
    Received sent;
    ASSERT_TRUE(Receive(sent));
    EXPECT_EQ(sent.header.counter, 1000u);
    EXPECT_EQ(sent.header.command, 12);
    EXPECT_EQ(sent.header.replyBits(), 3u);  // class flags 0xCF ask for keystream and XTEA
    EXPECT_EQ(GetU32(sent.bytes.data() + 20), 0x20000000u);
    // The two status words are split up below: 0x0305 gives nibble 5 and byte 3, 0x1ABC gives
    // state 1 and flags 0xABC. The result of 28 is the 24-byte header plus 4 bytes of payload.
    Reply(sent, 0x0305, 0x1ABC, {1, 2, 3, 4});
    EXPECT_EQ(result.get(), 28);
    EXPECT_EQ(0, std::memcmp(slot().handOff.replyBuffer + 24, "\x01\x02\x03\x04", 4));
    EXPECT_EQ(slot().device.statusNibbleA, 5);
    EXPECT_EQ(slot().device.statusNibbleB, 5);  // the 24-byte header has one nibble for both
    EXPECT_EQ(slot().device.statusByte, 3);
    EXPECT_EQ(slot().device.deviceFlags, 0xABC);
    EXPECT_EQ(slot().device.deviceState, 1);
    EXPECT_EQ(slot().device.deviceStatusWord, 0x1ABC);
    EXPECT_EQ(slot().statistics.statSendCount, 1u);
    EXPECT_EQ(slot().statistics.statReceiveCount, 1u);
}

TEST_F(TransportTest, UnansweredRequestIsSentOncePerRetryThenFails) {
    slot().connection.outputMode = kOutputRequestsOnly;
    ASSERT_TRUE(StartTransportWorker(kSlot));
    const std::vector<uint8_t> request = Request();
    // Taken before the request is handed over, so the measured time cannot come out shorter than
    // the worker's own time-outs.
    const uint32_t start = MilliTime();
    auto result = TransactAsync(request);
    std::vector<uint32_t> counters;
    Received sent;
    // 600 ms of silence is far more than the 100 ms between transmissions, so the loop ends only
    // after the last retry.
    while (Receive(sent, 600)) {
        counters.push_back(sent.header.counter);
    }
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(counters, (std::vector<uint32_t>{1000, 1001, 1002}));  // class 3: 3 retries
    EXPECT_GE(MilliTime() - start, 300u);  // three 100 ms time-outs passed before it failed
}

TEST_F(TransportTest, ReplyToAnEarlierTransmissionCompletesAResentRequest) {
    slot().connection.outputMode = kOutputRequestsOnly;
    ASSERT_TRUE(StartTransportWorker(kSlot));
    const std::vector<uint8_t> request = Request();
    auto result = TransactAsync(request);
    Received first;
    Received second;
    ASSERT_TRUE(Receive(first));
    // Comes only because the first was left unanswered for 100 ms. The reply below carries the
    // older counter, so the worker has to accept more than its latest one.
    ASSERT_TRUE(Receive(second));
    EXPECT_EQ(second.header.counter, first.header.counter + 1);
    Reply(first, 0, 0x1000, {9, 9, 9, 9});
    EXPECT_EQ(result.get(), 28);
}

TEST_F(TransportTest, ShortOrUnknownDatagramsAreCountedAndIgnored) {
    slot().connection.outputMode = kOutputRequestsOnly;
    ASSERT_TRUE(StartTransportWorker(kSlot));
    const std::vector<uint8_t> request = Request();
    auto result = TransactAsync(request);
    Received sent;
    ASSERT_TRUE(Receive(sent));
    // One byte less than the 24-byte reply header.
    const uint8_t shortDatagram[23] = {};
    device_.Send(shortDatagram, sizeof shortDatagram);
    Received stranger = sent;
    stranger.header.counter = 77;  // answers nothing that was sent
    Reply(stranger, 0, 0x2000, {5, 5, 5, 5});
    Reply(sent, 0, 0x1000, {1, 1, 1, 1});
    EXPECT_EQ(result.get(), 28);
    EXPECT_EQ(slot().handOff.replyBuffer[24], 1);
    EXPECT_EQ(slot().device.deviceState, 1);
    // The short datagram and the stranger count as received too, although neither completes the
    // request.
    EXPECT_EQ(slot().statistics.statReceiveCount, 3u);
}

TEST_F(TransportTest, LateReplyToAFailedRequestDoesNotCompleteTheNextOne) {
    slot().connection.outputMode = kOutputRequestsOnly;
    ASSERT_TRUE(StartTransportWorker(kSlot));
    const std::vector<uint8_t> request = Request();
    Received old;
    {
        auto result = TransactAsync(request);
        ASSERT_TRUE(Receive(old));
        Received ignored;
        // Waits out the retries, so that the first request has failed before the next one is made.
        // Its transmissions used 1000 to 1002; the next request goes out with 1003.
        while (Receive(ignored, 400)) {
        }
        EXPECT_EQ(result.get(), 0);
    }
    auto result = std::async(std::launch::async,
                             [&] { return Transact(kSlot, request.data(), 28, kClassMemoryRead); });
    Received current;
    ASSERT_TRUE(Receive(current));
    Reply(old, 0, 0x1000, {6, 6, 6, 6});  // the answer to the failed request arrives late
    Reply(current, 0, 0x1000, {7, 7, 7, 7});
    EXPECT_EQ(result.get(), 28);
    // Both replies have the same length, so only the payload tells which one completed the
    // request.
    EXPECT_EQ(slot().handOff.replyBuffer[24], 7);
}

TEST_F(TransportTest, RequestWithoutReplyFlagCompletesWhenSent) {
    slot().connection.outputMode = kOutputRequestsOnly;
    ASSERT_TRUE(StartTransportWorker(kSlot));
    const std::vector<uint8_t> request = Request(12, 0);
    // Called directly on the test's thread, since no answer is needed for it to return. The result
    // is 0 as for a failed request; the datagram received below shows that it was sent.
    EXPECT_EQ(Transact(kSlot, request.data(), 28, kClassMemoryRead), 0);
    Received sent;
    ASSERT_TRUE(Receive(sent));
    EXPECT_FALSE(sent.header.replyRequested());
}

TEST_F(TransportTest, BootLoaderModeSendsAKeepAliveEveryTwentyMilliseconds) {
    slot().connection.outputMode = kOutputBootLoader;
    ASSERT_TRUE(StartTransportWorker(kSlot));
    Received sent;
    ASSERT_TRUE(Receive(sent));  // the first one comes 20 ms after the start
    std::vector<uint32_t> times;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Receive(sent));
        EXPECT_EQ(sent.header.command, wire::kKeepAlive);
        EXPECT_EQ(sent.bytes.size(), 20u);
        // The time of arrival here, not of sending, which is why the span is checked against 175
        // to 240 ms and not exactly 180.
        times.push_back(MilliTime());
    }
    // Ten keep-alives took nine periods: the cadence holds even though the worker sleeps
    // between them (a loose bound for a loaded machine).
    const uint32_t span = times.back() - times.front();
    EXPECT_GE(span, 9u * 20u - 5u);
    EXPECT_LE(span, 9u * 20u + 60u);
}

TEST_F(TransportTest, RequestsOnlyModeSendsNothingOnItsOwn) {
    slot().connection.outputMode = kOutputRequestsOnly;
    ASSERT_TRUE(StartTransportWorker(kSlot));
    Received sent;
    // 150 ms would have room for seven keep-alives at the boot loader mode's pace.
    EXPECT_FALSE(Receive(sent, 150));
}

TEST_F(TransportTest, StopEndsAnIdleWorkerPromptly) {
    slot().connection.outputMode = kOutputRequestsOnly;
    ASSERT_TRUE(StartTransportWorker(kSlot));
    EXPECT_TRUE(StopTransportWorker(kSlot, 3000));
    // The stop request must be taken back by the time the stop returns, as the same slot gets a
    // new worker next.
    EXPECT_EQ(slot().connection.workerStopRequest, 0);
    ASSERT_TRUE(StartTransportWorker(kSlot));  // TearDown stops it again
}

}  // namespace
}  // namespace vorix
