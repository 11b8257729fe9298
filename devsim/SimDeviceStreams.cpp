// The streaming side of the firmware: point-stream fragments and empty stream packets
// (command 26), sample blocks (command 30), the DMX output form of the memory write (command
// 10) and the file-system command (command 20).
#include "devicelink/FilePackets.h"
#include "devicelink/MemoryPackets.h"
#include "devicelink/StreamPackets.h"
#include "devsim/SimDevice.h"

#include <chrono>

namespace vorix::devsim {

size_t SimDevice::AnswerStream(const wire::CommonHeader& header, const uint8_t* request,
                               size_t length, uint8_t* out) {
    wire::StreamPacket packet;
    wire::StreamAck ack;
    if (!wire::ParseStreamPacket(request, length, packet) || !stream_.Receive(packet, ack)) {
        ignored_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    (packet.empty ? emptyStreamPackets_ : streamFragments_).fetch_add(1, std::memory_order_relaxed);
    completeBuffers_.store(stream_.counters().completeBuffers, std::memory_order_relaxed);
    // Made after the packet is taken: a buffer this fragment completed may already play.
    ReplyHeader replyHeader = MakeReplyHeader(header.counter);
    const bool attach = dmx_.Attaches(header.replyOption());
    if (attach) {
        DmxPort::MarkAttached(replyHeader, headerLength_);
    }
    const size_t replyLength = wire::BuildStreamAck(out, replyHeader, headerLength_, ack);
    return attach ? dmx_.AppendInput(out, headerLength_) : replyLength;
}

size_t SimDevice::TakeSampleBlock(const uint8_t* request, size_t length) {
    if (samples_.Receive(request, length)) {
        sampleBlocks_.fetch_add(1, std::memory_order_relaxed);
    } else {
        ignored_.fetch_add(1, std::memory_order_relaxed);
    }
    return 0;  // sample blocks are never answered
}

size_t SimDevice::AnswerDmxOutput(const wire::CommonHeader& header, const ReplyHeader& replyHeader,
                                  const uint8_t* request, size_t length, uint8_t* out) {
    wire::MemoryWriteRequest write;
    // The values land in RAM like any memory write; the DMX line outputs them from there.
    if (!wire::ParseMemoryWriteRequest(request, length, write) ||
        memoryCommands_.AnswerWrite(replyHeader, headerLength_, request, length, out) == 0) {
        return 0;
    }
    if (dmx_.TakeMemoryWrite(write)) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        lastDmxOutputAtUs_.store(std::chrono::duration_cast<std::chrono::microseconds>(now).count(),
                                 std::memory_order_relaxed);
        dmxOutputWrites_.fetch_add(1, std::memory_order_relaxed);
    }
    return AnswerWithDmxInput(header.replyOption(), replyHeader, out);
}

size_t SimDevice::AnswerWithDmxInput(uint8_t replyOption, const ReplyHeader& replyHeader,
                                     uint8_t* out) {
    if (!dmx_.Attaches(replyOption)) {
        return wire::BuildReply(out, replyHeader, headerLength_, nullptr, 0);
    }
    ReplyHeader marked = replyHeader;
    DmxPort::MarkAttached(marked, headerLength_);
    // The section sits behind 20 payload bytes that carry nothing in these replies.
    wire::BuildReply(out, marked, headerLength_, nullptr, wire::kDmxInputLengthOffset);
    return dmx_.AppendInput(out, headerLength_);
}

size_t SimDevice::AnswerFileCommand(const ReplyHeader& replyHeader, const uint8_t* request,
                                    size_t length, uint8_t* out) {
    FileCommandServer::Answer answer;
    const size_t maxData = kMaxAnswer - headerLength_ - wire::kFileReplyDataOffset;
    if (!files_.Handle(request, length, maxData, answer)) {
        ignored_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    if (answer.running) {
        // Shorter than header + 32: the computer polls again.
        return wire::BuildReply(out, replyHeader, headerLength_, nullptr, 0);
    }
    return wire::BuildFileReply(out, replyHeader, headerLength_, answer.reply);
}

}  // namespace vorix::devsim
