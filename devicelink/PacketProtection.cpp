#include "devicelink/PacketProtection.h"

#include <algorithm>

#include "devicelink/ByteOrder.h"

namespace vorix {

// Keystream word order. Both sides restart the generator from the seed for every datagram and
// take words strictly in datagram order:
//   request: words 0-3 XOR header words 1-4 (offsets 4..19) when the header is keystream-
//            protected; the payload words from offset 20 take the words that follow (word 4
//            on, or word 0 on when the header was not XORed).
//   reply:   words 0.. XOR the reply words from offset 4.
// XTEA never consumes keystream words, so the order of XTEA and XOR within a region decides
// only which of the two is undone first: the sender enciphers then XORs, the reader XORs off
// then deciphers (requests); replies are XORed then enciphered by the device and deciphered
// then XORed off by the computer.

namespace {

constexpr size_t kHeaderLength = 20;
constexpr size_t kProtectedHeaderOffset = 4;
constexpr size_t kProtectedHeaderWords = 4;
constexpr size_t kProtectedHeaderBlocks = 2;
constexpr size_t kMaxDescriptorBlocks = 0xFF;

void XorKeystream(uint8_t* bytes, size_t words, KeystreamGenerator& keystream) {
    for (size_t i = 0; i < words; ++i, bytes += 4) {
        PutU32(bytes, GetU32(bytes) ^ keystream.Next());
    }
}

void EncipherBlocks(uint8_t* bytes, size_t blocks, const XteaKey& key) {
    for (size_t i = 0; i < blocks; ++i, bytes += 8) {
        uint32_t v0 = GetU32(bytes);
        uint32_t v1 = GetU32(bytes + 4);
        XteaEncipherBlock(v0, v1, key);
        PutU32(bytes, v0);
        PutU32(bytes + 4, v1);
    }
}

void DecipherBlocks(uint8_t* bytes, size_t blocks, const XteaKey& key) {
    for (size_t i = 0; i < blocks; ++i, bytes += 8) {
        uint32_t v0 = GetU32(bytes);
        uint32_t v1 = GetU32(bytes + 4);
        XteaDecipherBlock(v0, v1, key);
        PutU32(bytes, v0);
        PutU32(bytes + 4, v1);
    }
}

size_t KeystreamBlocks(uint32_t descriptor) {
    return descriptor & protection::kDescKeystreamBlocksMask;
}
size_t XteaBlocks(uint32_t descriptor) {
    return (descriptor >> protection::kDescXteaBlocksShift) & 0xFFu;
}

const XteaKey& HeaderKey(uint32_t descriptor, const ProtectionContext& context) {
    return (descriptor & protection::kDescHeaderConnectionKey) != 0 ? context.connectionKey
                                                                    : context.packetKey;
}
const XteaKey& PayloadKey(uint32_t descriptor, const ProtectionContext& context) {
    return (descriptor & protection::kDescPayloadConnectionKey) != 0 ? context.connectionKey
                                                                     : context.packetKey;
}
const XteaKey& ReplyKey(uint32_t replyBits, const ProtectionContext& context) {
    return (replyBits & protection::kReplyBitConnectionKey) != 0 ? context.connectionKey
                                                                 : context.packetKey;
}

}  // namespace

uint32_t ProtectPacket(uint8_t* packet, size_t length, uint32_t classFlags,
                       const ProtectionContext& context) {
    using namespace protection;
    if (length < kHeaderLength) {
        return 0;
    }
    uint32_t descriptor = 0;
    uint32_t replyBits = 0;
    if ((classFlags & kResetSeed) != 0) {
        context.keystream.Reset();
        descriptor |= kDescSeedReset;
    }
    context.keystream.Restart();
    if ((classFlags & kReplyKeystream) != 0) {
        replyBits |= kReplyBitKeystream;
    }
    if ((classFlags & kReplyXtea) != 0) {
        replyBits |= kReplyBitXtea;
    }

    // The count field holds 8 bits; datagrams never come near 255 blocks (2,060 bytes).
    const uint32_t blocks =
        static_cast<uint32_t>(std::min((length - kHeaderLength) / 8, kMaxDescriptorBlocks));
    if ((classFlags & kPayloadKeystream) != 0) {
        descriptor |= blocks;
    }
    if ((classFlags & kPayloadXtea) != 0) {
        descriptor |= blocks << kDescXteaBlocksShift;
    }
    if ((classFlags & kConnectionKey) != 0) {
        descriptor |= kDescPayloadConnectionKey | kDescHeaderConnectionKey;
    }

    PutU32(packet + 4, replyBits << 24);
    uint8_t* header = packet + kProtectedHeaderOffset;
    if ((classFlags & kHeaderXtea) != 0) {
        descriptor |= kDescHeaderXtea;
        EncipherBlocks(header, kProtectedHeaderBlocks, HeaderKey(descriptor, context));
    }
    if ((classFlags & kHeaderKeystream) != 0) {
        descriptor |= kDescHeaderKeystream;
        XorKeystream(header, kProtectedHeaderWords, context.keystream);
    }
    PutU32(packet, descriptor);

    uint8_t* payload = packet + kHeaderLength;
    EncipherBlocks(payload, XteaBlocks(descriptor), PayloadKey(descriptor, context));
    XorKeystream(payload, 2 * KeystreamBlocks(descriptor), context.keystream);
    return replyBits;
}

void UnprotectReply(uint8_t* reply, size_t length, uint32_t replyBits,
                    const ProtectionContext& context) {
    if (length < 4) {
        return;
    }
    uint8_t* body = reply + 4;
    if ((replyBits & protection::kReplyBitXtea) != 0) {
        DecipherBlocks(body, (length - 4) / 8, ReplyKey(replyBits, context));
    }
    if ((replyBits & protection::kReplyBitKeystream) != 0) {
        context.keystream.Restart();
        XorKeystream(body, (length - 4) / 4, context.keystream);
    }
}

bool UnprotectRequest(uint8_t* packet, size_t length, const ProtectionContext& context) {
    using namespace protection;
    if (length < kHeaderLength) {
        return false;
    }
    const uint32_t descriptor = GetU32(packet);
    const size_t payloadBlocks = (length - kHeaderLength) / 8;
    if (KeystreamBlocks(descriptor) > payloadBlocks || XteaBlocks(descriptor) > payloadBlocks) {
        return false;
    }
    if ((descriptor & kDescSeedReset) != 0) {
        context.keystream.Reset();
    }
    context.keystream.Restart();

    uint8_t* header = packet + kProtectedHeaderOffset;
    if ((descriptor & kDescHeaderKeystream) != 0) {
        XorKeystream(header, kProtectedHeaderWords, context.keystream);
    }
    if ((descriptor & kDescHeaderXtea) != 0) {
        DecipherBlocks(header, kProtectedHeaderBlocks, HeaderKey(descriptor, context));
    }
    uint8_t* payload = packet + kHeaderLength;
    XorKeystream(payload, 2 * KeystreamBlocks(descriptor), context.keystream);
    DecipherBlocks(payload, XteaBlocks(descriptor), PayloadKey(descriptor, context));
    return true;
}

void ProtectReply(uint8_t* reply, size_t length, uint32_t replyBits,
                  const ProtectionContext& context) {
    if (length < 4) {
        return;
    }
    uint8_t* body = reply + 4;
    if ((replyBits & protection::kReplyBitKeystream) != 0) {
        context.keystream.Restart();
        XorKeystream(body, (length - 4) / 4, context.keystream);
    }
    if ((replyBits & protection::kReplyBitXtea) != 0) {
        EncipherBlocks(body, (length - 4) / 8, ReplyKey(replyBits, context));
    }
}

}  // namespace vorix
