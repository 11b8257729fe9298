#pragma once
#include <cstddef>
#include <cstdint>

#include "devicelink/Keystream.h"
#include "devicelink/Xtea.h"

namespace vorix {

// Keys and keystream one side of a connection protects its datagrams with.
struct ProtectionContext {
    KeystreamGenerator& keystream;
    const XteaKey& packetKey;
    const XteaKey& connectionKey;
};

// ExchangeClass protection flag bits.
namespace protection {
inline constexpr uint32_t kHeaderKeystream = 1u << 0;
inline constexpr uint32_t kHeaderXtea = 1u << 1;
inline constexpr uint32_t kPayloadKeystream = 1u << 2;
inline constexpr uint32_t kPayloadXtea = 1u << 3;
inline constexpr uint32_t kReplyKeystream = 1u << 6;
inline constexpr uint32_t kReplyXtea = 1u << 7;
inline constexpr uint32_t kResetSeed = 1u << 8;
inline constexpr uint32_t kConnectionKey = 1u << 9;

// ProtectionDescriptor bits (word 0 of a request).
inline constexpr uint32_t kDescKeystreamBlocksMask = 0xFFu;
inline constexpr uint32_t kDescXteaBlocksShift = 8;
inline constexpr uint32_t kDescSeedReset = 0x10000u;
inline constexpr uint32_t kDescPayloadConnectionKey = 0x100000u;
inline constexpr uint32_t kDescHeaderKeystream = 0x200000u;
inline constexpr uint32_t kDescHeaderXtea = 0x400000u;
inline constexpr uint32_t kDescHeaderConnectionKey = 0x800000u;

// Reply bits (request word 1 bits 24-31, shifted down).
inline constexpr uint32_t kReplyBitKeystream = 1u << 0;
inline constexpr uint32_t kReplyBitXtea = 1u << 1;
inline constexpr uint32_t kReplyBitConnectionKey = 1u << 2;
}  // namespace protection

// Computer side. Protects a request in place with the given class flags: word 0 becomes the
// ProtectionDescriptor, word 1 the reply-protection request. The packet counter (offset 8) must
// already be filled. Returns the reply bits the device was asked to use. Never allocates.
uint32_t ProtectPacket(uint8_t* packet, size_t length, uint32_t classFlags,
                       const ProtectionContext& context);

// Computer side. Undoes the protection of a matched reply in place, given the reply bits that
// were asked for. Lengths below 4 are left alone.
void UnprotectReply(uint8_t* reply, size_t length, uint32_t replyBits,
                    const ProtectionContext& context);

// Device side. Undoes what a request's ProtectionDescriptor names. Returns false (packet
// untouched) when the descriptor names more blocks than the datagram holds or the datagram is
// shorter than the common header.
bool UnprotectRequest(uint8_t* packet, size_t length, const ProtectionContext& context);

// Device side. Protects a reply in place as the reply bits ask (the inverse of UnprotectReply).
void ProtectReply(uint8_t* reply, size_t length, uint32_t replyBits,
                  const ProtectionContext& context);

}  // namespace vorix
