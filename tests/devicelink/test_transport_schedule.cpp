// The transport worker's logic in virtual time: a manual clock and a fake socket stand in for
// the thread, its timer and the network, and the test wakes the worker exactly when it asked
// to be woken. Every datagram that goes out is recorded with the time it left, so cadences are
// asserted to the millisecond and nothing unexpected can slip out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/DmxPackets.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/Packets.h"
#include "devicelink/ReplyHeader.h"
#include "devicelink/StreamPackets.h"
#include "devicelink/Transport.h"
#include "devicelink/TransportWorkerCore.h"
#include "support/FakeDatagramSocket.h"
#include "support/ManualClock.h"

namespace vorix::testing {
namespace {

using namespace worker_flags;

constexpr int kSlot = 3;

struct Sent {
    uint64_t atMs;  // since the worker started
    Bytes bytes;    // unprotected, as the device reads it
    wire::CommonHeader header;
};

class TransportSchedule : public ::testing::Test {
  protected:
    void SetUp() override {
        InitDeviceLink();
        ResetSlot(kSlot);
        slot().connection.packetCounter = 1000;
        deviceKeystream_.Reset();
    }

    static DeviceSlot& slot() { return Devices().slots[kSlot]; }

    void StartWorker(uint8_t outputMode, uint8_t streamMode = kStreamPlainFrames) {
        slot().connection.outputMode = outputMode;
        slot().frames.streamMode = streamMode;
        core_ = std::make_unique<TransportWorkerCore>(kSlot, socket_, clock_);
        core_->Start();
        startMs_ = clock_.NowMs();
    }
    uint64_t Now() const { return clock_.NowMs() - startMs_; }

    // One wake of the worker at the current time; records what went out and when a request
    // was released.
    void Step(const WorkerWake& wake = {}) {
        core_->Step(wake);
        FakeDatagramSocket::Datagram datagram;
        while (socket_.TakeSent(datagram)) {
            Sent sent{Now(), datagram.bytes, {}};
            const ProtectionContext context{deviceKeystream_, PacketKey(), connectionKey_};
            EXPECT_TRUE(UnprotectRequest(sent.bytes.data(), sent.bytes.size(), context));
            wire::ParseCommonHeader(sent.bytes.data(), sent.bytes.size(), sent.header);
            sent_.push_back(std::move(sent));
        }
        if (slot().handOff.doneEvent.Wait(0)) {
            doneAtMs_.push_back(Now());
        }
    }
    // Wakes the worker whenever it asked to be woken, up to untilMs after its start; the clock
    // then stands at untilMs.
    void RunUntil(uint64_t untilMs) {
        for (;;) {
            const uint64_t wakeMs = core_->NextWakeMs(clock_.NowMs());
            if (wakeMs > startMs_ + untilMs) {
                clock_.SetMs(startMs_ + untilMs);
                return;
            }
            clock_.SetMs(wakeMs);
            wakeTimesMs_.push_back(Now());
            Step();
        }
    }
    void RunFor(uint64_t ms) { RunUntil(Now() + ms); }

