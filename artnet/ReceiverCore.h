#pragma once
// What the Art-Net receiver does with the datagrams waiting on its socket, without the thread
// and the socket's binding: answer polls, note senders and universes while scanning, write the
// selected ArtDmx and the DMX source's input while recording. Tests drive it pass by pass over a
// fake socket and a manual clock.
#include <atomic>
#include <cstdint>

#include "artnet/ArtNetPackets.h"
#include "artnet/DmxSource.h"
#include "artnet/SenderTable.h"
#include "artnet/VapFile.h"
#include "platform/Clock.h"
#include "platform/DatagramSocket.h"

namespace vorix::artnet {

enum class ReceiverMode : int { Idle = 0, Scanning = 1, Recording = 2 };

// Datagrams one pass takes at most, so that a flood still lets the thread see its stop request.
inline constexpr int kMaxDatagramsPerPass = 4096;

class ReceiverCore {
  public:
    ReceiverCore(SenderTable& senders, const MonotonicClock& clock);

    // Owner thread, while no pass runs. A scan empties the sender table.
    void BeginScan();
    // writer: open, header written; sender 0 = only the DMX source is recorded; dmx may be null.
    void BeginRecording(VapWriter* writer, uint32_t sender, uint32_t destination, DmxSource* dmx);
    void End();

    // Any thread: whether polls are answered (default on).
    void SetPollReply(bool on) { pollReply_.store(on, std::memory_order_relaxed); }
    bool pollReply() const { return pollReply_.load(std::memory_order_relaxed); }

    // Receiver thread: handles every datagram waiting on socket (up to kMaxDatagramsPerPass),
    // each with its own arrival time, then writes a DMX record when the source has new input.
    // Returns the datagrams taken. Never blocks; never allocates.
    int Pass(DatagramSocket& socket);

    // Any thread.
    ReceiverMode mode() const { return mode_.load(std::memory_order_relaxed); }
    uint32_t packets() const { return packets_.load(std::memory_order_relaxed); }
    uint64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

  private:
    void Handle(DatagramSocket& socket, const uint8_t* datagram, size_t length, uint32_t source,
                uint16_t port, uint32_t now);
    void Record(uint32_t now, uint16_t portAddress, const uint8_t* data, uint16_t length);
    void RecordDmxInput(uint32_t now);

    SenderTable& senders_;
    const MonotonicClock& clock_;
    std::atomic<ReceiverMode> mode_{ReceiverMode::Idle};
    std::atomic<bool> pollReply_{true};
    std::atomic<uint32_t> packets_{0};
    std::atomic<uint64_t> bytes_{0};
    // Set by the owner before the thread starts, read by the thread only.
    VapWriter* writer_ = nullptr;
    uint32_t recordedSender_ = 0;
    uint32_t destination_ = 0;
    DmxSource* dmx_ = nullptr;
    uint8_t datagram_[kReceiveCapacity] = {};
    uint8_t reply_[kPollReplyLength] = {};
    uint8_t input_[1 + kMaxRecordedData] = {};
};

}  // namespace vorix::artnet
