/*
 * Keeps the output values taken from memory writes and builds the input section for replies. For a
 * reply, Attaches decides from the option value, MarkAttached sets the header bit and AppendInput
 * writes the section; the three do not call each other.
 */
#include "devsim/DmxPort.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorix::devsim {
namespace {

constexpr size_t kIdleInputChannels = 512;
constexpr uint16_t kStatusLowDmxAttached = 0x0020;
constexpr uint16_t kDeviceFlagDmxAttached = 0x0002;

}  // namespace

DmxPort::DmxPort(uint32_t outputArea) : outputArea_(outputArea) {}

bool DmxPort::TakeMemoryWrite(const wire::MemoryWriteRequest& write) {
    const uint64_t writeStart = write.address;
    const uint64_t writeEnd = writeStart + write.count;
    const uint64_t areaStart = outputArea_;
    const uint64_t areaEnd = areaStart + wire::kDmxOutputValues;
    // Clips the write to the area. A 10-byte write starting 4 bytes before it stores its last 6
    // bytes as values 0 to 5.
    const uint64_t from = std::max(writeStart, areaStart);
    const uint64_t to = std::min(writeEnd, areaEnd);
    if (from >= to) {
        return false;
    }
    std::memcpy(output_.data() + (from - areaStart), write.data + (from - writeStart), to - from);
    ++outputWrites_;
    return true;
}

void DmxPort::SetInput(std::vector<uint8_t> values) {
    if (values.size() > wire::kMaxDmxInput) {
        values.resize(wire::kMaxDmxInput);
    }
    input_ = std::move(values);
}

bool DmxPort::Attaches(uint8_t replyOption) const {
    return replyOption == 1 || (replyOption == 2 && hasInput());
}

void DmxPort::MarkAttached(ReplyHeader& header, uint16_t headerLength) {
    if (headerLength == kReplyHeaderLengthVariant0) {
        header.statusLow |= kStatusLowDmxAttached;
    } else {
        header.statusHigh |= kDeviceFlagDmxAttached;
    }
}

size_t DmxPort::AppendInput(uint8_t* reply, uint16_t headerLength) {
    if (input_.empty()) {
        // Idle sections return here and do not advance the counter.
        static const std::array<uint8_t, kIdleInputChannels> kIdle{};
        return wire::WriteDmxInputSection(reply, headerLength, kIdle.data(), kIdle.size());
    }
    if (countInputs_) {
        // The size test protects inputs shorter than 5 bytes. A count of 300 (0x012C) puts 0x2C in
        // byte 1 and 0x01 in byte 2.
        for (size_t i = 0; i < 4 && 1 + i < input_.size(); ++i) {
            input_[1 + i] = static_cast<uint8_t>(inputsAttached_ >> (8 * i));
        }
        ++inputsAttached_;
    }
    return wire::WriteDmxInputSection(reply, headerLength, input_.data(), input_.size());
}

}  // namespace vorix::devsim