    // What Transact does, without waiting: the worker takes the request on this wake.
    void HandOver(const Bytes& request, uint8_t exchangeClass = kClassMemoryRead) {
        slot().handOff.request = request.data();
        slot().handOff.requestLength = static_cast<uint16_t>(request.size());
        slot().handOff.requestClass = exchangeClass;
        slot().handOff.replyLength = 0;
        slot().handOff.requestEvent.Set();
        WorkerWake wake;
        wake.request = true;
        Step(wake);
    }
    // A memory read with command 12, the reply flag as given.
    static Bytes Request(uint16_t flags = wire::kFlagReplyRequested) {
        Bytes bytes(28, 0);
        wire::WriteCommonHeader(bytes.data(), 12, flags);
        PutU32(bytes.data() + 20, 0x20000000);
        PutU16(bytes.data() + 24, 4);
        return bytes;
    }
    // Feeds the device's answer to a sent datagram (protected as it asked) and wakes the worker.
    void Answer(const Sent& to, const Bytes& reply) {
        Bytes bytes = reply;
        ProtectReply(bytes.data(), bytes.size(), to.header.replyBits(),
                     ProtectionContext{deviceKeystream_, PacketKey(), connectionKey_});
        socket_.Feed(bytes);
        WorkerWake wake;
        wake.datagrams = true;
        Step(wake);
    }
    static Bytes ReplyTo(const Sent& to, const Bytes& payload) {
        uint8_t reply[1600] = {};
        ReplyHeader header;
        header.counter = to.header.counter;
        header.statusHigh = 0x1000;
        const size_t length = wire::BuildReply(reply, header, 24, payload.data(), payload.size());
        return Bytes(reply, reply + length);
    }
    // An acknowledgement; with a 32-byte header it names the buffer playing and its points left.
    static Bytes StreamAckTo(const Sent& to, uint32_t fragmentMask, uint16_t headerLength = 24,
                             uint16_t playingBufferId = 0, uint16_t pointsRemaining = 0) {
        uint8_t reply[1600] = {};
        ReplyHeader header;
        header.counter = to.header.counter;
        header.statusHigh = 0x1000;
        header.playingBufferId = playingBufferId;
        header.pointsRemaining = pointsRemaining;
        wire::StreamAck ack;
        ack.fragmentMask = fragmentMask;
        const size_t length = wire::BuildStreamAck(reply, header, headerLength, ack);
        return Bytes(reply, reply + length);
    }

    uint16_t flags() const { return slot().frames.workerFlags.load(); }

