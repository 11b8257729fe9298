// The transport worker: one thread per open device that owns its socket. It sends the request
// a command hands over, matches replies by packet counter, retries after time-outs, streams
// frames as fragments and sample rings as blocks, and sends DMX output and keep-alives.
//
// Timing: the device sees the same packets at the same times as with a plain 1 ms timer, but
// the thread only wakes on ticks where something can be due (streaming, a request to send, a
// sample tick) and otherwise sleeps until the next deadline (keep-alive, time-out, DMX spacing,
// play-out count-down), at most kMaxSleepMs. Sixteen idle devices thus cost next to nothing.
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "devicelink/ByteOrder.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/DmxPackets.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/Packets.h"
#include "devicelink/PointCompression.h"
#include "devicelink/ReplyHeader.h"
#include "devicelink/SampleOutput.h"
#include "devicelink/SamplePackets.h"
#include "devicelink/SentTable.h"
#include "devicelink/StreamBufferChoice.h"
#include "devicelink/StreamPackets.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"

namespace vorix {
namespace {

using namespace worker_flags;

// Ascending upper bounds in milliseconds. OnReceive counts a reply in the first bin whose bound is
// not below its time, so 6 ms lands in the bin for 7. The order must stay ascending, and a time
// above the last bound is counted nowhere.
constexpr uint32_t kHistogramBounds[kHistogramBins] = {1,  2,  3,  4,   5,   7,    10,     15,
                                                       25, 40, 70, 150, 500, 2000, 1000000};
constexpr uint32_t kStreamSidePeriodMs = 20;  // keep-alive and empty stream packets
constexpr uint32_t kDmxPeriodMs = 20;
constexpr uint32_t kRecordingPeriodMs = 240;
// Modes changed by other threads (output mode, stream mode, recording) are seen at the latest
// after this long; every deadline of the protocol is met exactly.
constexpr uint64_t kMaxSleepMs = 20;
// Applies to sample-ring mode alone. A thread that wakes 35 ms late runs 20 sample ticks and drops
// the other 15, because Run moves lastTickMs_ on before it applies the cap.
constexpr uint32_t kMaxCatchUpTicks = 20;
constexpr size_t kDatagramBuffer = 1600;

// Reads the same clock that the timer descriptor uses, so NextWakeMs can turn a result directly
// into an absolute expiry time.
uint64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// One slice of the built stream buffer, kept until the next BuildBuffer so that SendFragment can
// send it again while the device has not acknowledged it.
struct Fragment {
    uint16_t length;
    uint32_t offset;
    uint8_t data[kDatagramBuffer];
};

// Serves one slot on one thread. Events change flags and state, and AfterEvent then decides
// whether a packet goes out. Two flags gate AfterEvent's sends: kSendIdle (no send in progress)
// and kTickPermission, which a tick grants and a send uses up, so a burst of events cannot produce
// a burst of packets.
class Worker {
  public:
    explicit Worker(int slotIndex)
        : index_(slotIndex),
          slot_(Devices().slots[slotIndex]),
          generation_(slot_.connection.workerGeneration.load(std::memory_order_acquire)) {}

    void Run();

  private:
    bool SetUp();
    void TearDown();
    // Must cover each condition that SendNext and OnTick test against the clock. A deadline left
    // out here is noticed only at the next unrelated wake, up to kMaxSleepMs late.
    uint64_t NextWakeMs(uint64_t nowMs) const;
    void ArmTimer(uint64_t wakeMs);

    void OnReceive(size_t length, uint32_t now);
    void OnTick(uint32_t now, uint32_t elapsedMs);
    void OnSampleTick(uint32_t now);
    void OnNewFrame();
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

    uint16_t flags() const { return slot_.frames.workerFlags.load(std::memory_order_relaxed); }
    // Atomic read-modify-write keeps bits that another thread changes at the same moment; a
    // separate load and store could lose them.
    void SetFlags(uint16_t bits) { slot_.frames.workerFlags.fetch_or(bits, std::memory_order_relaxed); }
    void ClearFlags(uint16_t bits) {
        slot_.frames.workerFlags.fetch_and(static_cast<uint16_t>(~bits), std::memory_order_relaxed);
    }
    // True only when all the given bits are set, so Has(kSendIdle | kTickPermission) demands both.
    bool Has(uint16_t bits) const { return (flags() & bits) == bits; }
    // The index is looked up on each call, so a reference taken before BuildBuffer may name the
    // previous record. Sending and playing can be the same record, as they are right after SetUp.
    StreamBuffer& Sending() { return slot_.streams.streamBuffers[slot_.streams.sendingBuffer.load()]; }
    StreamBuffer& Playing() { return slot_.streams.streamBuffers[slot_.streams.playingBuffer.load()]; }
    uint8_t outputMode() const { return slot_.connection.outputMode.load(std::memory_order_relaxed); }
    uint8_t streamMode() const { return slot_.frames.streamMode.load(std::memory_order_relaxed); }
    bool StreamsFrames() const {
        return outputMode() == kOutputNetworkStreaming || outputMode() == kOutputBatchStreaming;
    }
    bool NeedsEveryTick() const;
    // Buffered streaming asks on every tick until the device first names the buffer it plays.
    bool AwaitingPlayState() const {
        return streamMode() == kStreamBufferedFrames && anyBufferBuilt_ && !playingStarted_;
    }

