#pragma once
#include <cstddef>
#include <cstdint>

#include "devicelink/Packets.h"
#include "devicelink/ReplyHeader.h"
#include "devsim/DeviceMemory.h"

namespace vorix::devsim {

// Memory read (command 12) and memory write (command 10) against the device's address space.
// A read answers header + the requested bytes from RAM or flash; a write stores into RAM and
// answers a bare header. Requests whose range leaves RAM (write) or RAM and flash (read), or
// that are malformed, get no reply: the firmware drops them, so the computer sees a time-out.
class MemoryCommands {
  public:
    explicit MemoryCommands(DeviceMemory& memory) : memory_(memory) {}

    size_t AnswerRead(const ReplyHeader& replyHeader, uint16_t headerLength, const uint8_t* request,
                      size_t length, uint8_t* out) const;
    size_t AnswerWrite(const ReplyHeader& replyHeader, uint16_t headerLength,
                       const uint8_t* request, size_t length, uint8_t* out);

    // True for the DMX output form of command 10: a write into the DMX output area whose flags
    // carry a reply option. Its reply (with DMX input attached) belongs to the DMX output; the
    // bytes still land in RAM through AnswerWrite.
    bool IsDmxOutputWrite(const wire::CommonHeader& header, const uint8_t* request,
                          size_t length) const;

  private:
    DeviceMemory& memory_;
};

}  // namespace vorix::devsim
