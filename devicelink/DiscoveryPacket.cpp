/*
 * Encodes and decodes the discovery datagrams for both ends: the computer builds a request and
 * parses the answers, the device parses the request and builds its answer. Parser and builder of
 * an answer share the offsets below, and both apply the identity mask, so callers only handle
 * unmasked words. No state is kept between calls, and output buffers must hold the full length
 * written.
 */
#include "devicelink/DiscoveryPacket.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix {
namespace {
constexpr size_t kStatusHighOffset = 22;
constexpr size_t kIdentityAreaOffset = 32;  // two version words, then three identity words
constexpr size_t kHardwareIdOffset = 52;
constexpr size_t kSpareOffset = 56;
constexpr size_t kNameOffset = 72;
constexpr uint16_t kDiscoveryMagic = 141;
}  // namespace

void BuildDiscoveryRequest(uint8_t* out, uint16_t answerPort) {
    std::memset(out, 0, kDiscoveryRequestLength);
    PutU16(out + 12, kDiscoveryMagic);
    out[14] = kDiscoveryCommand;
    PutU16(out + 20, answerPort);
}

bool ParseDiscoveryRequest(const uint8_t* datagram, size_t length, uint16_t& answerPort) {
    // The length test stands first because the other two read bytes 12 to 14 of the datagram.
    if (length < kDiscoveryRequestLength || datagram[14] != kDiscoveryCommand ||
        GetU16(datagram + 12) != kDiscoveryMagic) {
        return false;
    }
    answerPort = GetU16(datagram + 20);
    if (answerPort == 0) {
        answerPort = firmware::kDiscoveryAnswerPort;
    }
    return true;
}

bool ParseDiscoveryAnswer(const uint8_t* datagram, size_t length, uint32_t sourceAddress,
                          FoundDevice& device) {
    if (length < kDiscoveryAnswerShortLength) {
        return false;
    }
    // Starting from a default record keeps hardwareId at -1 and the name empty for a short answer,
    // whatever the caller's device held before.
    FoundDevice found;
    found.address = sourceAddress;
    // For example, 0x1011 splits into state 1 and flags 0x011, which is the busy pattern, so
    // available is 0; 0x1000 gives state 1 with no flags and available 1.
    const uint16_t statusHigh = GetU16(datagram + kStatusHighOffset);
    found.deviceFlags = statusHigh & 0x0FFFu;
    found.state = static_cast<uint16_t>(statusHigh >> 12);
    found.available = (found.state == 1 && !IsBusyPattern(found.deviceFlags)) ? 1 : 0;
    uint32_t words[5];
    for (size_t i = 0; i < 5; ++i) {
        // XOR with the same mask undoes itself, so this mirrors BuildDiscoveryAnswer. The five
        // words fill bytes 32 to 51, right up to the hardware id.
        words[i] = GetU32(datagram + kIdentityAreaOffset + 4 * i) ^ firmware::kIdentityMask;
    }
    found.versionWords[0] = words[0];
    found.versionWords[1] = words[1];
    found.identity[0] = words[2];
    found.identity[1] = words[3];
    found.identity[2] = words[4];
    if (length >= kDiscoveryAnswerLongLength) {
        found.hardwareId = GetI32(datagram + kHardwareIdOffset);
        for (size_t i = 0; i < 8; ++i) {
            found.spare[i] = GetU16(datagram + kSpareOffset + 2 * i);
        }
        std::memcpy(found.name, datagram + kNameOffset, sizeof found.name);
    }
    device = found;
    return true;
}

size_t BuildDiscoveryAnswer(uint8_t* out, const DiscoveryAnswerFields& fields, bool longForm) {
    const size_t length = longForm ? kDiscoveryAnswerLongLength : kDiscoveryAnswerShortLength;
    // Bytes that no field below covers go out as zeros instead of old buffer contents.
    std::memset(out, 0, length);
    PutU16(out + kStatusHighOffset, fields.statusHigh);
    const uint32_t words[5] = {fields.versionWords[0], fields.versionWords[1], fields.identity[0],
                               fields.identity[1], fields.identity[2]};
    for (size_t i = 0; i < 5; ++i) {
        PutU32(out + kIdentityAreaOffset + 4 * i, words[i] ^ firmware::kIdentityMask);
    }
    if (longForm) {
        PutU32(out + kHardwareIdOffset, static_cast<uint32_t>(fields.hardwareId));
        for (size_t i = 0; i < 8; ++i) {
            PutU16(out + kSpareOffset + 2 * i, fields.spare[i]);
        }
        std::memcpy(out + kNameOffset, fields.name, sizeof fields.name);
    }
    return length;
}

}  // namespace vorix
