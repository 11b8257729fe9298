/*
 * Answers requests on a settings block held in two copies, current and stored. Block and byte
 * reads answer from the current copy, and a write replaces it; reading byte 11 copies it to the
 * stored one, which a restart brings back.
 */
#include "devsim/SetupBlock.h"

#include <algorithm>

namespace vorix::devsim {
namespace {

// Bytes whose neutral value is the middle of their range: shift X/Y, pincushion X/Y,
// trapezoid X/Y.
constexpr size_t kCentredBytes[] = {2, 3, 6, 7, 8, 9};

}  // namespace

SetupBlock::SetupBlock() {
    for (size_t index : kCentredBytes) {
        current_[index] = 128;
    }
    // Both copies start neutral, so a restart before any store brings back 128 in the centred
    // bytes rather than 0.
    stored_ = current_;
}

size_t SetupBlock::Answer(const ReplyHeader& replyHeader, uint16_t headerLength,
                          const uint8_t* request, size_t length, uint8_t* out) {
    wire::SetupRequest setup;
    if (!wire::ParseSetupRequest(request, length, setup)) {
        return 0;
    }
    uint8_t shortReply[wire::kSetupShortReplyPayload] = {0, 0};
    switch (setup.sub) {
        case wire::kSetupReadBlock:
            return wire::BuildReply(out, replyHeader, headerLength, current_.data(),
                                    current_.size());
        case wire::kSetupReadByte:
            if (setup.index < current_.size()) {
                shortReply[0] = current_[setup.index];
            }
            if (setup.index == kStoreIndex) {
                stored_ = current_;
                ++stores_;
            }
            break;
        case wire::kSetupWriteBlock:
            // This changes only the current copy, so the new values are lost at a restart unless a
            // read of index 11 follows.
            std::copy(setup.block, setup.block + current_.size(), current_.begin());
            break;
        default:
            return 0;
    }
    return wire::BuildReply(out, replyHeader, headerLength, shortReply, sizeof shortReply);
}

}  // namespace vorix::devsim
