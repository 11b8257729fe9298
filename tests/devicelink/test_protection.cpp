/*
 * Checks packet protection in both directions, first against results built by hand from the
 * keystream and XTEA, then by round trips between two sides. For a request, ProtectPacket fills
 * word 0 with a descriptor, puts the wanted reply protection into word 1 and then covers header
 * and payload. UnprotectRequest works from that descriptor, while UnprotectReply has to be told
 * the reply bits. Both sides must hold the same keys and the same keystream seed for the round
 * trips to succeed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/Keystream.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/Xtea.h"

namespace vorix {
namespace {

TEST(Keystream, MatchesMarsagliasXorshift128Outputs) {
    KeystreamGenerator generator;
    generator.seed = {123456789u, 362436069u, 521288629u, 88675123u};
    generator.Restart();
    const uint32_t expected[] = {3701687786u, 458299110u,  2500872618u, 3633119408u, 516391518u,
                                 2377269574u, 2599949379u, 717229868u,  137866584u,  395339113u};
    for (uint32_t value : expected) {
        EXPECT_EQ(generator.Next(), value);
    }
    // Restart goes back to the seed, so the sequence begins again with its first value. Packet
    // protection builds on this, as every packet is covered with the same words.
    generator.Restart();
    EXPECT_EQ(generator.Next(), expected[0]);
}

// Keys and keystream of one side of a connection.
struct Side {
    KeystreamGenerator keystream;
    XteaKey packetKey = firmware::kPacketKeyWords;
    // Given a value of its own, so that a mix-up with the packet key changes the result.
    XteaKey connectionKey = {0x5B1E7C93u, 0x12345678u, 0x0ABCDEF1u, 0x0000BEEFu};
    Side() { keystream.Reset(); }
    // The keystream is passed on by reference: a seed reset inside ProtectPacket is seen in this
    // object afterwards. The Side must therefore outlive the context.
    ProtectionContext context() { return {keystream, packetKey, connectionKey}; }
};

// The first n words every packet is XORed with, from a fresh generator.
std::vector<uint32_t> KeystreamWords(size_t n) {
    KeystreamGenerator generator;
    generator.seed = firmware::kKeystreamSeed;
    generator.Restart();
    std::vector<uint32_t> words(n);
    for (uint32_t& w : words) {
        w = generator.Next();
    }
    return words;
}

// A request as the worker hands it over: words 0 and 1 zero, counter filled.
std::vector<uint8_t> Request(size_t length, uint32_t counter) {
    // The length must cover the 20-byte header, since the fields below are written without a
    // check. The payload pattern wraps at 256; byte 20, for instance, is 261 and is stored as 5.
    std::vector<uint8_t> packet(length);
    PutU32(packet.data() + 8, counter);
    PutU16(packet.data() + 12, 1);
    packet[14] = 12;
    for (size_t i = 20; i < length; ++i) {
        packet[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return packet;
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t index) {
    return GetU32(bytes.data() + 4 * index);
}

// Header words 1..4 after the header steps: enciphered as two blocks, then XORed with k0..k3.
std::array<uint32_t, 4> ProtectedHeader(const std::vector<uint8_t>& plain, uint32_t replyBits,
                                        bool encipher, const XteaKey& key) {
    // Word 0 is left out because the descriptor travels in the clear. The reply bits sit in the
    // top byte of word 1, so 3 becomes 0x03000000.
    std::array<uint32_t, 4> h = {replyBits << 24, Word(plain, 2), Word(plain, 3), Word(plain, 4)};
    if (encipher) {
        // Enciphering comes before the XOR. Swapping the two would give other words, which the
        // receiver could not undo in its own order.
        XteaEncipherBlock(h[0], h[1], key);
        XteaEncipherBlock(h[2], h[3], key);
    }
    const std::vector<uint32_t> k = KeystreamWords(4);
    for (size_t i = 0; i < 4; ++i) {
        h[i] ^= k[i];
    }
    return h;
}

TEST(ProtectPacket, Flags47EnciphersAndXorsHeaderXorsPayloadAsksKeystreamReply) {
    Side side;
    const std::vector<uint8_t> plain = Request(36, 1000);
    std::vector<uint8_t> packet = plain;
    const uint32_t replyBits = ProtectPacket(packet.data(), packet.size(), 0x47, side.context());

    EXPECT_EQ(replyBits, 1u);
    // The low byte counts the payload's keystream blocks of 8 bytes: (36 - 20) / 8 = 2.
    EXPECT_EQ(Word(packet, 0), 0x00600002u);  // header XTEA + keystream, 2 keystream blocks
    const auto header = ProtectedHeader(plain, 1, true, firmware::kPacketKeyWords);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Word(packet, 1 + i), header[i]) << i;
    }
    // Payload words take the keystream words after the header's four.
    const std::vector<uint32_t> k = KeystreamWords(8);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Word(packet, 5 + i), Word(plain, 5 + i) ^ k[4 + i]) << i;
    }
}

TEST(ProtectPacket, FlagsCFEnciphersPayloadBeforeXor) {
    Side side;
    // 37 - 20 leaves 17 payload bytes, which is two whole blocks and one byte over.
    const std::vector<uint8_t> plain = Request(37, 77);  // the odd byte stays clear
    std::vector<uint8_t> packet = plain;
    EXPECT_EQ(ProtectPacket(packet.data(), packet.size(), 0xCF, side.context()), 3u);

    // The second byte counts the XTEA blocks and the low byte the keystream blocks, and both are 2
    // here.
    EXPECT_EQ(Word(packet, 0), 0x00600202u);
    const auto header = ProtectedHeader(plain, 3, true, firmware::kPacketKeyWords);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Word(packet, 1 + i), header[i]) << i;
    }
    const std::vector<uint32_t> k = KeystreamWords(8);
    for (size_t block = 0; block < 2; ++block) {
        // The payload starts at word 5, so block 1 covers words 7 and 8 and takes keystream words
        // 6 and 7.
        uint32_t v0 = Word(plain, 5 + 2 * block), v1 = Word(plain, 6 + 2 * block);
        XteaEncipherBlock(v0, v1, firmware::kPacketKeyWords);
        EXPECT_EQ(Word(packet, 5 + 2 * block), v0 ^ k[4 + 2 * block]);
        EXPECT_EQ(Word(packet, 6 + 2 * block), v1 ^ k[5 + 2 * block]);
    }
    EXPECT_EQ(packet[36], plain[36]);
}

TEST(ProtectPacket, Flags1CFResetsTheSeedFirstAndSaysSo) {
    Side side;
    side.keystream.seed = {1, 2, 3, 4};  // whatever the slot held before
    std::vector<uint8_t> reset = Request(36, 5);
    ProtectPacket(reset.data(), reset.size(), 0x1CF, side.context());
    // The seed is put back before the first keystream word is drawn, otherwise the packet would be
    // covered with words from the old seed.
    EXPECT_EQ(side.keystream.seed, firmware::kKeystreamSeed);
    EXPECT_EQ(Word(reset, 0), 0x00610202u);

    Side fresh;
    std::vector<uint8_t> plain = Request(36, 5);
    ProtectPacket(plain.data(), plain.size(), 0xCF, fresh.context());
    // Compared from byte 4 on, as word 0 differs by the bit that announces the reset.
    EXPECT_TRUE(std::equal(reset.begin() + 4, reset.end(), plain.begin() + 4));
}

TEST(ProtectPacket, HeaderOnlyPacketNamesNoPayloadBlocks) {
    Side side;
    std::vector<uint8_t> packet = Request(20, 9);
    ProtectPacket(packet.data(), packet.size(), 0xCF, side.context());
    // Both block counts are 0 as there is no payload, yet the descriptor still names the header's
    // protection.
    EXPECT_EQ(Word(packet, 0) & 0xFFFFu, 0u);
    EXPECT_EQ(Word(packet, 0), 0x00600000u);
}

TEST(ProtectPacket, FlagsZeroSendsThePacketAsBuilt) {
    Side side;
    const std::vector<uint8_t> plain = Request(44, 1234);
    std::vector<uint8_t> packet = plain;
    EXPECT_EQ(ProtectPacket(packet.data(), packet.size(), 0, side.context()), 0u);
    // Word 0 stays zero too, and a zero descriptor tells the receiver that there is nothing to
    // undo.
    EXPECT_EQ(packet, plain);
}

TEST(ProtectPacket, CountersChangeOnlyTheEncipheredHeader) {
    Side side;
    std::vector<uint8_t> first = Request(60, 1000);
    std::vector<uint8_t> second = Request(60, 1001);
    ProtectPacket(first.data(), first.size(), 0x47, side.context());
    ProtectPacket(second.data(), second.size(), 0x47, side.context());
    EXPECT_EQ(Word(first, 0), Word(second, 0));
    // The counter sits in the first enciphered block; the second block is unaffected.
    EXPECT_NE(Word(first, 1), Word(second, 1));
    EXPECT_NE(Word(first, 2), Word(second, 2));
    // The equal payloads also show that the keystream starts over for each packet instead of
    // running on from the last one.
    EXPECT_TRUE(std::equal(first.begin() + 20, first.end(), second.begin() + 20));
}

TEST(ProtectPacket, ConnectionKeyBitUsesTheConnectionKeyForHeaderAndPayload) {
    Side side;
    const std::vector<uint8_t> plain = Request(28, 3);
    std::vector<uint8_t> packet = plain;
    ProtectPacket(packet.data(), packet.size(), 0x20A, side.context());  // XTEA only
    EXPECT_EQ(Word(packet, 0), 0x00D00100u);
    // These flags ask for no reply protection, so the first header word is 0; the second is the
    // counter, 3.
    uint32_t h0 = 0, h1 = 3;
    XteaEncipherBlock(h0, h1, side.connectionKey);
    EXPECT_EQ(Word(packet, 1), h0);
    EXPECT_EQ(Word(packet, 2), h1);
    uint32_t p0 = Word(plain, 5), p1 = Word(plain, 6);
    XteaEncipherBlock(p0, p1, side.connectionKey);
    EXPECT_EQ(Word(packet, 5), p0);
    EXPECT_EQ(Word(packet, 6), p1);
}

// The lengths lie around the block edges: 20 has no payload, 27 has 7 payload bytes and so no
// whole block, 28 has exactly one block and 29 has a byte over.
TEST(UnprotectRequest, RestoresWhatProtectPacketDidForEveryClassAndLength) {
    const uint32_t classFlags[] = {0x47, 0xCF, 0x1CF, 0, 0x05, 0x0A, 0x2CF, 0x3CF};
    const size_t lengths[] = {20, 21, 27, 28, 29, 36, 100, 500, 537, 1244, 1472};
    for (uint32_t flags : classFlags) {
        for (size_t length : lengths) {
            Side computer;
            Side device;
            // A wrong seed on purpose. With the reset flag set, the device can recover the packet
            // only if it takes the reset from the descriptor before it draws any keystream.
            device.keystream.seed = {9, 9, 9, 9};
            if ((flags & protection::kResetSeed) == 0) {
                device.keystream.Reset();  // both sides agree unless the packet resets it
            }
            const std::vector<uint8_t> plain = Request(length, 4242);
            std::vector<uint8_t> packet = plain;
            const uint32_t replyBits =
                ProtectPacket(packet.data(), packet.size(), flags, computer.context());
            const uint32_t descriptor = Word(packet, 0);

            ASSERT_TRUE(UnprotectRequest(packet.data(), packet.size(), device.context()))
                << std::hex << flags << " " << std::dec << length;
            // The descriptor is left in place, while word 1 comes back as the plain reply bits.
            // Both words were zero in the request, so the comparison with it starts at byte 8.
            EXPECT_EQ(Word(packet, 0), descriptor);
            EXPECT_EQ(Word(packet, 1), replyBits << 24);
            EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), packet.begin() + 8))
                << std::hex << flags << " " << std::dec << length;
        }
    }
}

TEST(UnprotectRequest, RejectsDescriptorsNamingMoreBlocksThanTheDatagramHolds) {
    struct Case {
        size_t length;
        uint32_t descriptor;
    };
    const Case cases[] = {
        {36, 0x00000003},                    // 3 keystream blocks, 2 present
        {36, 0x00000300},                    // 3 XTEA blocks
        {27, 0x00000001},                    // 7 payload bytes: no whole block
        {20, 0x00600101}, {19, 0x00000000},  // shorter than the common header
    };
    for (const Case& c : cases) {
        Side device;
        // Request writes header fields up to byte 14 and fills in no length of its own, so the
        // short case is built with 20 bytes and then cut to 19.
        std::vector<uint8_t> packet = Request(c.length < 20 ? 20 : c.length, 1);
        packet.resize(c.length);
        if (c.length >= 4) {
            PutU32(packet.data(), c.descriptor);
        }
        const std::vector<uint8_t> before = packet;
        EXPECT_FALSE(UnprotectRequest(packet.data(), packet.size(), device.context()))
            << c.length << " " << std::hex << c.descriptor;
        // A refused packet is unchanged, so the block counts have to be checked before the first
        // word is altered.
        EXPECT_EQ(packet, before);
    }
}

// Replies use the opposite order to requests: the device XORs first and enciphers last, and the
// computer therefore deciphers first.
TEST(ReplyProtection, DeviceXorsThenEnciphersSoTheComputerDeciphersThenXors) {
    Side device;
    std::vector<uint8_t> plain(30);
    for (size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<uint8_t>(0xA0 + i);
    }
    std::vector<uint8_t> reply = plain;
    ProtectReply(reply.data(), reply.size(), 3, device.context());

    // Built by hand: 6 words from offset 4 XORed with k0..k5, then 3 blocks enciphered; the
    // last two bytes (no whole word) stay clear, and so does the counter word.
    const std::vector<uint32_t> k = KeystreamWords(6);
    uint32_t w[6];
    // 30 bytes less the 4 of the counter word leave 26, which is 6 whole words, or 3 blocks, and 2
    // bytes over.
    for (size_t i = 0; i < 6; ++i) {
        w[i] = GetU32(plain.data() + 4 + 4 * i) ^ k[i];
    }
    for (size_t b = 0; b < 3; ++b) {
        XteaEncipherBlock(w[2 * b], w[2 * b + 1], firmware::kPacketKeyWords);
    }
    EXPECT_EQ(Word(reply, 0), Word(plain, 0));
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(GetU32(reply.data() + 4 + 4 * i), w[i]) << i;
    }
    EXPECT_EQ(reply[28], plain[28]);
    EXPECT_EQ(reply[29], plain[29]);
}

// The lengths reach down to 3 bytes, where not even the counter word is whole, and to 4, where
// nothing follows it. Both must pass through without reading or writing beyond the reply.
TEST(ReplyProtection, UnprotectReplyRestoresProtectReply) {
    const uint32_t replyBitSets[] = {0, 1, 2, 3, 6, 7};
    const size_t lengths[] = {3, 4, 24, 25, 31, 32, 124, 132, 232, 1244, 1600};
    for (uint32_t bits : replyBitSets) {
        for (size_t length : lengths) {
            // Each case starts with two fresh sides holding the same keys and seed, so no state
            // carries over from one length to the next.
            Side device;
            Side computer;
            std::vector<uint8_t> plain(length);
            for (size_t i = 0; i < length; ++i) {
                plain[i] = static_cast<uint8_t>(i * 31 + 7);
            }
            std::vector<uint8_t> reply = plain;
            ProtectReply(reply.data(), reply.size(), bits, device.context());
            // From 12 bytes on there is a whole 8-byte block after the counter word, so any
            // protection must show. Shorter replies may rightly stay as they are, since
            // enciphering alone needs a full block.
            if (bits != 0 && length >= 12) {
                EXPECT_NE(reply, plain) << bits << " " << length;
            }
            UnprotectReply(reply.data(), reply.size(), bits, computer.context());
            EXPECT_EQ(reply, plain) << bits << " " << length;
        }
    }
}

}  // namespace
}  // namespace vorix