    const int index_;
    DeviceSlot& slot_;
    // Taken once at construction. When the slot's generation moves past it, this worker has been
    // replaced: Run leaves its loop and TearDown keeps its hands off the stop request.
    const uint32_t generation_;
    UdpSocket socket_;
    int epoll_ = -1;
    int timer_ = -1;

    SentTable sent_;
    Fragment fragments_[wire::kMaxFragments];
    uint8_t bufferBytes_[wire::StreamBufferLength(kCompressedCapacity)];
    uint8_t send_[kDatagramBuffer];
    uint8_t receive_[kDatagramBuffer];

    // The request in progress.
    uint8_t request_[kDatagramBuffer];
    uint16_t requestLength_ = 0;
    uint32_t requestTimeout_ = 0;
    // Counts the sends still allowed, including the one under way, so a value of 3 means three
    // sends in total and not one plus three.
    uint32_t requestRetries_ = 0;
    uint32_t requestProtection_ = 0;
    bool requestAsksReply_ = false;
    bool requestSentOnce_ = false;
    // Identifies the request in progress. Resends keep the number, so a reply to any copy of this
    // request completes it, while a reply to an earlier request does not.
    uint16_t requestSequence_ = 0;
    uint32_t requestSendTime_ = 0;

    // What went out last.
    enum class LastSend { None, Request, Fragment, Other } lastSend_ = LastSend::None;
    // Index of the fragment sent last; SendFragment continues its round from here, and
    // OnSendCompleted uses it to mark the sent bit.
    int lastFragment_ = 0;
    uint16_t lastBuiltId_ = 0;
    uint32_t lastStreamSideTime_ = 0;
    uint32_t lastRecordingTime_ = 0;
    bool playingStarted_ = false;
    bool anyBufferBuilt_ = false;
    uint64_t remainingDeadlineMs_ = 0;  // play-out count-down of the playing buffer, 0 = none
    uint32_t sampleBlockCounter_ = 0;
    // Time of the last tick handled. Play-out count-downs are measured from here too, because
    // OnTick subtracts the time elapsed since this moment.
    uint64_t lastTickMs_ = 0;
};

// Prepares descriptors first and shared state second. On failure it leaves whatever was opened to
// TearDown, which Run calls in both cases.
bool Worker::SetUp() {
    // The worker's own handle on the socket: a close of the slot's socket by a caller that gave
    // up waiting for this worker never pulls the descriptor from under it.
    socket_ = slot_.connection.socket.Duplicate();
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (epoll_ < 0 || timer_ < 0) {
        return false;
    }
    const int watched[] = {socket_.fd(),
                           timer_,
                           slot_.frames.newFrameEvent.fd(),
                           slot_.handOff.requestEvent.fd(),
                           slot_.dmx.dmxEvent.fd(),
                           slot_.connection.workerWakeEvent.fd()};
    // Interest is level-triggered, so a descriptor is reported again on each epoll_wait until its
    // datagrams, expirations or signal have been consumed.
    for (int fd : watched) {
        epoll_event interest{};
        interest.events = EPOLLIN;
        interest.data.fd = fd;
        if (fd < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &interest) != 0) {
            return false;
        }
    }
    sent_.Clear();
    for (StreamBuffer& buffer : slot_.streams.streamBuffers) {
        buffer.Clear();
    }
    for (int i = 0; i < kHistogramBins; ++i) {
        slot_.statistics.replyTimeHistogram[i].upperBoundMs = kHistogramBounds[i];
        slot_.statistics.replyTimeHistogram[i].count.store(0, std::memory_order_relaxed);
    }
    slot_.statistics.statSendCount.store(0, std::memory_order_relaxed);
    slot_.statistics.statSendReplyRequests.store(0, std::memory_order_relaxed);
    slot_.statistics.statReceiveCount.store(0, std::memory_order_relaxed);
    slot_.statistics.statDeviceReceiveCount.store(0, std::memory_order_relaxed);
    slot_.statistics.statDeviceSendCount.store(0, std::memory_order_relaxed);
    slot_.statistics.statFrameRepetitions.store(0, std::memory_order_relaxed);
    slot_.streams.sendingBuffer.store(0);
    slot_.streams.playingBuffer.store(0);
    slot_.frames.compressedPending.store(0);
    // Starts idle but without tick permission, so nothing is sent before the first tick. Without
    // kSendIdle here AfterEvent would never send, since that bit otherwise returns only after a
    // send.
    slot_.frames.workerFlags.store(kSendIdle);
    slot_.statistics.statStartTime = MilliTime();
    // Counting from the start time puts the first keep-alive a full period after start-up instead
    // of at once.
    lastStreamSideTime_ = slot_.statistics.statStartTime;
    lastRecordingTime_ = slot_.statistics.statStartTime;
    lastTickMs_ = MonotonicMs();
    return true;
}

// Also runs after a SetUp that failed halfway, hence the tests for descriptors that are still -1.
void Worker::TearDown() {
    if (timer_ >= 0) {
        close(timer_);
    }
    if (epoll_ >= 0) {
        close(epoll_);
    }
    // An abandoned worker leaves the stop request to its successor.
    if (slot_.connection.workerGeneration.load(std::memory_order_acquire) == generation_) {
        slot_.connection.workerStopRequest.store(0, std::memory_order_release);
    }
}

bool Worker::NeedsEveryTick() const {
    const uint16_t f = flags();
    // While a request waits to go out, the next tick's permission is what releases it, so the
    // thread must not sleep past that tick.
    if (streamMode() == kStreamSampleRing || (f & kRequestToSend) != 0) {
        return true;
    }
    // Unacknowledged fragments are sent one per tick, and awaiting the play state costs one empty
    // stream packet per tick.
    return StreamsFrames() && ((f & kFragmentsUnacknowledged) != 0 || AwaitingPlayState());
}

// Returns a time later than nowMs in every case, so an overdue action yields the next millisecond
// and not a timer that fires immediately over and over.
uint64_t Worker::NextWakeMs(uint64_t nowMs) const {
    if (NeedsEveryTick()) {
        return nowMs + 1;
    }
    const uint32_t now = static_cast<uint32_t>(nowMs);
    uint64_t wake = nowMs + kMaxSleepMs;
    // The 32-bit subtraction stays right when the counter wraps: since 0xFFFFFFFB and now 5 give
    // 10 ms. With nowMs 1000, since 995 and a period of 20, the elapsed time is 5 and the wake is
    // 1015; with since 970 it is overdue and becomes 1001.
    auto dueAt = [&](uint32_t since, uint32_t period) {
        const uint32_t elapsed = now - since;
        const uint64_t at = elapsed >= period ? nowMs + 1 : nowMs + (period - elapsed);
        wake = std::min(wake, at);
    };
    const uint16_t f = flags();
    // Before the first send requestSendTime_ still belongs to an earlier request, so the time-out
    // counts only once this one has gone out.
    if ((f & kRequestWaiting) != 0 && requestSentOnce_) {
        dueAt(requestSendTime_, requestTimeout_);
    }
    const uint8_t output = outputMode();
    const uint8_t stream = streamMode();
    const bool keepAlives =
        (output == kOutputNetworkStreaming && stream != kStreamBufferedFrames) ||
        output == kOutputBootLoader;
    // Keep-alives and empty stream packets share one period and both hold back while fragments are
    // unacknowledged, as in SendNext.
    if ((keepAlives || (StreamsFrames() && stream == kStreamBufferedFrames)) &&
        (f & kFragmentsUnacknowledged) == 0) {
        dueAt(lastStreamSideTime_, kStreamSidePeriodMs);
    }
    if (output == kOutputNetworkStreaming &&
        slot_.dmx.dmxOutputChanged.load(std::memory_order_relaxed)) {
        dueAt(slot_.dmx.lastDmxOutputTime, kDmxPeriodMs);
    }
    if (output == kOutputRecordingSource && slot_.connection.recordingFlag.load(std::memory_order_relaxed)) {
        dueAt(lastRecordingTime_, kRecordingPeriodMs);
    }
    // A count-down deadline that has already passed is moved to the next millisecond; without this
    // floor the timer would be armed in the past.
    if (remainingDeadlineMs_ != 0) {
        wake = std::min(wake, std::max(remainingDeadlineMs_, nowMs + 1));
    }
    return wake;
}

// Splits the absolute time: 12345 ms becomes 12 s and 345000000 ns. A value of zero would disarm
// the timer, but NextWakeMs returns at least 1.
void Worker::ArmTimer(uint64_t wakeMs) {
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(wakeMs / 1000);
    when.it_value.tv_nsec = static_cast<long>(wakeMs % 1000) * 1000000L;
    timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

void Worker::Run() {
    if (!SetUp()) {
        TearDown();
        return;
    }
    epoll_event ready[8];
    uint64_t armedMs = 0;
    // Both conditions are read again after each wake. The timer is armed at most kMaxSleepMs
    // ahead, so a stop is noticed within about that time even when the wake event was not
    // signalled.
    while (slot_.connection.workerStopRequest.load(std::memory_order_acquire) == 0 &&
           slot_.connection.workerGeneration.load(std::memory_order_acquire) == generation_) {
        const uint64_t wakeMs = NextWakeMs(MonotonicMs());
        // Many wakes leave the deadline unchanged, and then the system call is saved.
        if (wakeMs != armedMs) {
            ArmTimer(wakeMs);
            armedMs = wakeMs;
        }
        // Waits without a time-out of its own and relies on the timer armed above to end the
        // sleep. Eight entries are enough for the six watched descriptors.
        const int count = epoll_wait(epoll_, ready, 8, -1);
        if (count < 0) {
            continue;  // EINTR
        }
        // Only what epoll reported is touched: idle devices cost a few system calls per wake.
        bool datagrams = false, timer = false, frame = false, request = false, dmx = false,
             wake = false;
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            datagrams |= fd == socket_.fd();
            timer |= fd == timer_;
            frame |= fd == slot_.frames.newFrameEvent.fd();
            request |= fd == slot_.handOff.requestEvent.fd();
            dmx |= fd == slot_.dmx.dmxEvent.fd();
            wake |= fd == slot_.connection.workerWakeEvent.fd();
        }
        if (timer) {
            uint64_t expirations = 0;
            if (read(timer_, &expirations, sizeof expirations) > 0) {
                armedMs = 0;  // a fired timer is no longer armed
            }
        }
        // 1. Datagrams from the device.
        while (datagrams) {
            const int length = socket_.Receive(receive_, sizeof receive_);
            if (length < 0) {
                break;
            }
            const uint32_t now = MilliTime();
            OnReceive(static_cast<size_t>(length), now);
            AfterEvent(now);
        }
        // 3. Ticks (2, send completion, happens inline: sends on a UDP socket complete at once).
        const uint64_t nowMs = MonotonicMs();
        // Other events can wake the thread several times within one millisecond; those wakes must
        // not count as ticks, or each would grant another packet.
        if (nowMs > lastTickMs_) {
            const uint32_t elapsed = static_cast<uint32_t>(nowMs - lastTickMs_);
            lastTickMs_ = nowMs;
            const uint32_t now = static_cast<uint32_t>(nowMs);
            if (streamMode() == kStreamSampleRing) {
                // Ticks the thread was late for still count: each paces one sample block.
                const uint32_t ticks = std::min(elapsed, kMaxCatchUpTicks);
                for (uint32_t i = 0; i < ticks; ++i) {
                    OnTick(now, 1);
                    AfterEvent(now);
                }
            } else {
                // Outside sample mode a late wake is one tick with the whole delay: 3 ms late
                // gives one call with elapsedMs 3 and permission for one packet, where sample mode
                // makes three calls.
                OnTick(now, elapsed);
                AfterEvent(now);
            }
        }
        // 4. New frame; 5. new request.
        if (frame && slot_.frames.newFrameEvent.Wait(0)) {
            OnNewFrame();
            AfterEvent(MilliTime());
        }
        if (request && slot_.handOff.requestEvent.Wait(0)) {
            OnNewRequest();
            AfterEvent(MilliTime());
        }
        // There is nothing to do for the event itself: SendNext looks at dmxOutputChanged.
        // AfterEvent lets the values go out now if this tick's permission is still unused.
        if (dmx && slot_.dmx.dmxEvent.Wait(0)) {
            AfterEvent(MilliTime());
        }
        // The signal is consumed so that epoll stops reporting it; its meaning lies in the loop
        // condition, which is tested next.
        if (wake) {
            slot_.connection.workerWakeEvent.Wait(0);
        }
    }
    TearDown();
}

// Matches a datagram to the packet it answers, updates timing and device state, and then treats it
// as a request's reply or as a stream acknowledgement according to the kind recorded at sending.
void Worker::OnReceive(size_t length, uint32_t now) {
    slot_.statistics.statReceiveCount.fetch_add(1, std::memory_order_relaxed);
    const uint16_t headerLength = slot_.device.replyHeaderLength;
    if (length < headerLength) {
        return;
    }
    // The counter is taken from the datagram before UnprotectReply runs, because the entry it
    // finds holds the replyBits which that call needs. Datagrams without an entry are dropped
    // here.
    SentEntry* entry = sent_.Find(GetU32(receive_) & 0x7FFFFFFFu);
    if (entry == nullptr) {
        return;
    }
    entry->active = 0;
    const uint32_t replyTime = now - entry->sendTime;
    // Moving average: with a weight of 0.1, an average of 4 ms and a reply after 14 ms, the new
    // value is 1.4 + 3.6 = 5 ms.
    const double average = slot_.statistics.replyTimeAverage.load(std::memory_order_relaxed);
    slot_.statistics.replyTimeAverage.store(
        replyTime * slot_.statistics.replyTimeWeight + (1.0 - slot_.statistics.replyTimeWeight) * average,
        std::memory_order_relaxed);
    for (ReplyTimeBin& bin : slot_.statistics.replyTimeHistogram) {
        if (bin.upperBoundMs >= replyTime) {
            bin.count.fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
    slot_.connection.lastReplyTime.store(now, std::memory_order_relaxed);
    UnprotectReply(receive_, length, entry->replyBits,
                   ProtectionContext{slot_.connection.keystream, PacketKey(), slot_.connection.connectionKey});
    ReplyHeader header;
    ParseReplyHeader(receive_, length, headerLength, header);
    slot_.device.deviceState.store(header.deviceState(), std::memory_order_relaxed);

    const uint8_t replyOption = sent_kind::ReplyOption(entry->kind);
    // Replies to requests are left out, so their bytes reach the caller whole. For the others,
    // length is cut to the part before the DMX input section, and the acknowledgement below is
    // parsed with that shorter length.
    if (entry->kind != sent_kind::kRequest &&
        wire::DmxInputExpected(replyOption, header, headerLength)) {
        wire::DmxInputSection section;
        if (wire::ParseDmxInputSection(receive_, length, headerLength, section)) {
            std::lock_guard<std::mutex> guard(slot_.frames.frameMutex);
            std::memcpy(slot_.dmx.dmxInput, section.data, section.length);
            slot_.dmx.dmxInputLength = section.length;
            length = section.replyLength;
        }
    }
    if (headerLength == kReplyHeaderLengthVariant1 && header.frameRepeated != 0) {
        slot_.statistics.statFrameRepetitions.fetch_add(1, std::memory_order_relaxed);
    }
    if (streamMode() == kStreamBufferedFrames && headerLength == kReplyHeaderLengthVariant1) {
        for (int i = 0; i < kStreamBufferCount; ++i) {
            StreamBuffer& buffer = slot_.streams.streamBuffers[i];
            // Testing inUse keeps a cleared record from matching by a leftover identifier.
            if (buffer.inUse && buffer.identifier == header.playingBufferId) {
                slot_.streams.playingBuffer.store(static_cast<uint8_t>(i));
                playingStarted_ = true;
                // Reply after reply can name the same buffer; the exchange lets the first one
                // signal and silences the rest.
                if (!buffer.doneSignalled.exchange(1)) {
                    slot_.streams.bufferDoneEvent.Set();
                }
                // The count describes the moment the device answered, so a slow reply is ignored
                // as stale. 300 points at 30000 per second give 300 * 1000 / 30000 + 1 = 11 ms.
                // The added 1 covers the rounding and keeps the result above zero; the cap fits
                // the signed 16-bit field.
                if (replyTime <= 1 && buffer.pointsPerSecond != 0) {
                    const uint32_t remaining =
                        header.pointsRemaining * 1000u / buffer.pointsPerSecond + 1;
                    buffer.remainingMs = static_cast<int16_t>(std::min<uint32_t>(remaining, 32767));
                    // Based on the last tick and not on the current time, so that deadline and
                    // count-down end together: with the last tick at 5000 and 11 ms left, the wake
                    // at 5011 subtracts exactly 11.
                    remainingDeadlineMs_ = lastTickMs_ + static_cast<uint64_t>(buffer.remainingMs);
                }
                break;
            }
        }
    }

    if (entry->kind == sent_kind::kRequest) {
        // Only the request in progress may complete; a late answer to an earlier one whose
        // entry is still active must not hand its bytes to the next caller.
        if (entry->sequence == requestSequence_ && Has(kRequestWaiting)) {
            std::memcpy(slot_.handOff.replyBuffer, receive_, length);
            CompleteRequest(static_cast<uint16_t>(length));
        }
    } else if (sent_kind::IsStream(entry->kind)) {
        wire::StreamAck ack;
        if (!wire::ParseStreamAck(receive_, length, headerLength, ack)) {
            return;
        }
        slot_.statistics.statDeviceReceiveCount.store(ack.receiveCounter, std::memory_order_relaxed);
        const int sending = slot_.streams.sendingBuffer.load();
        for (int i = 0; i < kStreamBufferCount; ++i) {
            StreamBuffer& buffer = slot_.streams.streamBuffers[i];
            if (!buffer.inUse || buffer.identifier != entry->sequence) {
                continue;
            }
            // Replaces the old mask instead of adding to it, so the latest report that arrives
            // decides which fragments SendFragment repeats.
            buffer.acknowledgedMask = ack.fragmentMask;
            // Three fragments give binary 111. Thirty-two are handled apart because shifting a
            // 32-bit value by 32 is undefined.
            const uint32_t all =
                buffer.fragmentCount >= 32 ? 0xFFFFFFFFu : (1u << buffer.fragmentCount) - 1;
            // A late acknowledgement for an older buffer may update that record, but it must not
            // end the sending of the current one.
            if (buffer.acknowledgedMask == all && i == sending) {
                ClearFlags(kBufferSending | kFragmentsUnacknowledged);
            }
            break;
        }
    }
}

// Ends the request with a reply length, where 0 tells the caller there is no reply. The length is
// stored before the event is signalled, since the caller may read it as soon as it wakes. Clearing
// kRequestToSend also cancels a resend that was queued just before the reply came.
void Worker::CompleteRequest(uint16_t replyLength) {
    slot_.handOff.replyLength = replyLength;
    ClearFlags(kRequestWaiting | kRequestToSend);
    slot_.handOff.doneEvent.Set();
}

void Worker::OnTick(uint32_t now, uint32_t elapsedMs) {
    // A resend that is queued but not yet out must not use up another retry on each tick, hence
    // the test for kRequestToSend. With a time-out of 50 ms and a count of 3, sends go out at
    // about 0, 50 and 100 ms and the request fails at about 150 ms; counts of 1 and 0 both mean a
    // single send.
    if (Has(kRequestWaiting) && requestSentOnce_ && !Has(kRequestToSend) &&
        now - requestSendTime_ >= requestTimeout_) {
        if (requestRetries_ > 0) {
            --requestRetries_;
        }
        if (requestRetries_ > 0) {
            SetFlags(kRequestToSend);
        } else {
            CompleteRequest(0);
        }
    }
    switch (streamMode()) {
        case kStreamSampleRing:
            OnSampleTick(now);
            break;
        case kStreamBufferedFrames: {
            SetFlags(kTickPermission);
            StreamBuffer& playing = Playing();
            // A remainingMs of -1 means the device has not reported on this buffer yet, so nothing
            // is counted down.
            if (remainingDeadlineMs_ != 0 && playing.remainingMs > 0) {
                const int32_t left = playing.remainingMs - static_cast<int32_t>(elapsedMs);
                playing.remainingMs = static_cast<int16_t>(std::max(left, 0));
                if (playing.remainingMs == 0) {
                    remainingDeadlineMs_ = 0;
                    // When the playing buffer runs out, a fully sent successor is taken as playing
                    // without waiting for the device to say so. If fragments are still missing,
                    // OnSendCompleted makes the switch after the last one.
                    if (Sending().allSent.load()) {
                        MakeSendingBufferPlay();
                    }
                }
            }
            break;
        }
        default:
            SetFlags(kTickPermission);
            break;
    }
}

void Worker::OnSampleTick(uint32_t now) {
    // Counts on every sample tick, sent or not, because SampleBlockDue derives the pacing from it;
    // it wraps from 65535 to 0.
    const uint16_t tick = ++slot_.samples.sampleTick;
    bool extra = false;
    const bool due =
        SampleBlockDue(tick, slot_.samples.samplePacingSelector.load(std::memory_order_relaxed),
                       slot_.samples.sampleCatchUp.load(std::memory_order_relaxed) != 0, extra);
    // Ticks without a block are the ones on which requests and other packets get their turn in
    // sample mode.
    if (!due || !Has(kSendIdle)) {
        SetFlags(kTickPermission);
        return;
    }
    const size_t length = TakeSampleBlock(index_, send_, sampleBlockCounter_, now, extra);
    if (length == 0) {
        return;  // fewer than a block's worth of samples: this tick sends nothing
    }
    ++sampleBlockCounter_;
    ClearFlags(kSendIdle | kTickPermission);
    // Sample blocks bypass SendProtected: they take no packet counter and leave no entry in sent_,
    // so no reply can be matched to them.
    socket_.Send(send_, length);
    lastSend_ = LastSend::Other;
    OnSendCompleted();
}

// Compresses under the mutex so that the frame cannot change halfway for threads that honour it. A
// frame still pending is overwritten, so under load the newest one wins and the older one is not
// sent.
void Worker::OnNewFrame() {
    std::lock_guard<std::mutex> guard(slot_.frames.frameMutex);
    CompressPoints(index_, slot_.frames.frame, slot_.frames.compressed, slot_.frames.framePointCount,
                   slot_.frames.framePointsPerSecond, 0);
    slot_.frames.compressed.frameNumber = slot_.frames.frameNumber.load(std::memory_order_relaxed);
    slot_.frames.compressedPending.store(1, std::memory_order_relaxed);
}

// Takes a private copy of the request, so resends do not depend on the hand-off buffer. The modulo
// keeps the class number inside the table.
void Worker::OnNewRequest() {
    const ExchangeClass& row = slot_.connection.exchangeClasses[slot_.handOff.requestClass % kExchangeClassCount];
    requestTimeout_ = row.timeoutMs & 0xFFFFu;
    requestRetries_ = row.retries & 0xFFFFu;
    requestProtection_ = row.protectionFlags;
    requestLength_ = slot_.handOff.requestLength;
    // A shorter request would leave the flags read at offset 12 without a complete header around
    // them, and a longer one would overrun request_. Either way the caller is woken with length 0.
    if (requestLength_ < wire::kCommonHeaderLength || requestLength_ > sizeof request_) {
        CompleteRequest(0);
        return;
    }
    std::memcpy(request_, slot_.handOff.request, requestLength_);
    requestAsksReply_ = (GetU16(request_ + 12) & wire::kFlagReplyRequested) != 0;
    PutU32(request_, 0);
    PutU32(request_ + 4, 0);
    SetFlags(kRequestWaiting | kRequestToSend);
    // The new number makes late replies to the previous request fail the comparison in OnReceive,
    // and clearing requestSentOnce_ keeps the time-out from running on the old send time.
    ++requestSequence_;
    requestSentOnce_ = false;
}

// Turns the pending compressed frame into numbered fragments and a fresh buffer record. It
// overwrites fragments_, so AfterEvent calls it only once the previous buffer's fragments have
// each gone out or been acknowledged.
void Worker::BuildBuffer() {
    const CompressedFrame& frame = slot_.frames.compressed;
    lastBuiltId_ = static_cast<uint16_t>((lastBuiltId_ + 1) % kStreamBufferIdModulus);
    wire::StreamBufferHeader header;
    header.form = static_cast<uint8_t>(frame.form);
    header.bufferId = lastBuiltId_;
    // A rate of 0 is treated as 1 to avoid a division by zero; very low rates make a period beyond
    // 16 bits, which is capped at 0xFFFF.
    const uint32_t pps = std::max<uint32_t>(frame.pointsPerSecond, 1);
    header.pointPeriod =
        static_cast<uint16_t>(std::min<uint32_t>(slot_.device.deviceClockHz / pps, 0xFFFF));
    header.pointCount = static_cast<uint16_t>(frame.pointCount);
    const size_t length =
        wire::WriteStreamBuffer(bufferBytes_, header, frame.data, frame.byteCount);
    const size_t fragmentSize = slot_.connection.maxUdpPayload - wire::kStreamHeaderLength;
    const size_t count = wire::FragmentCount(length, slot_.connection.maxUdpPayload);
    // With a fragmentSize of 1000 and a length of 2500, the offsets are 0, 1000 and 2000 and the
    // lengths 1000, 1000 and 500.
    for (size_t i = 0; i < count; ++i) {
        Fragment& fragment = fragments_[i];
        fragment.offset = static_cast<uint32_t>(i * fragmentSize);
        fragment.length = static_cast<uint16_t>(std::min(fragmentSize, length - fragment.offset));
        std::memcpy(fragment.data, bufferBytes_ + fragment.offset, fragment.length);
    }
    const int chosen = ChooseStreamBufferRecord(slot_.streams.streamBuffers, Playing().identifier,
                                                slot_.streams.sendingBuffer.load());
    StreamBuffer& record = slot_.streams.streamBuffers[chosen];
    record.inUse = 1;
    record.identifier = lastBuiltId_;
    record.frameNumber.store(frame.frameNumber);
    record.fragmentCount = static_cast<uint8_t>(count);
    record.acknowledgedMask = 0;
    record.sentMask = 0;
    record.pointsPerSecond = frame.pointsPerSecond;
    record.pointCount = static_cast<uint16_t>(frame.pointCount);
    record.remainingMs = -1;
    record.allSent.store(0);
    record.doneSignalled.store(0);
    record.nextFragment = 0;
    // Makes SendFragment start at index 0, since (-1 + 1 + count) % count is 0.
    lastFragment_ = -1;
    anyBufferBuilt_ = true;
    // The record is filled in before sendingBuffer names it, so Sending() does not lead to the
    // values of the buffer it held before.
    slot_.streams.sendingBuffer.store(static_cast<uint8_t>(chosen));
    SetFlags(kBufferSending | kFragmentsUnacknowledged);
    slot_.frames.compressedPending.store(0, std::memory_order_relaxed);
}

void Worker::AfterEvent(uint32_t now) {
    // kBufferSending clears once each fragment has gone out, even if some are unacknowledged. A
    // newer frame then replaces the buffer, and the missing fragments of the old one are no longer
    // repeated.
    if (slot_.frames.compressedPending.load(std::memory_order_relaxed) && Has(kSendIdle) &&
        !Has(kBufferSending)) {
        BuildBuffer();
    }
    if (Has(kSendIdle | kTickPermission)) {
        SendNext(now);
    }
}

// Picks at most one packet, by priority: a request goes ahead of everything else, and fragments
// follow DMX and keep-alives. Whatever is passed over is tested again after a later event that
// finds permission.
bool Worker::SendNext(uint32_t now) {
    const uint16_t f = flags();
    const uint8_t output = outputMode();
    const uint8_t stream = streamMode();
    const uint8_t option = slot_.streams.replyOption;
    // a. The request a command handed over.
    if ((f & kRequestToSend) != 0) {
        SendRequest(now);
        return true;
    }
    // b. DMX output values.
    if (output == kOutputNetworkStreaming && slot_.dmx.dmxOutputChanged.load() &&
        now - slot_.dmx.lastDmxOutputTime >= kDmxPeriodMs && (f & kBufferSending) == 0) {
        // Cleared before the values are read: a change made meanwhile sets it again and leads to
        // another packet, whereas clearing it afterwards could lose that change.
        slot_.dmx.dmxOutputChanged.store(0);
        slot_.dmx.lastDmxOutputTime = now;
        {
            std::lock_guard<std::mutex> guard(slot_.frames.frameMutex);
            wire::BuildDmxOutputPacket(send_, option, slot_.dmx.dmxOutputAddress, slot_.dmx.dmxOutput);
        }
        // A DMX packet also serves as a sign of life, so the next keep-alive moves a full period
        // away.
        lastStreamSideTime_ = now;
        SendProtected(wire::kDmxOutputPacketLength,
                      slot_.connection.exchangeClasses[kClassStream].protectionFlags,
                      sent_kind::DmxOrKeepAlive(option), lastBuiltId_, now);
        return true;
    }
    // c. Keep-alive.
    const bool keepAlives =
        (output == kOutputNetworkStreaming && stream != kStreamBufferedFrames) ||
        output == kOutputBootLoader;
    if (keepAlives && (f & kFragmentsUnacknowledged) == 0 &&
        now - lastStreamSideTime_ >= kStreamSidePeriodMs) {
        lastStreamSideTime_ = now;
        const size_t length = wire::BuildKeepAlive(send_, option);
        SendProtected(length, slot_.connection.exchangeClasses[kClassStream].protectionFlags,
                      sent_kind::DmxOrKeepAlive(option), lastBuiltId_, now);
        return true;
    }
    // d. Fragments, and empty stream packets that fetch the play-out state.
    if (StreamsFrames()) {
        if ((f & kFragmentsUnacknowledged) != 0) {
            SendFragment(now);
            return true;
        }
        if (stream == kStreamBufferedFrames &&
            (AwaitingPlayState() || now - lastStreamSideTime_ >= kStreamSidePeriodMs)) {
            SendEmptyStreamPacket(true, now);
            return true;
        }
    }
    // e. The recording keep-alive.
    if (output == kOutputRecordingSource && slot_.connection.recordingFlag.load() &&
        now - lastRecordingTime_ >= kRecordingPeriodMs) {
        lastRecordingTime_ = now;
        SendEmptyStreamPacket(false, now);
        return true;
    }
    return false;
}

// Common path for everything except sample blocks: number the packet in send_, protect it, record
// it for the reply, and send it. Callers set lastSend_ and their flags first, because
// OnSendCompleted runs before this returns.
void Worker::SendProtected(size_t length, uint32_t classFlags, uint16_t kind, uint16_t sequence,
                           uint32_t now) {
    const uint32_t counter = slot_.connection.packetCounter;
    // The counter stays within 31 bits, going from 0x7FFFFFFF back to 0, to match the mask that
    // OnReceive applies to replies.
    slot_.connection.packetCounter = counter >= 0x7FFFFFFFu ? 0 : counter + 1;
    PutU32(send_ + 8, counter);
    const uint32_t replyBits =
        ProtectPacket(send_, length, classFlags,
                      ProtectionContext{slot_.connection.keystream, PacketKey(), slot_.connection.connectionKey});
    slot_.statistics.statSendCount.fetch_add(1, std::memory_order_relaxed);
    sent_.Add(counter, now, sequence, kind, replyBits, requestSequence_);
    // OnSendCompleted gives kSendIdle back at once, but kTickPermission returns only with a tick;
    // this is what limits sending to one packet per tick.
    ClearFlags(kSendIdle | kTickPermission);
    // A failed send counts as a lost datagram: the time-out and resend logic recover from both.
    socket_.Send(send_, length);
    OnSendCompleted();
}

void Worker::SendRequest(uint32_t now) {
    // Copies afresh on each attempt, because send_ is shared with other packets and protected in
    // place. Each attempt gets its own packet counter, so its reply time is measured from the
    // right send.
    std::memcpy(send_, request_, requestLength_);
    if (requestAsksReply_) {
        slot_.statistics.statSendReplyRequests.fetch_add(1, std::memory_order_relaxed);
    }
    ClearFlags(kRequestToSend);
    SetFlags(kRequestSent);
    requestSendTime_ = now;
    requestSentOnce_ = true;
    lastSend_ = LastSend::Request;
    SendProtected(requestLength_, requestProtection_, sent_kind::kRequest, requestSequence_, now);
}

void Worker::SendFragment(uint32_t now) {
    StreamBuffer& buffer = Sending();
    const int count = buffer.fragmentCount;
    int chosen = -1;
    // Searches from the fragment after the last one sent, so repeats go round instead of sticking
    // to the lowest index. With four fragments, the last being 2 and mask binary 1001, it skips 3
    // and 0 and picks 1. The final step returns to the last one itself, and a count of 0 skips the
    // loop and its modulo.
    for (int step = 1; step <= count; ++step) {
        const int candidate = (lastFragment_ + step + count) % count;
        if ((buffer.acknowledgedMask & (1u << candidate)) == 0) {
            chosen = candidate;
            break;
        }
    }
    // With nothing left to repeat no packet goes out, and the tick's permission stays available.
    if (chosen < 0) {
        ClearFlags(kFragmentsUnacknowledged);
        return;
    }
    lastFragment_ = chosen;
    const Fragment& fragment = fragments_[chosen];
    wire::FragmentHeader header;
    header.bufferId = buffer.identifier;
    header.fragmentIndex = static_cast<uint8_t>(chosen);
    header.fragmentCount = static_cast<uint16_t>(count);
    header.byteOffset = fragment.offset;
    header.fragmentLength = fragment.length;
    const size_t length =
        wire::BuildStreamFragment(send_, slot_.streams.replyOption, header, fragment.data);
    slot_.statistics.statSendReplyRequests.fetch_add(1, std::memory_order_relaxed);
    lastStreamSideTime_ = now;
    lastSend_ = LastSend::Fragment;
    SendProtected(length, slot_.connection.exchangeClasses[kClassStream].protectionFlags,
                  sent_kind::Stream(slot_.streams.replyOption), buffer.identifier, now);
}

void Worker::SendEmptyStreamPacket(bool withReply, uint32_t now) {
    const uint8_t option = withReply ? slot_.streams.replyOption.load() : uint8_t{0};
    // Carries the latest buffer's number, which is also stored as the sequence, so the
    // acknowledgement in the reply finds the same record as a fragment's would.
    const size_t length =
        wire::BuildEmptyStreamPacket(send_, withReply ? wire::ReplyOptionFlags(option) : 0,
                                     lastBuiltId_, Sending().fragmentCount);
    // The recording keep-alive asks for no reply and has its own timer, so it leaves the stream
    // period alone.
    if (withReply) {
        slot_.statistics.statSendReplyRequests.fetch_add(1, std::memory_order_relaxed);
        lastStreamSideTime_ = now;
    }
    lastSend_ = LastSend::Other;
    SendProtected(length, slot_.connection.exchangeClasses[kClassStream].protectionFlags,
                  sent_kind::Stream(option), lastBuiltId_, now);
}

// Can run before the device names the buffer itself; doneSignalled makes sure that the later reply
// does not signal the same buffer twice.
void Worker::MakeSendingBufferPlay() {
    const uint8_t sending = slot_.streams.sendingBuffer.load();
    slot_.streams.playingBuffer.store(sending);
    StreamBuffer& buffer = slot_.streams.streamBuffers[sending];
    if (!buffer.doneSignalled.exchange(1)) {
        slot_.streams.bufferDoneEvent.Set();
    }
}

void Worker::OnSendCompleted() {
    // A request that expects no reply is finished as soon as it is sent, so its caller is released
    // here with length 0.
    if (Has(kRequestSent)) {
        ClearFlags(kRequestSent);
        if (!requestAsksReply_) {
            ClearFlags(kRequestWaiting);
            slot_.handOff.replyLength = 0;
            slot_.handOff.doneEvent.Set();
        }
    } else if (lastSend_ == LastSend::Fragment) {
        StreamBuffer& buffer = Sending();
        // Repeats set a bit that is already set, so allSent turns to 1 once per buffer, after each
        // fragment has gone out at least once.
        buffer.sentMask |= 1u << lastFragment_;
        const uint32_t all =
            buffer.fragmentCount >= 32 ? 0xFFFFFFFFu : (1u << buffer.fragmentCount) - 1;
        if (buffer.sentMask == all && !buffer.allSent.load()) {
            buffer.allSent.store(1);
            ClearFlags(kBufferSending);
            // In plain-frame mode a fully sent buffer counts as playing straight away. In buffered
            // mode it takes over here only if the playing buffer has already run out; otherwise
            // OnTick does it at the end of the count-down.
            if (Playing().remainingMs == 0 || streamMode() == kStreamPlainFrames) {
                MakeSendingBufferPlay();
            }
        }
    }
    lastSend_ = LastSend::None;
    SetFlags(kSendIdle);
}

}  // namespace

// Blocks for the worker's whole life and returns when a stop is requested, the generation moves on
// or SetUp fails.
void TransportWorker(int slotIndex) {
    // About 200 KB of buffers: on the heap once per worker, not on a thread stack that a
    // platform may keep small, and never per packet.
    auto worker = std::make_unique<Worker>(slotIndex);
    worker->Run();
}

}  // namespace vorix