    ManualClock clock_;
    FakeDatagramSocket socket_;
    std::unique_ptr<TransportWorkerCore> core_;
    uint64_t startMs_ = 0;
    std::vector<Sent> sent_;
    std::vector<uint64_t> doneAtMs_;
    std::vector<uint64_t> wakeTimesMs_;
    KeystreamGenerator deviceKeystream_;
    XteaKey connectionKey_{};
};

std::vector<uint64_t> Times(const std::vector<Sent>& sent) {
    std::vector<uint64_t> times;
    for (const Sent& s : sent) {
        times.push_back(s.atMs);
    }
    return times;
}

TEST_F(TransportSchedule, UnansweredRequestIsSentOncePerRetryThenFails) {
    StartWorker(kOutputRequestsOnly);
    const Bytes request = Request();
    HandOver(request);
    RunFor(1000);
    std::vector<uint32_t> counters;
    for (const Sent& s : sent_) {
        counters.push_back(s.header.counter);
        EXPECT_EQ(s.header.command, 12);
    }
    EXPECT_EQ(counters, (std::vector<uint32_t>{1000, 1001, 1002}));  // class 3: 3 retries
    // Sent on the first tick, again after each 100 ms time-out; failed at the third time-out.
    EXPECT_EQ(Times(sent_), (std::vector<uint64_t>{1, 101, 201}));
    EXPECT_EQ(doneAtMs_, (std::vector<uint64_t>{301}));
    EXPECT_EQ(slot().handOff.replyLength, 0);
    EXPECT_EQ(core_->requestState(), RequestState::Idle);
}

TEST_F(TransportSchedule, RequestStatesFollowTheExchangeAndGiveTheFlagWord) {
    StartWorker(kOutputRequestsOnly);
    EXPECT_EQ(flags(), kSendIdle);
    const Bytes request = Request();
    HandOver(request);
    EXPECT_EQ(core_->requestState(), RequestState::ToSend);
    EXPECT_EQ(flags(), kSendIdle | kRequestWaiting | kRequestToSend);
    EXPECT_TRUE(sent_.empty()) << "a request waits for the next tick";

    RunFor(1);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(core_->requestState(), RequestState::Waiting);
    EXPECT_EQ(flags(), kSendIdle | kRequestWaiting);

    RunFor(100);  // the time-out: sent again
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(core_->requestState(), RequestState::Waiting);

    Answer(sent_[0], ReplyTo(sent_[0], {1, 2, 3, 4}));  // the first transmission's answer counts
    EXPECT_EQ(core_->requestState(), RequestState::Idle);
    EXPECT_EQ(doneAtMs_, (std::vector<uint64_t>{101}));
    EXPECT_EQ(slot().handOff.replyLength, 28);
    EXPECT_EQ(flags() & (kRequestWaiting | kRequestToSend | kRequestSent), 0);

    Answer(sent_[1], ReplyTo(sent_[1], {5, 6, 7, 8}));  // late: completes nothing
    EXPECT_EQ(doneAtMs_.size(), 1u);
    EXPECT_EQ(slot().handOff.replyBuffer[24], 1);
}

TEST_F(TransportSchedule, RequestWithoutReplyFlagIsReleasedWhenSent) {
    StartWorker(kOutputRequestsOnly);
    const Bytes request = Request(0);
    HandOver(request);
    RunFor(500);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_FALSE(sent_[0].header.replyRequested());
    EXPECT_EQ(doneAtMs_, (std::vector<uint64_t>{1}));
    EXPECT_EQ(core_->requestState(), RequestState::Idle);
}

TEST_F(TransportSchedule, BootLoaderModeSendsAKeepAliveEveryTwentyMilliseconds) {
    StartWorker(kOutputBootLoader);
    RunUntil(220);
    ASSERT_EQ(sent_.size(), 11u);
    std::vector<uint64_t> expected;
    for (uint64_t at = 20; at <= 220; at += 20) {
        expected.push_back(at);
    }
    // The first comes 20 ms after the start, then one every 20 ms: ten took nine periods.
    EXPECT_EQ(Times(sent_), expected);
    EXPECT_EQ(sent_.back().atMs - sent_[1].atMs, 9u * 20u);
    for (const Sent& s : sent_) {
        EXPECT_EQ(s.header.command, wire::kKeepAlive);
        EXPECT_EQ(s.bytes.size(), 20u);
    }
    // It sleeps between them: woken only when a keep-alive is due.
    EXPECT_EQ(wakeTimesMs_, expected);
}

TEST_F(TransportSchedule, RequestsOnlyModeSendsNothingOnItsOwn) {
    StartWorker(kOutputRequestsOnly);
    RunUntil(150);
    EXPECT_TRUE(sent_.empty());
    EXPECT_TRUE(socket_.SentNothing());
}

TEST_F(TransportSchedule, RecordingSourceSendsAnEmptyStreamPacketEvery240Ms) {
    StartWorker(kOutputRecordingSource);
    RunUntil(500);
    EXPECT_TRUE(sent_.empty()) << "nothing while the recording flag is 0";
    slot().connection.recordingFlag = 1;
    RunUntil(1000);
    // The first on the next tick (long overdue), then one every 240 ms.
    EXPECT_EQ(Times(sent_), (std::vector<uint64_t>{501, 741, 981}));
    for (const Sent& s : sent_) {
        EXPECT_EQ(s.header.command, wire::kStreamFragment);
        EXPECT_FALSE(s.header.replyRequested());
    }
}

TEST_F(TransportSchedule, DmxChangesGoOutAtOnceThenNoCloserThanTwentyMs) {
    StartWorker(kOutputNetworkStreaming);
    RunUntil(25);  // a keep-alive at 20
    auto change = [&](uint8_t value) {
        slot().dmx.dmxOutput[1] = value;
        slot().dmx.dmxOutputChanged = 1;
        slot().dmx.dmxEvent.Set();
        WorkerWake wake;
        wake.dmx = true;
        Step(wake);
    };
    change(1);  // nothing went out for 20 ms: at once
    clock_.AdvanceMs(5);
    change(2);  // 5 ms later: held back, then superseded
    clock_.AdvanceMs(5);
    change(3);
    RunUntil(100);
    std::vector<uint64_t> dmxTimes;
    std::vector<uint8_t> dmxValues;
    std::vector<uint64_t> keepAliveTimes;
    for (const Sent& s : sent_) {
        if (s.bytes.size() == wire::kDmxOutputPacketLength) {
            dmxTimes.push_back(s.atMs);
            dmxValues.push_back(s.bytes[s.bytes.size() - wire::kDmxOutputValues + 1]);
        } else {
            EXPECT_EQ(s.header.command, wire::kKeepAlive);
            keepAliveTimes.push_back(s.atMs);
        }
    }
    EXPECT_EQ(dmxTimes, (std::vector<uint64_t>{25, 45}));
    EXPECT_EQ(dmxValues, (std::vector<uint8_t>{1, 3}));
    // A DMX packet counts as stream-side traffic: the next keep-alive is 20 ms after it.
    EXPECT_EQ(keepAliveTimes, (std::vector<uint64_t>{20, 65, 85}));
}

// Points far apart, so that every point needs its absolute position.
void WriteScatteredFrame(int count, uint32_t pointsPerSecond = 30000) {
    DeviceSlot& slot = Devices().slots[kSlot];
    uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        slot.frames.frame[i] = LaserPoint{};
        slot.frames.frame[i].x = static_cast<uint16_t>(state >> 8);
        slot.frames.frame[i].y = static_cast<uint16_t>(state >> 16);
        slot.frames.frame[i].green = static_cast<uint16_t>(state);
    }
    slot.frames.framePointCount = static_cast<uint16_t>(count);
    slot.frames.framePointsPerSecond = pointsPerSecond;
    slot.frames.frameNumber.fetch_add(1);
    slot.frames.newFrameEvent.Set();
}

TEST_F(TransportSchedule, FragmentsGoOutOnePerTickUntilTheDeviceHoldsThem) {
    StartWorker(kOutputNetworkStreaming);
    clock_.AdvanceMs(5);
    WriteScatteredFrame(600);
    WorkerWake wake;
    wake.frame = true;
    Step(wake);
    const StreamBuffer& buffer = slot().streams.streamBuffers[slot().streams.sendingBuffer];
    const int fragments = buffer.fragmentCount;
    ASSERT_GE(fragments, 2);
    EXPECT_EQ(buffer.state.load(), StreamBufferState::Sending);
    EXPECT_EQ(flags() & (kBufferSending | kFragmentsUnacknowledged),
              kBufferSending | kFragmentsUnacknowledged);

    RunFor(fragments - 1);
    ASSERT_EQ(sent_.size(), static_cast<size_t>(fragments));
    for (int i = 0; i < fragments; ++i) {
        EXPECT_EQ(sent_[i].header.command, wire::kStreamFragment) << i;
        EXPECT_EQ(sent_[i].atMs, 5u + static_cast<uint64_t>(i)) << i;
    }
    // All sent: a plain-mode frame is done, but the fragments go out again until acknowledged.
    EXPECT_EQ(buffer.state.load(), StreamBufferState::AllSent);
    EXPECT_EQ(buffer.doneSignalled.load(), 1);
    EXPECT_EQ(flags() & (kBufferSending | kFragmentsUnacknowledged), kFragmentsUnacknowledged);
    RunFor(1);
    ASSERT_EQ(sent_.size(), static_cast<size_t>(fragments) + 1);
    wire::StreamPacket again;
    ASSERT_TRUE(
        wire::ParseStreamPacket(sent_.back().bytes.data(), sent_.back().bytes.size(), again));
    EXPECT_EQ(again.fragment.fragmentIndex, 0) << "the unacknowledged fragments, in cyclic order";

    Answer(sent_.back(), StreamAckTo(sent_.back(), (1u << fragments) - 1));
    EXPECT_EQ(buffer.state.load(), StreamBufferState::Acknowledged);
    EXPECT_EQ(flags() & (kBufferSending | kFragmentsUnacknowledged), 0);
    const uint64_t lastFragmentMs = sent_.back().atMs;
    const size_t before = sent_.size();
    RunFor(30);
    ASSERT_EQ(sent_.size(), before + 1);
    EXPECT_EQ(sent_.back().header.command, wire::kKeepAlive);
    EXPECT_EQ(sent_.back().atMs, lastFragmentMs + 20);
}

TEST_F(TransportSchedule, BufferedFrameStartsPlayingWhenThePlayingOneRunsOut) {
    slot().device.replyHeaderLength = kReplyHeaderLengthVariant1;
    StartWorker(kOutputNetworkStreaming, kStreamBufferedFrames);
    WorkerWake frame;
    frame.frame = true;

    // A: one fragment; it plays as soon as it is sent (nothing played before).
    WriteScatteredFrame(10, 1000);
    Step(frame);
    const int a = slot().streams.sendingBuffer;
    RunFor(1);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(slot().streams.playingBuffer, a);
    // At once (within 1 ms) the device says A plays with 500 points left: 501 ms at 1,000/s.
    Answer(sent_[0], StreamAckTo(sent_[0], 1, kReplyHeaderLengthVariant1,
                                 slot().streams.streamBuffers[a].identifier, 500));
    EXPECT_EQ(slot().streams.streamBuffers[a].remainingMs, 501);

    // B, written at 10 ms, goes out and is acknowledged, but waits for A's pass to end.
    RunUntil(10);
    WriteScatteredFrame(600);
    Step(frame);
    const int b = slot().streams.sendingBuffer;
    ASSERT_NE(b, a);
    StreamBuffer& bufferB = slot().streams.streamBuffers[b];
    RunUntil(10 + bufferB.fragmentCount + 2);
    const Sent& firstOfB = sent_[1];
    ASSERT_EQ(firstOfB.atMs, 10u);
    // Answered late (more than 1 ms): the points it names do not move the count-down.
    Answer(firstOfB, StreamAckTo(firstOfB, bufferB.AllFragments(), kReplyHeaderLengthVariant1,
                                 slot().streams.streamBuffers[a].identifier, 1));
    EXPECT_EQ(bufferB.state.load(), StreamBufferState::Acknowledged);

    RunUntil(501);
    EXPECT_EQ(slot().streams.playingBuffer, a);
    EXPECT_EQ(bufferB.doneSignalled.load(), 0);
    RunUntil(502);
    EXPECT_EQ(slot().streams.playingBuffer, b) << "B plays the millisecond A's 501 ms have passed";
    EXPECT_EQ(bufferB.doneSignalled.load(), 1);
}

TEST_F(TransportSchedule, IdleBufferedWorkerWakesOnlyToSendYetThePlayingCountDownRunsOut) {
    slot().device.replyHeaderLength = kReplyHeaderLengthVariant1;
    StartWorker(kOutputNetworkStreaming, kStreamBufferedFrames);
    WorkerWake frame;
    frame.frame = true;
    WriteScatteredFrame(10, 1000);
    Step(frame);
    const int a = slot().streams.sendingBuffer;
    RunFor(1);
    ASSERT_EQ(sent_.size(), 1u);
    // A plays with 5 points left, 6 ms at 1,000/s, and nothing waits to follow it.
    Answer(sent_[0], StreamAckTo(sent_[0], 1, kReplyHeaderLengthVariant1,
                                 slot().streams.streamBuffers[a].identifier, 5));
    ASSERT_EQ(slot().streams.streamBuffers[a].remainingMs, 6);

    wakeTimesMs_.clear();
    const size_t before = sent_.size();
    RunUntil(100);
    const std::vector<uint64_t> sentTimes =
        Times(std::vector<Sent>(sent_.begin() + static_cast<std::ptrdiff_t>(before), sent_.end()));
    ASSERT_GE(sentTimes.size(), 4u);
    for (size_t i = 1; i < sentTimes.size(); ++i) {
        EXPECT_EQ(sentTimes[i] - sentTimes[i - 1], 20u) << "the empty stream packets";
    }
    EXPECT_EQ(wakeTimesMs_, sentTimes) << "every wake sends; the end of A's count-down takes none";

    // B, written now, plays the moment it is all sent: A's time is over.
    WriteScatteredFrame(10, 1000);
    Step(frame);
    const int b = slot().streams.sendingBuffer;
    ASSERT_NE(b, a);
    RunFor(1);
    EXPECT_EQ(slot().streams.playingBuffer, b);
    EXPECT_EQ(slot().streams.streamBuffers[b].doneSignalled.load(), 1);
    EXPECT_EQ(slot().streams.streamBuffers[a].remainingMs, 0);
}

}  // namespace
}  // namespace vorix::testing
