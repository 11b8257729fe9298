#pragma once
// Point-stream reception (command 26): collects the fragments of each stream buffer by its
// identifier, acknowledges with the mask of the fragments held, and hands every buffer that
// is complete to the decoder and then to the frame player.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/StreamPackets.h"
#include "devsim/FramePlayer.h"
#include "devsim/PointDecoder.h"

namespace vorix::devsim {

struct StreamReceiverCounters {
    uint64_t packets = 0;          // fragments and empty packets taken
    uint64_t fragments = 0;        // fragments taken (duplicates included)
    uint64_t duplicates = 0;       // fragments that were held already
    uint64_t rejected = 0;         // fragments whose fields do not describe a buffer
    uint64_t completeBuffers = 0;  // buffers whose fragments all arrived
    uint64_t decodeErrors = 0;     // complete buffers the decoder refused
    uint64_t idMismatches = 0;     // wrapper identifier differs from the fragments' one
};

class StreamReceiver {
  public:
    StreamReceiver(PointLayout layout, uint32_t deviceClockHz);

    // Takes a parsed stream packet (fragment or empty packet). False when the fragment fields
    // are inconsistent (the firmware drops such a packet without answering); otherwise ack
    // holds what to acknowledge: the mask of the named buffer and the receive counter.
    bool Receive(const wire::StreamPacket& packet, wire::StreamAck& ack);

    FramePlayer& player() { return player_; }
    // A computer entered network mode: half-received buffers of an earlier session are dropped
    // and the player accepts the new session's identifiers.
    void StartSession();
    // The firmware restarted: half-received buffers are gone and nothing plays.
    void Restarted();
    const StreamReceiverCounters& counters() const { return counters_; }
    DecodeError lastDecodeError() const { return lastDecodeError_; }

  private:
    // One buffer being put together.
    struct Assembly {
        bool inUse = false;
        bool complete = false;
        uint16_t bufferId = 0;
        uint16_t fragmentCount = 0;
        uint32_t mask = 0;
        uint32_t bytesHeld = 0;  // sum of the fragment lengths held
        uint32_t end = 0;        // largest offset + length seen
        uint64_t lastUse = 0;
        std::vector<uint8_t> bytes;
    };
    static constexpr size_t kAssemblies = 4;

    Assembly* Find(uint16_t bufferId);
    Assembly& Claim(uint16_t bufferId, uint16_t fragmentCount);
    void Complete(Assembly& assembly);

    PointLayout layout_;
    FramePlayer player_;
    std::array<Assembly, kAssemblies> assemblies_;
    uint64_t useCounter_ = 0;
    uint32_t receiveCounter_ = 0;
    StreamReceiverCounters counters_;
    DecodeError lastDecodeError_ = DecodeError::kNone;
};

}  // namespace vorix::devsim
