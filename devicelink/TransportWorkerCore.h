#pragma once
// The transport worker's logic without its thread: it sends the request a command hands over,
// matches replies by packet counter, retries after time-outs, streams frames as fragments and
// sample rings as blocks, and sends DMX output and keep-alives. It reads the time from the
// clock it is given and talks through the datagram socket it is given, so a test drives it
// step by step in virtual time; TransportWorker (Transport.h) is the thread around it.
//
// Timing: the device sees the same packets at the same times as with a plain 1 ms tick, but
// the worker only needs to wake on ticks where something can be due (streaming, a request to
// send, a sample tick) and otherwise sleeps until NextWakeMs (keep-alive, time-out, DMX
// spacing, the play-out count-down when its end starts a buffer), at most kMaxSleepMs. Sixteen
// idle devices cost next to nothing.
//
// Everything here runs on the worker's thread; other threads see the slot's atomics only.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "devicelink/DeviceSlot.h"
#include "devicelink/Packets.h"
#include "devicelink/SentTable.h"
#include "devicelink/StreamPackets.h"
#include "platform/Clock.h"
#include "platform/DatagramSocket.h"

namespace vorix {

struct ReplyHeader;

// A command's request in the worker: handed over (ToSend), given to the socket (Sent, until
// the send completes), waiting for its reply (Waiting); a time-out with retries left makes it
// ToSend again, a reply or the last time-out makes it Idle and releases the caller.
enum class RequestState : uint8_t { Idle, ToSend, Sent, Waiting };

// The slot's worker flag word (worker_flags in Transport.h) as the states give it, for other
// threads and diagnostics; nothing decides on it.
uint16_t WorkerFlagWord(bool sendIdle, bool tickPermission, StreamBufferState sendingBuffer,
                        RequestState request);

// What woke the worker: the descriptors a Poller reported ready.
struct WorkerWake {
    bool datagrams = false;
    bool frame = false;    // the slot's new-frame event
    bool request = false;  // the slot's request event
    bool dmx = false;      // the slot's DMX event
};

class TransportWorkerCore {
  public:
    // Modes changed by other threads (output mode, stream mode, recording) are seen at the
    // latest after this long; every deadline of the protocol is met exactly.
    static constexpr uint64_t kMaxSleepMs = 20;

    // The worker of slot slotIndex, sending through socket and reading time from clock; both
    // must outlive it.
    TransportWorkerCore(int slotIndex, DatagramSocket& socket, const MonotonicClock& clock);
    TransportWorkerCore(const TransportWorkerCore&) = delete;
    TransportWorkerCore& operator=(const TransportWorkerCore&) = delete;

    // Readies the slot for this worker: sent table, stream buffers, statistics, buffer
    // references and flags cleared, the start time taken. Once, before the first Step.
    void Start();
    // The clock time (ms) by which the next Step must run even when nothing wakes the worker:
    // the next tick when one may send, else the nearest protocol deadline. Never before
    // nowMs + 1, never later than nowMs + kMaxSleepMs. Pure.
    uint64_t NextWakeMs(uint64_t nowMs) const;
    // Handles one wake, in this order: received datagrams (drained), the ticks that passed
    // since the last one, a new frame, a new request, changed DMX output; after each event a
    // stream buffer is built and a packet sent when due. Events are consumed here (Wait(0)),
    // so a wake that finds its event already taken does nothing. Never blocks; never allocates.
    void Step(const WorkerWake& wake);

    RequestState requestState() const { return request_; }

    // For a thread that serves several slots: the frame mutex is only tried. A held mutex
    // defers the new frame and the sample block to a later tick and skips that DMX packet
    // (output goes out at a later tick, an input section is dropped); the thread never waits.
    void TryFrameMutexOnly(bool on) { tryFrameMutex_ = on; }

  private:
    static constexpr size_t kDatagramBuffer = 1600;
    // Datagrams taken from the socket per receive call: replies that queued up while the
    // worker was busy cost one call together.
    static constexpr int kReceiveBatch = 4;
    struct Fragment {
        uint16_t length;
        uint32_t offset;
        uint8_t data[kDatagramBuffer];
    };
    enum class LastSend { None, Request, Fragment, Other };

    void OnReceive(size_t length, uint32_t now);
    void OnPlayState(const ReplyHeader& header, uint32_t replyTime);
    void OnStreamAck(uint16_t bufferId, size_t length);
    void OnTicks(uint64_t nowMs);
    void OnTick(uint32_t now, uint32_t elapsedMs);
    void OnSampleTick(uint32_t now);
    void CountBlockLateness();
    bool OnNewFrame();  // false when the frame mutex was held (only when merely tried)
    // Takes the frame mutex into lock, or only tries to (TryFrameMutexOnly); true when held.
    bool LockFrames(std::unique_lock<std::mutex>& lock);
    void OnNewRequest();
    void AfterEvent(uint32_t now);

