/*
 * Checks the rules behind writing a device's flash and its stored configuration: where a page lies
 * and how large it is, how read protection is encoded and read back, and which of two
 * configuration copies counts. The flash tests are plain tables that share no state. The block
 * tests build images in memory, seal them, damage some and hand their bytes to the check and
 * choice functions. Content has to be in place before sealing, since a later change no longer
 * matches the stored sum.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/ConfigBlock.h"
#include "devicelink/DeviceState.h"
#include "devicelink/FlashLayout.h"
#include "devicelink/SystemCommands.h"

namespace vorix {
namespace {

TEST(CommandsFlashLayout, PagesOfKindOneAndSectorsOfKindTwo) {
    struct Case {
        uint8_t kind;
        uint32_t page;
        uint32_t address;
        uint32_t size;
    };
    // Kind 1 has equal pages, so page 64 lies at 0x08000000 + 64 * 0x800 = 0x08020000. Kind 2 has
    // four sectors of 16 KiB, one of 64 KiB, then 128 KiB each, which puts sector 5 at the same
    // address. Sector 12 is past the end and gives 0 for both address and size.
    const Case cases[] = {
        {1, 0, 0x08000000, 2048},   {1, 1, 0x08000800, 2048},    {1, 64, 0x08020000, 2048},
        {1, 255, 0x0807F800, 2048}, {2, 0, 0x08000000, 16384},   {2, 1, 0x08004000, 16384},
        {2, 3, 0x0800C000, 16384},  {2, 4, 0x08010000, 65536},   {2, 5, 0x08020000, 131072},
        {2, 6, 0x08040000, 131072}, {2, 11, 0x080E0000, 131072}, {2, 12, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlashPageAddress(c.kind, c.page), c.address) << int{c.kind} << "/" << c.page;
        EXPECT_EQ(FlashPageSize(c.kind, c.page), c.size) << int{c.kind} << "/" << c.page;
    }
}

TEST(CommandsFlashLayout, ReadProtectionParameterAndConfirmationPerKind) {
    struct Case {
        uint8_t kind;
        uint32_t level;
        uint32_t parameter;
    };
    // Kind 1 takes the level as it is, kind 2 a byte code. Level 7 has no code of its own and
    // falls back to 0xAA, the code of level 0.
    const Case cases[] = {{1, 0, 0},    {1, 1, 1},    {1, 2, 2},   {2, 2, 0xCC},
                          {2, 1, 0x55}, {2, 0, 0xAA}, {2, 7, 0xAA}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReadProtectionParameter(c.kind, c.level), c.parameter)
            << int{c.kind} << "/" << c.level;
    }
    EXPECT_EQ(ReadProtectionConfirmation(1), 4u);
    EXPECT_EQ(ReadProtectionConfirmation(2), 8u);
}

TEST(CommandsFlashLayout, ReadProtectionLevelFromTheByteAndTheRelease) {
    struct Case {
        uint32_t protectionByte, firmwareKind, bootLoaderDate, applicationDate;
        int32_t level;
    };
    // 0x01 reads as level 1 just as 0x55 does, so that level does not hang on one byte value. The
    // last two rows give the running firmware the early date of the other kind, and the protection
    // byte decides again.
    const Case cases[] = {
        {0xAA, kFirmwareApplication, 2013011200, 2020010100, 0},
        {0x55, kFirmwareApplication, 2013011200, 2020010100, 1},
        {0x01, kFirmwareApplication, 2013011200, 2020010100, 1},
        {0xCC, kFirmwareApplication, 2013011200, 2020010100, 2},
        // The two early releases count as locked whatever they answer, each only while it runs.
        {0xAA, kFirmwareBootLoader, 2013011200, 2020010100, 2},
        {0xAA, kFirmwareApplication, 2013011200, 2013011300, 2},
        {0xAA, kFirmwareBootLoader, 2013011300, 2013011300, 0},
        {0xAA, kFirmwareApplication, 2013011300, 2013011200, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadProtectionLevel(c.protectionByte, c.firmwareKind, c.bootLoaderDate,
                                      c.applicationDate),
                  c.level)
            << std::hex << c.protectionByte << std::dec << " kind " << c.firmwareKind;
    }
}

using Image = std::vector<uint8_t>;

Image Erased() {
    return Image(kConfigBlockSize, 0xFF);
}

// Random content, sealed; counter goes into word 2.
Image Sealed(uint32_t seed, uint32_t counter) {
    std::mt19937 random(seed);
    Image image(kConfigBlockSize);
    for (uint8_t& byte : image) {
        byte = static_cast<uint8_t>(random());
    }
    // The counter must go in before the seal, because the sum covers it.
    PutU32(image.data() + 8, counter);
    SealConfigBlock(image.data());
    return image;
}

TEST(CommandsConfigBlock, CheckTellsErasedValidAndDamaged) {
    EXPECT_EQ(CheckConfigBlock(Erased().data()), kConfigErased);
    // An all-zero block has the sum 0, which its first word matches; it fails because the last
    // word would have to be the complement, 0xFFFFFFFF.
    EXPECT_EQ(CheckConfigBlock(Image(kConfigBlockSize, 0).data()), kConfigInvalid);
    for (uint32_t seed : {1u, 2u, 3u}) {
        Image image = Sealed(seed, seed);
        EXPECT_EQ(CheckConfigBlock(image.data()), kConfigValid) << seed;
        // Bytes 0 and 2047 belong to the stored sum and its complement, the other three to the
        // summed content, so damage is noticed in each part.
        for (size_t byte : {size_t{0}, size_t{4}, size_t{64}, size_t{1200}, size_t{2047}}) {
            Image damaged = image;
            damaged[byte] ^= 0x10;
            EXPECT_EQ(CheckConfigBlock(damaged.data()), kConfigInvalid) << seed << "/" << byte;
        }
    }
    // Sealing an erased image makes it valid too.
    Image erased = Erased();
    // The 510 summed words of 0xFFFFFFFF wrap to 0xFFFFFE02, so the first and last words change
    // and the block no longer reads as erased.
    SealConfigBlock(erased.data());
    EXPECT_EQ(CheckConfigBlock(erased.data()), kConfigValid);
}

TEST(CommandsConfigBlock, SealWritesTheSumAndItsComplement) {
    Image image(kConfigBlockSize, 0);
    PutU32(image.data() + 4, 5);                 // word 1
    PutU32(image.data() + 4 * 510, 0xFFFFFFFF);  // word 510: the sum wraps
    // 5 + 0xFFFFFFFF keeps its low 32 bits, 4, and the complement is 0xFFFFFFFB, both stored low
    // byte first. Words 1 and 510 are the two ends of the summed range.
    SealConfigBlock(image.data());
    const uint8_t word0[4] = {0x04, 0x00, 0x00, 0x00};
    const uint8_t word511[4] = {0xFB, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(image.data(), word0, 4), 0);
    EXPECT_EQ(std::memcmp(image.data() + 2044, word511, 4), 0);
}

TEST(CommandsConfigBlock, CopyChoice) {
    const Image validOld = Sealed(10, 5);
    const Image validNew = Sealed(11, 6);
    const Image validNeverWritten = Sealed(12, 0xFFFFFFFF);
    Image damaged = validOld;
    damaged[100] ^= 1;
    const Image erased = Erased();
    struct Case {
        const char* name;
        const Image& a;
        const Image& b;
        uint16_t status;
        bool chooseB;
    };
    // Read from the rows, 4 and 8 mean that A and B are valid, 1 and 2 that A or B is current, and
    // 16 that the contents are equal. B is chosen when 2 is set without 1; otherwise the choice is
    // A, even if neither copy is usable. A counter of all ones ranks below 5 instead of above it.
    const Case cases[] = {
        {"equal valid", validOld, validOld, 1 | 2 | 4 | 8 | 16, false},
        {"equal erased", erased, erased, 16, false},
        {"only A valid", validOld, erased, 1 | 4, false},
        {"only B valid", erased, validOld, 2 | 8, true},
        {"A damaged, B valid", damaged, validOld, 2 | 8, true},
        {"B newer", validOld, validNew, 2 | 4 | 8, true},
        {"B older", validNew, validOld, 1 | 4 | 8, false},
        {"B counter all ones", validOld, validNeverWritten, 1 | 4 | 8, false},
        {"A valid, B damaged", validOld, damaged, 1 | 4, false},
        {"both unusable", damaged, erased, 0, false},
    };
    for (const Case& c : cases) {
        const uint16_t status = ChooseConfigCopy(c.a.data(), c.b.data());
        EXPECT_EQ(status, c.status) << c.name;
        // This compares pointers: the choice hands back one of the two buffers, not a copy of it.
        EXPECT_EQ(ChosenConfigCopy(status, c.a.data(), c.b.data()),
                  c.chooseB ? c.b.data() : c.a.data())
            << c.name;
    }
}

}  // namespace
}  // namespace vorix
