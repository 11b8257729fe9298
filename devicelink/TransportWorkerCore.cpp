/*
 * Runs one device slot's traffic as a state machine driven by Step: received datagrams, elapsed
 * ticks, new frames and new requests each change state, and AfterEvent then builds a stream buffer
 * or sends a packet if one is due. Every packet sent through SendProtected is recorded in the sent
 * table under its counter, and OnReceive uses that record to unprotect a reply and route it to the
 * waiting request or the stream buffer. A frame moves from compression to fragments, then to
 * acknowledgement and play-out. Start must run first, since Step measures elapsed time from the
 * tick it records.
 */
#include "devicelink/TransportWorkerCore.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "devicelink/ByteOrder.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/DmxPackets.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/PointCompression.h"
#include "devicelink/ReplyHeader.h"
#include "devicelink/SampleOutput.h"
#include "devicelink/SamplePackets.h"
#include "devicelink/StreamBufferChoice.h"
#include "devicelink/Transport.h"

namespace vorix {
namespace {

// Inclusive upper bounds in ms. They must stay ascending, because OnReceive counts a reply in the
// first bin whose bound is at least its time: a 6 ms reply lands in the bin of 7.
constexpr uint32_t kHistogramBounds[kHistogramBins] = {1,  2,  3,  4,   5,   7,    10,     15,
                                                       25, 40, 70, 150, 500, 2000, 1000000};
constexpr uint32_t kStreamSidePeriodMs = 20;  // keep-alive and empty stream packets
constexpr uint32_t kDmxPeriodMs = 20;
constexpr uint32_t kRecordingPeriodMs = 240;
// Limits the sample ticks made up in one go. After a longer stall the surplus is dropped, so the
// device doesn't get an unbounded burst of blocks.
constexpr uint32_t kMaxCatchUpTicks = 20;

}  // namespace

// The bits overlap on purpose. A buffer in Sending sets both buffer bits and one in AllSent only
// the unacknowledged bit; a request in ToSend sets the waiting and to-send bits, one in Waiting
// the waiting bit alone.
uint16_t WorkerFlagWord(bool sendIdle, bool tickPermission, StreamBufferState sendingBuffer,
                        RequestState request) {
    using namespace worker_flags;
    uint16_t word = 0;
    word |= sendIdle ? kSendIdle : 0;
    word |= tickPermission ? kTickPermission : 0;
    word |= sendingBuffer == StreamBufferState::Sending ? kBufferSending : 0;
    word |=
        sendingBuffer == StreamBufferState::Sending || sendingBuffer == StreamBufferState::AllSent
            ? kFragmentsUnacknowledged
            : 0;
    word |= request != RequestState::Idle ? kRequestWaiting : 0;
    word |= request == RequestState::ToSend ? kRequestToSend : 0;
    word |= request == RequestState::Sent ? kRequestSent : 0;
    return word;
}

TransportWorkerCore::TransportWorkerCore(int slotIndex, DatagramSocket& socket,
                                         const MonotonicClock& clock)
    : index_(slotIndex), slot_(Devices().slots[slotIndex]), socket_(socket), clock_(clock) {}

void TransportWorkerCore::Start() {
    sent_.Clear();
    for (StreamBuffer& buffer : slot_.streams.streamBuffers) {
        buffer.Clear();
    }
    for (int i = 0; i < kHistogramBins; ++i) {
        slot_.statistics.replyTimeHistogram[i].upperBoundMs = kHistogramBounds[i];
    }
    // The start time 0 given here is a placeholder, replaced below once the clock has been read.
    ZeroStatistics(0);
    slot_.streams.sendingBuffer.store(0);
    slot_.streams.playingBuffer.store(0);
    slot_.frames.compressedPending.store(0);
    sendIdle_ = true;
    tickPermission_ = false;
    request_ = RequestState::Idle;
    PublishFlags();
    const uint64_t nowMs = clock_.NowMs();
    slot_.statistics.statStartTime.store(static_cast<uint32_t>(nowMs), std::memory_order_relaxed);
    // Starting both periods now puts the first keep-alive or recording packet one full period
    // after the start.
    lastStreamSideTime_ = static_cast<uint32_t>(nowMs);
    lastRecordingTime_ = static_cast<uint32_t>(nowMs);
    // Without this the first tick would count everything since the clock's zero as elapsed time.
    lastTickMs_ = nowMs;
}

// Leaves the bin bounds and the running reply time average as they are, so a reset on request
// doesn't disturb either.
void TransportWorkerCore::ZeroStatistics(uint32_t now) {
    SlotStatistics& statistics = slot_.statistics;
    for (ReplyTimeBin& bin : statistics.replyTimeHistogram) {
        bin.count.store(0, std::memory_order_relaxed);
    }
    statistics.statSendCount.store(0, std::memory_order_relaxed);
    statistics.statSendReplyRequests.store(0, std::memory_order_relaxed);
    statistics.statReceiveCount.store(0, std::memory_order_relaxed);
    statistics.statDeviceReceiveCount.store(0, std::memory_order_relaxed);
    statistics.statDeviceSendCount.store(0, std::memory_order_relaxed);
    statistics.statFrameRepetitions.store(0, std::memory_order_relaxed);
    statistics.statStartTime.store(now, std::memory_order_relaxed);
}

void TransportWorkerCore::PublishFlags() {
    slot_.frames.workerFlags.store(
        WorkerFlagWord(sendIdle_, tickPermission_, SendingState(), request_),
        std::memory_order_relaxed);
}

bool TransportWorkerCore::StreamsFrames() const {
    return outputMode() == kOutputNetworkStreaming || outputMode() == kOutputBatchStreaming;
}

// Buffered frames are left out because their periodic empty stream packets already keep the
// traffic going; see step d of SendNext.
bool TransportWorkerCore::SendsKeepAlives() const {
    const uint8_t output = outputMode();
    return (output == kOutputNetworkStreaming && streamMode() != kStreamBufferedFrames) ||
           output == kOutputBootLoader;
}

// Turns true with the first BuildBuffer and ends when OnPlayState first finds the buffer the
// device names. Later buffers don't bring it back.
bool TransportWorkerCore::AwaitingPlayState() const {
    return streamMode() == kStreamBufferedFrames && anyBufferBuilt_ && !playingStarted_;
}

// A waiting frame counts too: its event is already consumed, so nothing but the next tick would
// retry the frame mutex.
bool TransportWorkerCore::NeedsEveryTick() const {
    if (streamMode() == kStreamSampleRing || request_ == RequestState::ToSend || frameWaiting_) {
        return true;
    }
    return StreamsFrames() && (FragmentsUnacknowledged() || AwaitingPlayState());
}

// Each deadline here mirrors a condition in OnTick or SendNext. A send condition changed there
// must be changed here as well, or the packet goes out late by up to kMaxSleepMs.
uint64_t TransportWorkerCore::NextWakeMs(uint64_t nowMs) const {
    if (NeedsEveryTick()) {
        return nowMs + 1;
    }
    const uint32_t now = static_cast<uint32_t>(nowMs);
    uint64_t wake = nowMs + kMaxSleepMs;
    auto dueAt = [&](uint32_t since, uint32_t period) {
        // Unsigned subtraction stays right when the 32-bit time wraps. With since 100, period 20
        // and now 112, 12 ms have elapsed and the wake is 8 ms away; an overdue deadline gives the
        // next millisecond, not a time in the past.
        const uint32_t elapsed = now - since;
        const uint64_t at = elapsed >= period ? nowMs + 1 : nowMs + (period - elapsed);
        wake = std::min(wake, at);
    };
    if (request_ == RequestState::Waiting) {
        dueAt(requestSendTime_, requestTimeout_);
    }
    const uint8_t output = outputMode();
    // While fragments are unacknowledged SendNext holds these packets back, so waking for them
    // would achieve nothing.
    if ((SendsKeepAlives() || (StreamsFrames() && streamMode() == kStreamBufferedFrames)) &&
        !FragmentsUnacknowledged()) {
        dueAt(lastStreamSideTime_, kStreamSidePeriodMs);
    }
    if (output == kOutputNetworkStreaming &&
        slot_.dmx.dmxOutputChanged.load(std::memory_order_relaxed)) {
        dueAt(slot_.dmx.lastDmxOutputTime, kDmxPeriodMs);
    }
    if (output == kOutputRecordingSource &&
        slot_.connection.recordingFlag.load(std::memory_order_relaxed)) {
        dueAt(lastRecordingTime_, kRecordingPeriodMs);
    }
    if (remainingDeadlineMs_ != 0 && CountDownStartsABuffer()) {
        wake = std::min(wake, std::max(remainingDeadlineMs_, nowMs + 1));
    }
    return wake;
}

// False when MakeSendingBufferPlay would change nothing: the buffer is already the playing one and
// its done event has been signalled.
bool TransportWorkerCore::CountDownStartsABuffer() const {
    const uint8_t sending = slot_.streams.sendingBuffer.load();
    const StreamBuffer& buffer = slot_.streams.streamBuffers[sending];
    return buffer.AllSent() &&
           (sending != slot_.streams.playingBuffer.load() || buffer.doneSignalled.load() == 0);
}

// The count must reach 0 even if no tick ran at the deadline, because OnSendCompleted reads 0 as
// "the playing buffer has ended" and then starts the next one at once. When a buffer is waiting to
// start, the count is left for OnTick, which also performs that start.
void TransportWorkerCore::EndLapsedCountDown(uint64_t nowMs) {
    // What the tick at the count-down's end would have done, buffer start aside.
    if (remainingDeadlineMs_ == 0 || nowMs < remainingDeadlineMs_ ||
        streamMode() != kStreamBufferedFrames || Playing().remainingMs <= 0 ||
        CountDownStartsABuffer()) {
        return;
    }
    Playing().remainingMs = 0;
    remainingDeadlineMs_ = 0;
}

void TransportWorkerCore::Step(const WorkerWake& wake) {
    // 0. A play-out count-down that ran out while nothing was waiting for it.
    EndLapsedCountDown(clock_.NowMs());
    // 1. Datagrams from the device, until a batch comes back short (nothing more waits).
    for (bool more = wake.datagrams; more;) {
        const int count = socket_.ReceiveMany(&receiveBatch_[0][0], kDatagramBuffer,
                                              receiveLengths_, kReceiveBatch);
        // A full batch may have left more datagrams queued, so the loop asks again; a count below
        // kReceiveBatch ends it.
        more = count == kReceiveBatch;
        for (int i = 0; i < count; ++i) {
            receive_ = receiveBatch_[i];
            const uint32_t now = static_cast<uint32_t>(clock_.NowMs());
            OnReceive(receiveLengths_[i], now);
            // Runs after each datagram because an acknowledgement or a completed request can
            // change what is due next. It still sends nothing unless an earlier tick's permission
            // is unused.
            AfterEvent(now);
        }
    }
    // 3. Ticks (2, send completion, happens inline: sends on a datagram socket complete at once).
    OnTicks(clock_.NowMs());
    // 4. New frame; 5. new request.
    if (wake.frame && slot_.frames.newFrameEvent.Wait(0)) {
        // Remembered in a member because Wait(0) has consumed the event. If the mutex is held now,
        // later steps retry without a new wake.
        frameWaiting_ = true;
    }
    if (frameWaiting_ && OnNewFrame()) {
        AfterEvent(static_cast<uint32_t>(clock_.NowMs()));
    }
    if (wake.request && slot_.handOff.requestEvent.Wait(0)) {
        OnNewRequest();
        AfterEvent(static_cast<uint32_t>(clock_.NowMs()));
    }
    // The event only prompts a look: SendNext decides from dmxOutputChanged and the spacing
    // whether a packet goes out.
    if (wake.dmx && slot_.dmx.dmxEvent.Wait(0)) {
        AfterEvent(static_cast<uint32_t>(clock_.NowMs()));
    }
    PublishFlags();
}

void TransportWorkerCore::OnTicks(uint64_t nowMs) {
    // Several wakes within one millisecond count as one tick, so they can't grant a second send
    // permission.
    if (nowMs <= lastTickMs_) {
        return;
    }
    const uint32_t elapsed = static_cast<uint32_t>(nowMs - lastTickMs_);
    lastTickMs_ = nowMs;
    const uint32_t now = static_cast<uint32_t>(nowMs);
    if (streamMode() == kStreamSampleRing) {
        // Ticks the thread was late for still count: each paces one sample block.
        const uint32_t ticks = std::min(elapsed, kMaxCatchUpTicks);
        for (uint32_t i = 0; i < ticks; ++i) {
            // Spreads the late ticks over the milliseconds they belong to: at nowMs 1000 with 3
            // ticks, this yields 998, 999 and 1000. CountBlockLateness measures against these
            // times.
            currentTickMs_ = nowMs - (ticks - 1 - i);
            OnTick(now, 1);
            AfterEvent(now);
        }
    } else {
        // Other modes need no separate ticks: one call takes the whole elapsed time off the
        // play-out count and grants one permission, however late the thread is.
        OnTick(now, elapsed);
        AfterEvent(now);
    }
}

// Handles the datagram at receive_. One shorter than the reply header, or whose counter matches no
// sent entry, adds to the receive count and has no other effect.
void TransportWorkerCore::OnReceive(size_t length, uint32_t now) {
    slot_.statistics.statReceiveCount.fetch_add(1, std::memory_order_relaxed);
    const uint16_t headerLength = slot_.device.replyHeaderLength;
    if (length < headerLength) {
        return;
    }
    // The low 31 bits of the first word carry the counter of the packet being answered;
    // SendProtected keeps counters within that range.
    SentEntry* entry = sent_.Find(GetU32(receive_) & 0x7FFFFFFFu);
    if (entry == nullptr) {
        return;
    }
    entry->active = 0;
    const uint32_t replyTime = now - entry->sendTime;
    // A weighted running average: with weight 0.1, an average of 10 ms and a reply after 20 ms,
    // the new value is 0.1 * 20 + 0.9 * 10 = 11 ms.
    const double average = slot_.statistics.replyTimeAverage.load(std::memory_order_relaxed);
    slot_.statistics.replyTimeAverage.store(replyTime * slot_.statistics.replyTimeWeight +
                                                (1.0 - slot_.statistics.replyTimeWeight) * average,
                                            std::memory_order_relaxed);
    for (ReplyTimeBin& bin : slot_.statistics.replyTimeHistogram) {
        if (bin.upperBoundMs >= replyTime) {
            bin.count.fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
    slot_.connection.lastReplyTime.store(now, std::memory_order_relaxed);
    // Works on the bytes in place with the reply bits saved when the packet was sent, so it has to
    // come before any parsing of the header or the sections.
    UnprotectReply(
        receive_, length, entry->replyBits,
        ProtectionContext{slot_.connection.keystream, PacketKey(), slot_.connection.connectionKey});
    ReplyHeader header;
    ParseReplyHeader(receive_, length, headerLength, header);
    slot_.device.deviceState.store(header.deviceState(), std::memory_order_relaxed);

    const uint8_t replyOption = sent_kind::ReplyOption(entry->kind);
    if (entry->kind != sent_kind::kRequest &&
        wire::DmxInputExpected(replyOption, header, headerLength)) {
        wire::DmxInputSection section;
        if (wire::ParseDmxInputSection(receive_, length, headerLength, section)) {
            std::unique_lock<std::mutex> guard(slot_.frames.frameMutex, std::defer_lock);
            if (LockFrames(guard)) {
                std::memcpy(slot_.dmx.dmxInput, section.data, section.length);
                slot_.dmx.dmxInputLength = section.length;
            }
            // The section is cut off even when the mutex was held and its values were dropped; the
            // code below must see only the length of the reply proper.
            length = section.replyLength;
        }
    }
    if (headerLength == kReplyHeaderLengthVariant1 && header.frameRepeated != 0) {
        slot_.statistics.statFrameRepetitions.fetch_add(1, std::memory_order_relaxed);
    }
    if (streamMode() == kStreamBufferedFrames && headerLength == kReplyHeaderLengthVariant1) {
        OnPlayState(header, replyTime);
    }

    if (entry->kind == sent_kind::kRequest) {
        // Only the request in progress may complete; a late answer to an earlier one whose
        // entry is still active must not hand its bytes to the next caller.
        if (entry->sequence == requestSequence_ && RequestPending()) {
            // The bytes must be in place before CompleteRequest, which releases the waiting
            // caller.
            std::memcpy(slot_.handOff.replyBuffer, receive_, length);
            CompleteRequest(static_cast<uint16_t>(length));
        }
    } else if (sent_kind::IsStream(entry->kind)) {
        OnStreamAck(entry->sequence, length);
    }
}

// Takes the device's word for which buffer plays. An identifier that matches no buffer in use
// leaves everything unchanged.
void TransportWorkerCore::OnPlayState(const ReplyHeader& header, uint32_t replyTime) {
    for (int i = 0; i < kStreamBufferCount; ++i) {
        StreamBuffer& buffer = slot_.streams.streamBuffers[i];
        if (!buffer.InUse() || buffer.identifier != header.playingBufferId) {
            continue;
        }
        slot_.streams.playingBuffer.store(static_cast<uint8_t>(i));
        playingStarted_ = true;
        // The exchange signals the done event once per built buffer, although many replies name
        // the same buffer and MakeSendingBufferPlay may have signalled it already.
        if (!buffer.doneSignalled.exchange(1)) {
            slot_.streams.bufferDoneEvent.Set();
        }
        // Only a quick reply updates the count, since the remaining points in a slow one are
        // already out of date. For 500 points at 30000 per second this gives 500000 / 30000 + 1 =
        // 17 ms; the added 1 rounds up and keeps the count above 0.
        if (replyTime <= 1 && buffer.pointsPerSecond != 0) {
            const uint32_t remaining = header.pointsRemaining * 1000u / buffer.pointsPerSecond + 1;
            buffer.remainingMs = static_cast<int16_t>(std::min<uint32_t>(remaining, 32767));
            // Counted from the last tick, not from now, because OnTick subtracts all time since
            // that tick. With a last tick at 1000 and 5 ms remaining, the deadline is 1005 and the
            // count reaches 0 there too.
            remainingDeadlineMs_ = lastTickMs_ + static_cast<uint64_t>(buffer.remainingMs);
        }
        return;
    }
}

// The buffer identifier comes from the sent entry, so an acknowledgement of a buffer whose record
// has since been reused finds no match and is dropped.
void TransportWorkerCore::OnStreamAck(uint16_t bufferId, size_t length) {
    wire::StreamAck ack;
    if (!wire::ParseStreamAck(receive_, length, slot_.device.replyHeaderLength, ack)) {
        return;
    }
    slot_.statistics.statDeviceReceiveCount.store(ack.receiveCounter, std::memory_order_relaxed);
    for (StreamBuffer& buffer : slot_.streams.streamBuffers) {
        if (!buffer.InUse() || buffer.identifier != bufferId) {
            continue;
        }
        // Replaces the mask instead of merging it: the device reports its full set each time, and
        // SendFragment resends whatever is missing from the latest report.
        buffer.acknowledgedMask = ack.fragmentMask;
        const StreamBufferState state = buffer.state.load(std::memory_order_relaxed);
        if (buffer.acknowledgedMask == buffer.AllFragments() &&
            (state == StreamBufferState::Sending || state == StreamBufferState::AllSent)) {
            buffer.state.store(StreamBufferState::Acknowledged, std::memory_order_release);
        }
        return;
    }
}

// A length of 0 tells the caller there is no reply. The length must be stored before the event is
// set, since the caller may run at once.
void TransportWorkerCore::CompleteRequest(uint16_t replyLength) {
    slot_.handOff.replyLength = replyLength;
    request_ = RequestState::Idle;
    slot_.handOff.doneEvent.Set();
}

void TransportWorkerCore::OnTick(uint32_t now, uint32_t elapsedMs) {
    if (request_ == RequestState::Waiting && now - requestSendTime_ >= requestTimeout_) {
        // The retry count covers all tries, the first included: with 3, the request is sent three
        // times and the third time-out completes it with length 0. Both 0 and 1 mean a single try.
        if (requestRetries_ > 0) {
            --requestRetries_;
        }
        if (requestRetries_ > 0) {
            request_ = RequestState::ToSend;
        } else {
            CompleteRequest(0);
        }
    }
    switch (streamMode()) {
        case kStreamSampleRing:
            OnSampleTick(now);
            break;
        case kStreamBufferedFrames: {
            tickPermission_ = true;
            StreamBuffer& playing = Playing();
            // A count of -1 marks a buffer whose play-out time is unknown, and 0 one that has
            // ended; neither is counted down.
            if (remainingDeadlineMs_ != 0 && playing.remainingMs > 0) {
                // Computed in 32 bits and clamped, so a late tick can't pass below 0 into the
                // "unknown" value: 5 ms left and 20 ms elapsed gives 0.
                const int32_t left = playing.remainingMs - static_cast<int32_t>(elapsedMs);
                playing.remainingMs = static_cast<int16_t>(std::max(left, 0));
                if (playing.remainingMs == 0) {
                    remainingDeadlineMs_ = 0;
                    if (Sending().AllSent()) {
                        MakeSendingBufferPlay();
                    }
                }
            }
            break;
        }
        default:
            tickPermission_ = true;
            break;
    }
}

void TransportWorkerCore::OnSampleTick(uint32_t now) {
    bool extra = false;
    // A tick that brings no sample block is given to the other traffic, so requests and DMX output
    // still get out between blocks.
    if (!NextSampleTick(index_, extra) || !sendIdle_) {
        tickPermission_ = true;
        return;
    }
    const size_t length =
        TakeSampleBlock(index_, send_, sampleBlockCounter_, now, extra, tryFrameMutex_);
    if (length == 0) {
        return;  // fewer than a block's worth of samples: this tick sends nothing
    }
    ++sampleBlockCounter_;
    sendIdle_ = false;
    tickPermission_ = false;
    // Blocks bypass SendProtected, so no sent-table entry is made for them.
    socket_.Send(send_, length);
    lastSend_ = LastSend::Other;
    OnSendCompleted();
    CountBlockLateness();
}

void TransportWorkerCore::CountBlockLateness() {
    SlotSampleRings& samples = slot_.samples;
    const uint64_t nowUs = clock_.NowUs();
    const uint64_t tickUs = currentTickMs_ * 1000u;
    // Clamped at both ends: a clock still before the tick gives 0 instead of wrapping, and a very
    // large delay stays within 32 bits. For tick 998 handled at 1000300 us the block is 2300 us
    // late; delays beyond the table go into the last bin.
    const uint32_t lateUs =
        static_cast<uint32_t>(std::min<uint64_t>(nowUs > tickUs ? nowUs - tickUs : 0, 0xFFFFFFFFu));
    const int bin = static_cast<int>(std::min<uint32_t>(lateUs / SlotSampleRings::kLatenessBinUs,
                                                        SlotSampleRings::kLatenessBins - 1));
    // Only this thread writes them: a plain load and store instead of a locked increment.
    samples.blockLateness[bin].store(samples.blockLateness[bin].load(std::memory_order_relaxed) + 1,
                                     std::memory_order_relaxed);
    if (lateUs > samples.blockLatenessMaxUs.load(std::memory_order_relaxed)) {
        samples.blockLatenessMaxUs.store(lateUs, std::memory_order_relaxed);
    }
}

// Expects a lock built with defer_lock and not yet held. On false the lock is not held and the
// guarded data must not be touched.
bool TransportWorkerCore::LockFrames(std::unique_lock<std::mutex>& lock) {
    if (tryFrameMutex_) {
        return lock.try_lock();
    }
    lock.lock();
    return true;
}

bool TransportWorkerCore::OnNewFrame() {
    std::unique_lock<std::mutex> guard(slot_.frames.frameMutex, std::defer_lock);
    if (!LockFrames(guard)) {
        return false;
    }
    // Cleared only with the mutex held, so a failed try keeps the frame waiting. Compression also
    // runs under the mutex, which keeps the frame and its number together.
    frameWaiting_ = false;
    CompressPoints(index_, slot_.frames.frame, slot_.frames.compressed,
                   slot_.frames.framePointCount, slot_.frames.framePointsPerSecond, 0);
    slot_.frames.compressed.frameNumber = slot_.frames.frameNumber.load(std::memory_order_relaxed);
    // A compressed frame not yet built into a buffer has just been overwritten, so the newest
    // frame wins and older ones are skipped.
    slot_.frames.compressedPending.store(1, std::memory_order_relaxed);
    return true;
}

void TransportWorkerCore::OnNewRequest() {
    // The modulo keeps any class number inside the table.
    const ExchangeClass& row =
        slot_.connection.exchangeClasses[slot_.handOff.requestClass % kExchangeClassCount];
    requestTimeout_ = row.timeoutMs & 0xFFFFu;
    requestRetries_ = row.retries & 0xFFFFu;
    requestProtection_ = row.protectionFlags;
    requestLength_ = slot_.handOff.requestLength;
    // Checked before the copy: a longer request would overrun requestBytes_, and a shorter one
    // would lack the header fields read and written below. A rejected request still completes, so
    // its caller isn't left waiting.
    if (requestLength_ < wire::kCommonHeaderLength || requestLength_ > sizeof requestBytes_) {
        CompleteRequest(0);
        return;
    }
    std::memcpy(requestBytes_, slot_.handOff.request, requestLength_);
    requestAsksReply_ = (GetU16(requestBytes_ + 12) & wire::kFlagReplyRequested) != 0;
    // Clears the first eight bytes; the counter in the next four is filled in anew by
    // SendProtected for every try.
    PutU32(requestBytes_, 0);
    PutU32(requestBytes_ + 4, 0);
    request_ = RequestState::ToSend;
    // A new number per request, not per try, is what lets OnReceive tell answers to this request
    // from answers to earlier ones.
    ++requestSequence_;
}

// Turns the pending compressed frame into fragments. There is one fragment set, so AfterEvent
// calls this only when no buffer is in Sending; a buffer fully sent but not yet acknowledged may
// be superseded.
void TransportWorkerCore::BuildBuffer() {
    const CompressedFrame& frame = slot_.frames.compressed;
    lastBuiltId_ = static_cast<uint16_t>((lastBuiltId_ + 1) % kStreamBufferIdModulus);
    wire::StreamBufferHeader header;
    header.form = static_cast<uint8_t>(frame.form);
    header.bufferId = lastBuiltId_;
    // A rate of 0 would divide by zero below. The period is clock ticks per point, so a 60 MHz
    // clock and 30000 points per second would give 2000; very slow rates are capped at 0xFFFF.
    const uint32_t pps = std::max<uint32_t>(frame.pointsPerSecond, 1);
    header.pointPeriod =
        static_cast<uint16_t>(std::min<uint32_t>(slot_.device.deviceClockHz / pps, 0xFFFF));
    header.pointCount = static_cast<uint16_t>(frame.pointCount);
    const size_t length =
        wire::WriteStreamBuffer(bufferBytes_, header, frame.data, frame.byteCount);
    const size_t fragmentSize = slot_.connection.maxUdpPayload - wire::kStreamHeaderLength;
    const size_t count = wire::FragmentCount(length, slot_.connection.maxUdpPayload);
    for (size_t i = 0; i < count; ++i) {
        Fragment& fragment = fragments_[i];
        fragment.offset = static_cast<uint32_t>(i * fragmentSize);
        // The last fragment takes what is left: with a fragment size of 1000 and a length of 2500,
        // the lengths are 1000, 1000 and 500.
        fragment.length = static_cast<uint16_t>(std::min(fragmentSize, length - fragment.offset));
        std::memcpy(fragment.data, bufferBytes_ + fragment.offset, fragment.length);
    }
    const int chosen = ChooseStreamBufferRecord(slot_.streams.streamBuffers, Playing().identifier,
                                                slot_.streams.sendingBuffer.load());
    StreamBuffer& record = slot_.streams.streamBuffers[chosen];
    record.state.store(StreamBufferState::Sending);
    record.identifier = lastBuiltId_;
    record.frameNumber.store(frame.frameNumber);
    record.fragmentCount = static_cast<uint8_t>(count);
    record.acknowledgedMask = 0;
    record.sentMask = 0;
    record.pointsPerSecond = frame.pointsPerSecond;
    record.pointCount = static_cast<uint16_t>(frame.pointCount);
    // Unknown until the device reports it. A 0 here would read as "already played out" and let the
    // next buffer start too soon.
    record.remainingMs = -1;
    record.doneSignalled.store(0);
    record.nextFragment = 0;
    // Makes SendFragment begin the new buffer at fragment 0.
    lastFragment_ = -1;
    anyBufferBuilt_ = true;
    // Switched only after the record is filled in, so whoever follows sendingBuffer finds the new
    // buffer's values.
    slot_.streams.sendingBuffer.store(static_cast<uint8_t>(chosen));
    slot_.frames.compressedPending.store(0, std::memory_order_relaxed);
}

// Builds before it sends, so a new buffer's first fragment can leave in the same event. A tick's
// permission stays until a packet uses it: a request arriving between ticks goes out at once if
// the permission is unused, else at the next tick.
void TransportWorkerCore::AfterEvent(uint32_t now) {
    if (slot_.statistics.resetRequest.exchange(0, std::memory_order_relaxed) != 0) {
        ZeroStatistics(now);
    }
    if (slot_.frames.compressedPending.load(std::memory_order_relaxed) && sendIdle_ &&
        !BufferSending()) {
        BuildBuffer();
    }
    if (sendIdle_ && tickPermission_) {
        SendNext(now);
    }
}

// Picks at most one packet, in a fixed order of priority: a request goes ahead of DMX output, and
// both go ahead of stream traffic. Returns false when nothing is due, which leaves the permission
// for a later event.
bool TransportWorkerCore::SendNext(uint32_t now) {
    const uint8_t output = outputMode();
    const uint8_t stream = streamMode();
    const uint8_t option = slot_.streams.replyOption;
    // a. The request a command handed over.
    if (request_ == RequestState::ToSend) {
        SendRequest(now);
        return true;
    }
    // b. DMX output values.
    std::unique_lock<std::mutex> dmxGuard(slot_.frames.frameMutex, std::defer_lock);
    // The lock comes last in the condition, so the mutex is taken only when a DMX packet is really
    // due. If it is merely tried and held, the flag stays set and the lower priorities get this
    // chance.
    if (output == kOutputNetworkStreaming && slot_.dmx.dmxOutputChanged.load() &&
        now - slot_.dmx.lastDmxOutputTime >= kDmxPeriodMs && !BufferSending() &&
        LockFrames(dmxGuard)) {
        // Cleared before the values are read, so a flag raised after this point survives and
        // brings another packet.
        slot_.dmx.dmxOutputChanged.store(0);
        slot_.dmx.lastDmxOutputTime = now;
        wire::BuildDmxOutputPacket(send_, option, slot_.dmx.dmxOutputAddress, slot_.dmx.dmxOutput);
        // Released before the send, so other threads don't wait on the socket call.
        dmxGuard.unlock();
        // A DMX packet also counts as stream-side traffic and pushes the next keep-alive back by a
        // full period.
        lastStreamSideTime_ = now;
        SendProtected(wire::kDmxOutputPacketLength,
                      slot_.connection.exchangeClasses[kClassStream].protectionFlags,
                      sent_kind::DmxOrKeepAlive(option), lastBuiltId_, now);
        return true;
    }
    // c. Keep-alive.
    if (SendsKeepAlives() && !FragmentsUnacknowledged() &&
        now - lastStreamSideTime_ >= kStreamSidePeriodMs) {
        lastStreamSideTime_ = now;
        const size_t length = wire::BuildKeepAlive(send_, option);
        SendProtected(length, slot_.connection.exchangeClasses[kClassStream].protectionFlags,
                      sent_kind::DmxOrKeepAlive(option), lastBuiltId_, now);
        return true;
    }
    // d. Fragments, and empty stream packets that fetch the play-out state.
    if (StreamsFrames()) {
        // Covers AllSent as well as Sending, so fragments are repeated, one per tick, until the
        // device has acknowledged them all.
        if (FragmentsUnacknowledged()) {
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

// Expects the finished packet in send_. Fills in the counter, protects the bytes in place, records
// the packet and sends it.
void TransportWorkerCore::SendProtected(size_t length, uint32_t classFlags, uint16_t kind,
                                        uint16_t sequence, uint32_t now) {
    const uint32_t counter = slot_.connection.packetCounter;
    // Wraps from 0x7FFFFFFF to 0, which keeps the top bit clear as the mask in OnReceive requires.
    slot_.connection.packetCounter = counter >= 0x7FFFFFFFu ? 0 : counter + 1;
    PutU32(send_ + 8, counter);
    const uint32_t replyBits = ProtectPacket(
        send_, length, classFlags,
        ProtectionContext{slot_.connection.keystream, PacketKey(), slot_.connection.connectionKey});
    slot_.statistics.statSendCount.fetch_add(1, std::memory_order_relaxed);
    // Recorded before the send, with the reply bits that OnReceive needs to unprotect the answer.
    sent_.Add(counter, now, sequence, kind, replyBits, requestSequence_);
    sendIdle_ = false;
    tickPermission_ = false;
    // A failed send counts as a lost datagram: the time-out and resend logic recover from both.
    socket_.Send(send_, length);
    OnSendCompleted();
}

void TransportWorkerCore::SendRequest(uint32_t now) {
    // Copied afresh for each try, because protection changes send_ in place and a retry must start
    // from the plain bytes.
    std::memcpy(send_, requestBytes_, requestLength_);
    if (requestAsksReply_) {
        slot_.statistics.statSendReplyRequests.fetch_add(1, std::memory_order_relaxed);
    }
    // Must be set before SendProtected, which calls OnSendCompleted before it returns; that call
    // moves Sent on to Waiting or Idle.
    request_ = RequestState::Sent;
    requestSendTime_ = now;
    lastSend_ = LastSend::Request;
    SendProtected(requestLength_, requestProtection_, sent_kind::kRequest, requestSequence_, now);
}

void TransportWorkerCore::SendFragment(uint32_t now) {
    StreamBuffer& buffer = Sending();
    const int count = buffer.fragmentCount;
    int chosen = -1;
    // Looks for the next unacknowledged fragment after the last one sent, wrapping round. With 4
    // fragments, last 2 and fragment 3 acknowledged, it tries 3, then picks 0, so one lost
    // fragment can't hold up the others.
    for (int step = 1; step <= count; ++step) {
        const int candidate = (lastFragment_ + step + count) % count;
        if ((buffer.acknowledgedMask & (1u << candidate)) == 0) {
            chosen = candidate;
            break;
        }
    }
    if (chosen < 0) {
        // Every fragment bit is acknowledged although the mask named more.
        buffer.state.store(StreamBufferState::Acknowledged, std::memory_order_release);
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
    // OnSendCompleted relies on this and on lastFragment_ to mark the right bit as sent, so both
    // are set before SendProtected.
    lastSend_ = LastSend::Fragment;
    SendProtected(length, slot_.connection.exchangeClasses[kClassStream].protectionFlags,
                  sent_kind::Stream(slot_.streams.replyOption), buffer.identifier, now);
}

void TransportWorkerCore::SendEmptyStreamPacket(bool withReply, uint32_t now) {
    // Option 0 asks for nothing back; the recording keep-alive uses it and keeps its own timer, so
    // the stream-side time is left alone.
    const uint8_t option = withReply ? slot_.streams.replyOption.load() : uint8_t{0};
    const size_t length =
        wire::BuildEmptyStreamPacket(send_, withReply ? wire::ReplyOptionFlags(option) : 0,
                                     lastBuiltId_, Sending().fragmentCount);
    if (withReply) {
        slot_.statistics.statSendReplyRequests.fetch_add(1, std::memory_order_relaxed);
        lastStreamSideTime_ = now;
    }
    lastSend_ = LastSend::Other;
    SendProtected(length, slot_.connection.exchangeClasses[kClassStream].protectionFlags,
                  sent_kind::Stream(option), lastBuiltId_, now);
}

// Assumes play-out moves to the sending buffer without waiting for the device to say so;
// OnPlayState corrects playingBuffer if a reply names another one.
void TransportWorkerCore::MakeSendingBufferPlay() {
    const uint8_t sending = slot_.streams.sendingBuffer.load();
    slot_.streams.playingBuffer.store(sending);
    StreamBuffer& buffer = slot_.streams.streamBuffers[sending];
    if (!buffer.doneSignalled.exchange(1)) {
        slot_.streams.bufferDoneEvent.Set();
    }
}

void TransportWorkerCore::OnSendCompleted() {
    if (request_ == RequestState::Sent) {
        if (requestAsksReply_) {
            request_ = RequestState::Waiting;
        } else {
            // Without a reply to wait for, the request ends as soon as it is sent and the caller
            // is released with length 0.
            request_ = RequestState::Idle;
            slot_.handOff.replyLength = 0;
            slot_.handOff.doneEvent.Set();
        }
    } else if (lastSend_ == LastSend::Fragment) {
        StreamBuffer& buffer = Sending();
        buffer.sentMask |= 1u << lastFragment_;
        // The state check keeps a buffer that is already Acknowledged from falling back to AllSent
        // when a repeated fragment goes out.
        if (buffer.sentMask == buffer.AllFragments() &&
            buffer.state.load(std::memory_order_relaxed) == StreamBufferState::Sending) {
            buffer.state.store(StreamBufferState::AllSent, std::memory_order_release);
            // Plain frames have no play-out count, so they start once fully sent. Buffered ones
            // start here only if the playing buffer has already ended; otherwise OnTick starts
            // them when its count reaches 0.
            if (Playing().remainingMs == 0 || streamMode() == kStreamPlainFrames) {
                MakeSendingBufferPlay();
            }
        }
    }
    // Cleared so that a later completion can't credit this fragment again.
    lastSend_ = LastSend::None;
    sendIdle_ = true;
}

}  // namespace vorix
