/*
 * Pulls datagrams from a socket and routes each by its kind and the current mode: polls are
 * answered, ArtDmx is noted or recorded. Network data and the DMX input meet in one write path
 * that stamps, stores and counts them. The buffers are members reused by every pass, so a payload
 * must be written out before the next receive.
 */
#include "artnet/ReceiverCore.h"

namespace vorix::artnet {

ReceiverCore::ReceiverCore(SenderTable& senders, const MonotonicClock& clock)
    : senders_(senders), clock_(clock) {}

void ReceiverCore::BeginScan() {
    End();
    senders_.Clear();
    mode_.store(ReceiverMode::Scanning, std::memory_order_relaxed);
}

// The sender table is left as it is: the selection made after a scan decides what gets recorded.
void ReceiverCore::BeginRecording(VapWriter* writer, uint32_t sender, uint32_t destination,
                                  DmxSource* dmx) {
    writer_ = writer;
    recordedSender_ = sender;
    destination_ = destination;
    dmx_ = dmx;
    packets_.store(0, std::memory_order_relaxed);
    bytes_.store(0, std::memory_order_relaxed);
    mode_.store(ReceiverMode::Recording, std::memory_order_relaxed);
}

// The counters are not reset, so the totals of a recording can still be read after it stops.
void ReceiverCore::End() {
    mode_.store(ReceiverMode::Idle, std::memory_order_relaxed);
    writer_ = nullptr;
    recordedSender_ = 0;
    dmx_ = nullptr;
}

int ReceiverCore::Pass(DatagramSocket& socket) {
    int taken = 0;
    while (taken < kMaxDatagramsPerPass) {
        uint32_t source = 0;
        uint16_t port = 0;
        const int length = socket.ReceiveFrom(datagram_, sizeof datagram_, source, port);
        // A negative length ends the pass; an empty datagram has length 0, counts as taken and
        // parses as Other.
        if (length < 0) {
            break;
        }
        ++taken;
        // Cut to 32 bits, this time wraps after about 49.7 days; the player's time differences
        // allow for that.
        const auto now = static_cast<uint32_t>(clock_.NowMs());
        Handle(socket, datagram_, static_cast<size_t>(length), source, port, now);
    }
    if (dmx_ != nullptr && mode() == ReceiverMode::Recording) {
        // Reads the clock again after the datagrams, so this record's time follows theirs in the
        // file.
        RecordDmxInput(static_cast<uint32_t>(clock_.NowMs()));
    }
    return taken;
}

void ReceiverCore::Handle(DatagramSocket& socket, const uint8_t* datagram, size_t length,
                          uint32_t source, uint16_t port, uint32_t now) {
    const ArtNetDatagram parsed = ParseArtNet(datagram, length);
    switch (parsed.kind) {
        case DatagramKind::Poll:
            if (pollReply()) {
                const size_t replyLength = BuildArtPollReply(reply_);
                socket.SendTo(reply_, replyLength, source, port);
            }
            break;
        case DatagramKind::Dmx:
            if (mode() == ReceiverMode::Scanning) {
                senders_.Note(source, parsed.portAddress);
            } else if (mode() == ReceiverMode::Recording && Recordable(parsed) &&
                       recordedSender_ != 0 && source == recordedSender_ &&
                       senders_.Selected(source, parsed.portAddress)) {
                Record(now, parsed.portAddress, parsed.data, parsed.length);
            }
            break;
        case DatagramKind::Other:
            break;
    }
}

void ReceiverCore::Record(uint32_t now, uint16_t portAddress, const uint8_t* data,
                          uint16_t length) {
    if (writer_ == nullptr) {
        return;
    }
    writer_->WriteRecord(VapRecordHeader{now, destination_, portAddress, length}, data);
    packets_.fetch_add(1, std::memory_order_relaxed);
    // Counts channel data only, without the record headers.
    bytes_.fetch_add(length, std::memory_order_relaxed);
}

void ReceiverCore::RecordDmxInput(uint32_t now) {
    const size_t length = dmx_->TakeInput(input_, sizeof input_);
    if (length < 2) {
        return;  // nothing new, or a start code without channels
    }
    // Drops the start code: 513 bytes of input become a record of 512. The buffer's size keeps the
    // length within 1,440.
    Record(now, dmx_->universe(), input_ + 1, static_cast<uint16_t>(length - 1));
}

}  // namespace vorix::artnet
