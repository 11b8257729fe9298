/*
 * Checks the XTEA code at two levels. The block functions work on pairs of 32-bit words and are
 * held to published vectors in both directions. The byte functions are then checked for what they
 * add on top: little-endian word order, in-place output, zero padding of a partial last block and
 * the accepted range of counts. The padding test takes its expected bytes from the block function,
 * so it relies on the vector test passing.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "devicelink/Xtea.h"

namespace vorix {
namespace {

// Published vectors. They are written as big-endian bytes; here as the words those bytes
// form, so the cipher core is checked independently of the wire's byte order.
struct XteaVector {
    XteaKey key;
    uint32_t plain[2];
    uint32_t cipher[2];
};

constexpr XteaVector kVectors[] = {
    // Bouncy Castle XTEATest
    {{0, 0, 0, 0}, {0x00000000, 0x00000000}, {0xDEE9D4D8, 0xF7131ED9}},
    {{0, 0, 0, 0}, {0x01020304, 0x05060708}, {0x065C1B89, 0x75C6A816}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789A}, {0, 0}, {0x1FF9A026, 0x1AC64264}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789A},
     {0x01020304, 0x05060708},
     {0x8C67155B, 0x2EF91EAD}},
    // PolarSSL / mbed TLS self-test
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F},
     {0x41424344, 0x45464748},
     {0x497DF3D0, 0x72612CB5}},
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F},
     {0x41414141, 0x41414141},
     {0xE78F2D13, 0x744341D8}},
    {{0, 0, 0, 0}, {0x41424344, 0x45464748}, {0xA0390589, 0xF8B8EFA5}},
};

TEST(Xtea, BlockFunctionsMatchPublishedVectors) {
    for (const XteaVector& v : kVectors) {
        uint32_t v0 = v.plain[0], v1 = v.plain[1];
        XteaEncipherBlock(v0, v1, v.key);
        EXPECT_EQ(v0, v.cipher[0]);
        EXPECT_EQ(v1, v.cipher[1]);
        // Both block functions overwrite v0 and v1, so deciphering starts from the result just
        // checked and has to lead back to the plain words.
        XteaDecipherBlock(v0, v1, v.key);
        EXPECT_EQ(v0, v.plain[0]);
        EXPECT_EQ(v1, v.plain[1]);
    }
}

TEST(Xtea, ByteApiTakesLittleEndianWordPairs) {
    // Chosen by position: a row inserted earlier in the table would pair the byte arrays below
    // with another key.
    const XteaVector& v = kVectors[4];
    // The plain words 0x41424344, 0x45464748 as they travel on the wire.
    const uint8_t plain[8] = {0x44, 0x43, 0x42, 0x41, 0x48, 0x47, 0x46, 0x45};
    // The cipher words 0x497DF3D0 and 0x72612CB5, each with its lowest byte first.
    const uint8_t expected[8] = {0xD0, 0xF3, 0x7D, 0x49, 0xB5, 0x2C, 0x61, 0x72};
    uint8_t out[8] = {};
    ASSERT_EQ(XteaEncrypt(plain, out, v.key, 8), 0);
    EXPECT_EQ(0, std::memcmp(out, expected, 8));

    uint8_t back[8] = {};
    ASSERT_EQ(XteaDecrypt(out, back, v.key, 8), 0);
    EXPECT_EQ(0, std::memcmp(back, plain, 8));
}

TEST(Xtea, InPlaceWhenOutputIsNull) {
    const XteaKey key = {1, 2, 3, 4};
    uint8_t data[16];
    for (int i = 0; i < 16; ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    uint8_t separate[16];
    // The separate output has to come first, because the in-place call replaces the plain bytes in
    // data.
    ASSERT_EQ(XteaEncrypt(data, separate, key, 16), 0);
    ASSERT_EQ(XteaEncrypt(data, nullptr, key, 16), 0);
    EXPECT_EQ(0, std::memcmp(data, separate, 16));
}

TEST(Xtea, PartialBlockIsZeroPaddedAndOnlyCountBytesWritten) {
    const XteaKey key = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    uint8_t out[8];
    // The fill value shows which output bytes were left alone: with a count of 5, bytes 5 to 7
    // must still be 0xEE.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(XteaEncrypt(data, out, key, 5), 0);

    uint32_t v0 = 0x04030201, v1 = 0x00000005;  // the zero-padded block
    XteaEncipherBlock(v0, v1, key);
    const uint8_t expected[8] = {static_cast<uint8_t>(v0),
                                 static_cast<uint8_t>(v0 >> 8),
                                 static_cast<uint8_t>(v0 >> 16),
                                 static_cast<uint8_t>(v0 >> 24),
                                 static_cast<uint8_t>(v1),
                                 0xEE,
                                 0xEE,
                                 0xEE};
    EXPECT_EQ(0, std::memcmp(out, expected, 8));
}

TEST(Xtea, RejectsCountsOutsideOneTo1600WithoutTouchingAnything) {
    const XteaKey key = {1, 2, 3, 4};
    // One block longer than the limit, since a count of 1601 padded to whole blocks would span
    // 1608 bytes.
    static uint8_t data[1608];
    static uint8_t out[1608];
    std::memset(data, 0x5A, sizeof data);
    std::memset(out, 0xC3, sizeof out);
    for (int count : {0, -1, -8, 1601, 100000}) {
        EXPECT_EQ(XteaEncrypt(data, out, key, count), -1) << count;
        EXPECT_EQ(XteaDecrypt(data, nullptr, key, count), -1) << count;
    }
    for (size_t i = 0; i < sizeof data; ++i) {
        ASSERT_EQ(data[i], 0x5A);
        ASSERT_EQ(out[i], 0xC3);
    }
    // The upper limit itself is accepted. This runs after the scan because it overwrites out.
    EXPECT_EQ(XteaEncrypt(data, out, key, 1600), 0);
}

}  // namespace
}  // namespace vorix
