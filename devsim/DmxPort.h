#pragma once
// The device's DMX line: the 513 output values (start code and 512 channels) the computer
// writes into the DMX output area with command 10, and the DMX input the device attaches to
// replies of stream, DMX and keep-alive packets when their reply option value asks for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/DmxPackets.h"
#include "devicelink/MemoryPackets.h"
#include "devicelink/ReplyHeader.h"

namespace vorix::devsim {

class DmxPort {
  public:
    // outputArea: device address of the 513 output values.
    explicit DmxPort(uint32_t outputArea);

    uint32_t outputArea() const { return outputArea_; }
    // The control record names the area anew when the computer opens the device.
    void SetOutputArea(uint32_t address) { outputArea_ = address; }

    // A memory write that touches the output area updates the output values it covers. False
    // (nothing taken) when the write lies elsewhere in memory.
    bool TakeMemoryWrite(const wire::MemoryWriteRequest& write);

    const std::array<uint8_t, wire::kDmxOutputValues>& output() const { return output_; }
    uint64_t outputWrites() const { return outputWrites_; }

    // DMX input as received on the input line; empty = nothing connected. At most 1,024 bytes
    // are kept.
    void SetInput(std::vector<uint8_t> values);
    // On: each attached input carries in bytes 1-4 (behind the start code, little-endian) how
    // many inputs were attached before it, as a line whose values keep changing.
    void CountInputs(bool on) { countInputs_ = on; }
    bool hasInput() const { return !input_.empty(); }

    // Whether a reply to a packet with this reply option value carries the input section:
    // always for 1 (512 zero channels while nothing is connected), for 2 only when input is
    // present.
    bool Attaches(uint8_t replyOption) const;
    // Marks the section as attached in the header (status-low bit 5 with the 24-byte header,
    // device flag 1 with the 32-byte header).
    static void MarkAttached(ReplyHeader& header, uint16_t headerLength);
    // Appends the section to a reply whose header and first 20 payload bytes are written;
    // returns the new reply length.
    size_t AppendInput(uint8_t* reply, uint16_t headerLength);

  private:
    uint32_t outputArea_;
    std::array<uint8_t, wire::kDmxOutputValues> output_{};
    uint64_t outputWrites_ = 0;
    std::vector<uint8_t> input_;
    bool countInputs_ = false;
    uint32_t inputsAttached_ = 0;
};

}  // namespace vorix::devsim
