/*
 * Rebuilds stream buffers from numbered fragments, at most four at a time, and acknowledges each
 * accepted packet with the fragments held so far. Receive checks the fields, lets Claim find or
 * free a place, copies the bytes and sets the fragment's bit. The bit that fills the mask triggers
 * Complete, which decodes the bytes and offers the frame to the player. A finished buffer keeps
 * its place until that is reused or reset, so late resends still get a full mask.
 */
#include "devsim/StreamReceiver.h"

#include <cstring>
#include <utility>

namespace vorix::devsim {
namespace {

// Largest buffer the fragment fields can describe: 32 fragments of the largest length.
constexpr size_t kMaxBufferBytes = wire::kMaxFragments * wire::kMaxFragmentLengthField;

// Shifting a 32-bit value by 32 is undefined, so a full set of 32 has its own case. Three
// fragments give (1 << 3) - 1 = 7, bits 0 to 2.
uint32_t FullMask(uint16_t fragmentCount) {
    return fragmentCount >= 32 ? 0xFFFFFFFFu : (1u << fragmentCount) - 1;
}

}  // namespace

StreamReceiver::StreamReceiver(PointLayout layout, uint32_t deviceClockHz)
    : layout_(layout), player_(deviceClockHz) {}

StreamReceiver::Assembly* StreamReceiver::Find(uint16_t bufferId) {
    for (Assembly& assembly : assemblies_) {
        if (assembly.inUse && assembly.bufferId == bufferId) {
            return &assembly;
        }
    }
    return nullptr;
}

StreamReceiver::Assembly& StreamReceiver::Claim(uint16_t bufferId, uint16_t fragmentCount) {
    Assembly* assembly = Find(bufferId);
    if (assembly == nullptr) {
        // A free place, else the one used longest ago (the computer has given up on it).
        assembly = &assemblies_[0];
        for (Assembly& candidate : assemblies_) {
            if (!candidate.inUse) {
                assembly = &candidate;
                break;
            }
            if (candidate.lastUse < assembly->lastUse) {
                assembly = &candidate;
            }
        }
    } else if (assembly->fragmentCount == fragmentCount) {
        // Returned untouched even when complete, so a late resend counts as a duplicate and is not
        // decoded a second time.
        return *assembly;
    }
    // New buffer, or an identifier that came round again with another fragment count.
    assembly->inUse = true;
    assembly->complete = false;
    assembly->bufferId = bufferId;
    assembly->fragmentCount = fragmentCount;
    assembly->mask = 0;
    assembly->bytesHeld = 0;
    assembly->end = 0;
    // Sized for the largest buffer at once, so every offset that passed the check in Receive fits
    // whatever order the fragments come in.
    assembly->bytes.assign(kMaxBufferBytes, 0);
    return *assembly;
}

bool StreamReceiver::Receive(const wire::StreamPacket& packet, wire::StreamAck& ack) {
    const wire::FragmentHeader& fragment = packet.fragment;
    if (!packet.empty) {
        // Must come before Claim: a bad packet may not push out a buffer in progress, and the
        // index is used as a shift count below. On rejection ack is left unwritten.
        if (fragment.fragmentCount == 0 || fragment.fragmentCount > wire::kMaxFragments ||
            fragment.fragmentIndex >= fragment.fragmentCount || fragment.fragmentLength == 0 ||
            fragment.byteOffset + fragment.fragmentLength > kMaxBufferBytes) {
            ++counters_.rejected;
            return false;
        }
    }
    ++counters_.packets;
    ++receiveCounter_;
    ack = {};
    ack.receiveCounter = receiveCounter_;
    if (packet.empty) {
        // An empty packet only asks: it claims no place and does not renew lastUse. An unknown
        // identifier keeps the mask of the fresh ack.
        if (Assembly* assembly = Find(fragment.bufferId)) {
            ack.fragmentMask = assembly->mask;
        }
        return true;
    }

    ++counters_.fragments;
    Assembly& assembly = Claim(fragment.bufferId, fragment.fragmentCount);
    assembly.lastUse = ++useCounter_;
    const uint32_t bit = 1u << fragment.fragmentIndex;
    if ((assembly.mask & bit) != 0) {
        ++counters_.duplicates;  // a resend after a lost acknowledgement: keep the first copy
    } else {
        std::memcpy(assembly.bytes.data() + fragment.byteOffset, packet.data,
                    fragment.fragmentLength);
        assembly.mask |= bit;
        assembly.bytesHeld += fragment.fragmentLength;
        const uint32_t end = fragment.byteOffset + fragment.fragmentLength;
        assembly.end = end > assembly.end ? end : assembly.end;
        if (assembly.mask == FullMask(assembly.fragmentCount)) {
            Complete(assembly);
        }
    }
    ack.fragmentMask = assembly.mask;
    return true;
}

void StreamReceiver::Complete(Assembly& assembly) {
    assembly.complete = true;
    ++counters_.completeBuffers;
    // The fragments must tile the buffer: no gap and no overlap.
    DecodedFrame frame;
    DecodeError error = DecodeError::kTruncated;
    // Fragments 0-1000 and 1000-1500 give 1500 for both values. If the second began at 900,
    // bytesHeld would stay 1500 but end would be 1400, and the buffer is refused as kTruncated.
    if (assembly.bytesHeld == assembly.end) {
        error = DecodeStreamBuffer(assembly.bytes.data(), assembly.end, layout_, frame);
    }
    lastDecodeError_ = error;
    if (error != DecodeError::kNone) {
        ++counters_.decodeErrors;
        return;
    }
    if (frame.bufferId != assembly.bufferId) {
        // The computer tracks the identifier of the fragments; play under that one.
        ++counters_.idMismatches;
        frame.bufferId = assembly.bufferId;
    }
    player_.Offer(std::move(frame));
}

// Only the assemblies are emptied; the statistics and the receive counter run on across sessions.
void StreamReceiver::StartSession() {
    for (Assembly& assembly : assemblies_) {
        assembly = Assembly{};
    }
    player_.StartSession();
}

void StreamReceiver::Restarted() {
    for (Assembly& assembly : assemblies_) {
        assembly = Assembly{};
    }
    player_.Restarted();
}

}  // namespace vorix::devsim