    void BuildBuffer();
    bool SendNext(uint32_t now);
    void SendProtected(size_t length, uint32_t classFlags, uint16_t kind, uint16_t sequence,
                       uint32_t now);
    void SendRequest(uint32_t now);
    void SendFragment(uint32_t now);
    void SendEmptyStreamPacket(bool withReply, uint32_t now);
    void OnSendCompleted();
    void CompleteRequest(uint16_t replyLength);
    void MakeSendingBufferPlay();
    void PublishFlags();
    // Counters and histogram counts to 0, the start time to now (at the start and on request).
    void ZeroStatistics(uint32_t now);

    StreamBuffer& Sending() {
        return slot_.streams.streamBuffers[slot_.streams.sendingBuffer.load()];
    }
    const StreamBuffer& Sending() const {
        return slot_.streams.streamBuffers[slot_.streams.sendingBuffer.load()];
    }
    StreamBuffer& Playing() {
        return slot_.streams.streamBuffers[slot_.streams.playingBuffer.load()];
    }
    StreamBufferState SendingState() const {
        return Sending().state.load(std::memory_order_relaxed);
    }
    // Some fragment of the sending buffer is not yet acknowledged.
    bool FragmentsUnacknowledged() const {
        const StreamBufferState state = SendingState();
        return state == StreamBufferState::Sending || state == StreamBufferState::AllSent;
    }
    bool BufferSending() const { return SendingState() == StreamBufferState::Sending; }
    bool RequestPending() const { return request_ != RequestState::Idle; }
    uint8_t outputMode() const {
        return slot_.connection.outputMode.load(std::memory_order_relaxed);
    }
    uint8_t streamMode() const { return slot_.frames.streamMode.load(std::memory_order_relaxed); }
    bool StreamsFrames() const;
    bool SendsKeepAlives() const;
    bool NeedsEveryTick() const;
    // Buffered streaming asks on every tick until the device first names the buffer it plays.
    bool AwaitingPlayState() const;
    // The end of the playing buffer's count-down would start the sending buffer. Only then
    // does the count-down need a wake of its own: otherwise its end changes nothing but the
    // count itself, which the next wake settles (EndLapsedCountDown) before anything reads it.
    bool CountDownStartsABuffer() const;
    void EndLapsedCountDown(uint64_t nowMs);

    const int index_;
    DeviceSlot& slot_;
    DatagramSocket& socket_;
    const MonotonicClock& clock_;

    SentTable sent_;
    Fragment fragments_[wire::kMaxFragments];
    uint8_t bufferBytes_[wire::StreamBufferLength(kCompressedCapacity)];
    uint8_t send_[kDatagramBuffer];
    uint8_t receiveBatch_[kReceiveBatch][kDatagramBuffer];
    size_t receiveLengths_[kReceiveBatch];
    uint8_t* receive_ = receiveBatch_[0];  // the datagram being handled

    // The send path: sends complete at once on a datagram socket, so it is idle between steps;
    // a tick grants the permission to send that each send takes away.
    bool sendIdle_ = true;
    bool tickPermission_ = false;

    // The request in progress.
    RequestState request_ = RequestState::Idle;
    uint8_t requestBytes_[kDatagramBuffer];
    uint16_t requestLength_ = 0;
    uint32_t requestTimeout_ = 0;
    uint32_t requestRetries_ = 0;
    uint32_t requestProtection_ = 0;
    bool requestAsksReply_ = false;
    uint16_t requestSequence_ = 0;
    uint32_t requestSendTime_ = 0;

    // What went out last.
    LastSend lastSend_ = LastSend::None;
    int lastFragment_ = 0;
    uint16_t lastBuiltId_ = 0;
    uint32_t lastStreamSideTime_ = 0;
    uint32_t lastRecordingTime_ = 0;
    bool playingStarted_ = false;
    bool anyBufferBuilt_ = false;
    uint64_t remainingDeadlineMs_ = 0;  // play-out count-down of the playing buffer, 0 = none
    uint32_t sampleBlockCounter_ = 0;
    uint64_t lastTickMs_ = 0;
    uint64_t currentTickMs_ = 0;  // the tick being handled (earlier than now when catching up)
    bool tryFrameMutex_ = false;
    bool frameWaiting_ = false;  // a new frame's event was taken, the frame is not compressed
};

}  // namespace vorix
