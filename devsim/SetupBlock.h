#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "devicelink/MemoryPackets.h"
#include "devicelink/ReplyHeader.h"

namespace vorix::devsim {

// The 64-byte block of stand-alone geometry and safety values (command 36). The device works
// with the current block and keeps a stored one that survives restarts. Sub 1 reads one byte
// (reply: value, 0); reading index 11 also stores the current block, which is how the computer
// saves it. Sub 2 answers the whole block, sub 3 replaces it (reply: 0, 0). An index beyond the
// block reads 0.
class SetupBlock {
  public:
    using Bytes = std::array<uint8_t, wire::kSetupBlockLength>;
    static constexpr uint8_t kStoreIndex = 11;

    SetupBlock();  // neutral values: shift, pincushion and trapezoid at 128, the rest 0

    size_t Answer(const ReplyHeader& replyHeader, uint16_t headerLength, const uint8_t* request,
                  size_t length, uint8_t* out);
    // After a restart the stored block is current again.
    void Restarted() { current_ = stored_; }

    const Bytes& current() const { return current_; }
    const Bytes& stored() const { return stored_; }
    uint64_t stores() const { return stores_; }

  private:
    Bytes current_{};
    Bytes stored_{};
    uint64_t stores_ = 0;
};

}  // namespace vorix::devsim
