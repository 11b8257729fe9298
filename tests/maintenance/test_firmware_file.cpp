/*
 * Packs images into firmware files, damages some of them, and checks what the loader reports:
 * failure kind, length, load address, image and masks. Tests that need a file pass its bytes to
 * LoadBytes, which writes them to a scratch folder and loads them into a fresh Loaded. One file is
 * enciphered by hand instead, so that the packer and the loader cannot agree on a shared mistake.
 * The last two tests cover the key text and a path that does not exist.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/ByteOrder.h"
#include "maintenance/FirmwareFile.h"
#include "support/LffPacker.h"

namespace vorix::testing {
namespace {

using maintenance::ChangeMask;
using maintenance::FirmwareLoad;
using maintenance::kLoadBufferSize;
using maintenance::LoadFailure;
using maintenance::LoadFirmwareFile;

// The image pointer in load points into buffer, so the two are kept together and must live equally
// long.
struct Loaded {
    FirmwareLoad load;
    // Filled with 0xFF because the checks expect that value behind the deciphered bytes.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kLoadBufferSize, 0xFF);
    ChangeMask mask;
};

std::unique_ptr<Loaded> LoadBytes(const std::vector<uint8_t>& bytes,
                                  const XteaKey& key = maintenance::kFirmwareFileKey) {
    ScratchFolder folder("vorix-lff");
    const std::string path = (folder.path() / "f.lff").string();
    EXPECT_TRUE(WriteFile(path, bytes));
    auto loaded = std::make_unique<Loaded>();
    // A plain file has to overwrite this: the neutral-mask test expects 0x00 throughout orMask
    // afterwards.
    loaded->mask.orMask.fill(0x5A);  // what an earlier load left
    loaded->load = LoadFirmwareFile(path, loaded->buffer.data(), loaded->mask, key);
    return loaded;
}

LffContent Content(bool withMask, size_t imageLength) {
    LffContent content;
    content.withMask = withMask;
    content.image = TestImage(imageLength, 2018100102);
    content.loadAddress = 0x08008000;
    return content;
}

// The file bytes of a case: packed content, then changed by the case's edit.
struct FileCase {
    const char* name;
    LffContent content;
    // Runs on the packed bytes, after enciphering, so it can change the file's size or magic but
    // not a plain header field. Header changes go through content instead.
    void (*edit)(std::vector<uint8_t>&);
    LoadFailure failure;
};

void NoEdit(std::vector<uint8_t>&) {}
void DropLastByte(std::vector<uint8_t>& bytes) {
    bytes.pop_back();
}
// The zeros land behind the image. The load must still report 1000 bytes, which shows that the
// header and not the file size sets the length.
void PadToLimit(std::vector<uint8_t>& bytes) {
    bytes.resize(kLoadBufferSize, 0x00);
}
void PadPastLimit(std::vector<uint8_t>& bytes) {
    bytes.resize(kLoadBufferSize + 1, 0x00);
}
void WrongMagic(std::vector<uint8_t>& bytes) {
    bytes[7] = '3';
}
void Empty(std::vector<uint8_t>& bytes) {
    bytes.clear();
}
// The magic survives, so the file passes as the right format and fails at the header; with five
// bytes it already fails as WrongFormat.
void MagicOnly(std::vector<uint8_t>& bytes) {
    bytes.resize(8);
}
void ShortMagic(std::vector<uint8_t>& bytes) {
    bytes.resize(5);
}

// Sets the header fields independently of the image, so that a header can contradict its file, as
// with 5001 declared for 5000 image bytes.
LffContent WithHeader(bool withMask, size_t imageLength, uint32_t version, uint32_t reserved,
                      uint32_t length) {
    LffContent content = Content(withMask, imageLength);
    content.version = version;
    content.reserved = reserved;
    content.length = length;
    return content;
}

// Only the packing uses this key. LoadBytes keeps its default, so the header deciphers to values
// the loader rejects as BadHeader.
LffContent WithKey(LffContent content, const XteaKey& key) {
    content.key = key;
    return content;
}

TEST(FirmwareFile, CasesOfPackedFiles) {
    const XteaKey otherKey = {1, 2, 3, 4};
    // The length rows sit on both sides of a limit: 100 is refused and 101 accepted, 491520 fits
    // and 491521 does not. A length of 0x100000 counts as a bad header and not as an image that is
    // too long.
    const std::vector<FileCase> cases = {
        {"mask file", Content(true, 200000), NoEdit, LoadFailure::None},
        {"plain file", Content(false, 200000), NoEdit, LoadFailure::None},
        {"length 101", WithHeader(true, 101, 1, 0, 101), NoEdit, LoadFailure::None},
        {"length 100", WithHeader(true, 100, 1, 0, 100), NoEdit, LoadFailure::BadHeader},
        {"length 0x100000", WithHeader(false, 0x100000, 1, 0, 0x100000), NoEdit,
         LoadFailure::BadHeader},
        {"length 491520", Content(false, 491520), NoEdit, LoadFailure::None},
        {"length 491521", Content(false, 491521), NoEdit, LoadFailure::ImageTooLong},
        {"version 2", WithHeader(true, 500, 2, 0, 0), NoEdit, LoadFailure::BadHeader},
        {"reserved 1", WithHeader(true, 500, 1, 1, 0), NoEdit, LoadFailure::BadHeader},
        {"header length beyond the file", WithHeader(true, 5000, 1, 0, 5001), NoEdit,
         LoadFailure::Truncated},
        {"image cut short", Content(true, 504), DropLastByte, LoadFailure::Truncated},
        {"exactly the largest file", Content(false, 1000), PadToLimit, LoadFailure::None},
        {"one byte more", Content(false, 1000), PadPastLimit, LoadFailure::TooLong},
        {"wrong magic", Content(true, 500), WrongMagic, LoadFailure::WrongFormat},
        {"empty", Content(true, 500), Empty, LoadFailure::WrongFormat},
        {"magic only", Content(true, 500), MagicOnly, LoadFailure::BadHeader},
        {"shorter than the magic", Content(true, 500), ShortMagic, LoadFailure::WrongFormat},
        {"wrong key", WithKey(Content(true, 500), otherKey), NoEdit, LoadFailure::BadHeader},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = PackLff(c.content);
        c.edit(bytes);
        const auto loaded = LoadBytes(bytes);
        EXPECT_EQ(loaded->load.failure, c.failure);
        if (c.failure != LoadFailure::None) {
            // A refused file must report no length, so a caller cannot take leftover bytes for an
            // image.
            EXPECT_EQ(loaded->load.length, 0u);
            continue;
        }
        const size_t length = c.content.image.size();
        ASSERT_EQ(loaded->load.length, length);
        EXPECT_EQ(loaded->load.loadAddress, 0x08008000u);
        // A mask file holds 4096 bytes between its 8-byte magic and the header, hence 4104. The
        // header takes 16 bytes and the image follows it.
        const size_t headerOffset = c.content.withMask ? 4104 : 8;
        ASSERT_EQ(loaded->load.image, loaded->buffer.data() + headerOffset + 16);
        EXPECT_EQ(0, std::memcmp(loaded->load.image, c.content.image.data(), length));
        // The shortest accepted image, 101 bytes, may end before the firmware number.
        if (length >= maintenance::kFirmwareNumberOffset + 4) {
            EXPECT_EQ(maintenance::FirmwareNumber(loaded->load.image), 2018100102u);
        }
        // The flash run programs 491,520 bytes whatever the length: the rest must read 0xFF.
        const size_t end = headerOffset + 16 + maintenance::kFlashedImageLength;
        if (bytes.size() < end) {
            // Deciphering works on 8-byte blocks that start behind the magic, so the untouched
            // part begins at the next block boundary. A file of 4221 bytes gives ((4213 + 7) / 8)
            // * 8 + 8 = 4224.
            const size_t padStart = ((bytes.size() - 8 + 7) / 8) * 8 + 8;
            EXPECT_EQ(std::vector<uint8_t>(loaded->buffer.begin() + padStart,
                                           loaded->buffer.begin() + end),
                      std::vector<uint8_t>(end - padStart, 0xFF));
        }
    }
}

TEST(FirmwareFile, MasksAreTakenWithTheirWordIndexAndAPlainFileLeavesThemNeutral) {
    LffContent content = Content(true, 1000);
    // Neither 251 nor 253 divides a power of two, so neighbouring words differ and a word
    // deciphered at the wrong index shows. The two moduli and the inversion keep the masks apart.
    for (size_t i = 0; i < content.orMask.size(); ++i) {
        content.orMask[i] = static_cast<uint8_t>(i % 251);
        content.andMask[i] = static_cast<uint8_t>(~(i % 253));
    }
    auto loaded = LoadBytes(PackLff(content));
    ASSERT_EQ(loaded->load.failure, LoadFailure::None);
    EXPECT_EQ(std::vector<uint8_t>(loaded->mask.orMask.begin(), loaded->mask.orMask.end()),
              content.orMask);
    EXPECT_EQ(std::vector<uint8_t>(loaded->mask.andMask.begin(), loaded->mask.andMask.end()),
              content.andMask);

    loaded = LoadBytes(PackLff(Content(false, 1000)));
    ASSERT_EQ(loaded->load.failure, LoadFailure::None);
    // Or with 0x00 and and with 0xFF leave a byte as it is, so these masks change nothing when
    // applied.
    for (size_t i = 0; i < maintenance::kMaskSize; ++i) {
        ASSERT_EQ(loaded->mask.orMask[i], 0x00) << i;
        ASSERT_EQ(loaded->mask.andMask[i], 0xFF) << i;
    }
}

TEST(FirmwareFile, LoadAddressIsHandedOutEvenWhenTheHeaderIsRejected) {
    LffContent content = WithHeader(false, 500, 7, 0, 0);
    // Differs from the address Content sets, so the value found later can only come from this
    // file's header.
    content.loadAddress = 0x08010000;
    const auto loaded = LoadBytes(PackLff(content));
    EXPECT_EQ(loaded->load.failure, LoadFailure::BadHeader);
    EXPECT_EQ(loaded->load.loadAddress, 0x08010000u);
}

TEST(FirmwareFile, TruncationAndOversizeNameBothSizes) {
    // 8 bytes of magic, 16 of header and 5000 of image make 5024; the declared 5001 would need
    // 5025.
    auto loaded = LoadBytes(PackLff(WithHeader(false, 5000, 1, 0, 5001)));
    EXPECT_EQ(loaded->load.detail, "The file has 5024 bytes, its header needs 5025.");
    loaded = LoadBytes(PackLff(Content(false, 491521)));
    EXPECT_EQ(loaded->load.detail, "The image has 491521 bytes, at most 491520 fit.");
}

// Built by hand, not by the packer: the published XTEA vector (key 00 01 .. 0F, plain words
// 0x41424344 0x45464748, cipher words 0x497DF3D0 0x72612CB5) stands as the first image block,
// each word little-endian as the file holds it. Header and filler blocks are enciphered with the
// same key; the file ends three bytes into a block, which is deciphered with 0xFF behind it.
TEST(FirmwareFile, PublishedXteaVectorAsImageBlockAndAPartialLastBlock) {
    const XteaKey key = {0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F};
    // The words are taken by value, so enciphering them in place does not touch the caller's
    // numbers.
    auto encipher = [&](std::vector<uint8_t>& file, uint32_t w0, uint32_t w1) {
        XteaEncipherBlock(w0, w1, key);
        uint8_t b[8];
        PutU32(b, w0);
        PutU32(b + 4, w1);
        file.insert(file.end(), b, b + 8);
    };
    std::vector<uint8_t> file = {'V', 'X', 'F', 'F', '0', '0', '0', '1'};
    encipher(file, 1, 0);    // version, reserved
    encipher(file, 104, 0);  // length 104, default load address
    const uint8_t vector[8] = {0xD0, 0xF3, 0x7D, 0x49, 0xB5, 0x2C, 0x61, 0x72};
    file.insert(file.end(), vector, vector + 8);
    // Twelve filler blocks and the vector block make 13 * 8 = 104 bytes, the length in the header.
    // Block i starts at image offset 8 * i.
    for (uint32_t i = 1; i < 13; ++i) {
        encipher(file, 0x11111111u * i, ~i);
    }
    const uint8_t partial[3] = {0x12, 0x34, 0x56};
    file.insert(file.end(), partial, partial + 3);

    const auto loaded = LoadBytes(file, key);
    ASSERT_EQ(loaded->load.failure, LoadFailure::None);
    ASSERT_EQ(loaded->load.length, 104u);
    const uint8_t plain[8] = {0x44, 0x43, 0x42, 0x41, 0x48, 0x47, 0x46, 0x45};
    EXPECT_EQ(0, std::memcmp(loaded->load.image, plain, 8));
    EXPECT_EQ(GetU32(loaded->load.image + 8), 0x11111111u);
    EXPECT_EQ(GetU32(loaded->load.image + 96 + 4), ~12u);
    // The three bytes 12 34 56 with 0xFF behind them read as 0xFF563412 in little-endian order;
    // the second word is filler alone.
    uint32_t w0 = 0xFF563412u, w1 = 0xFFFFFFFFu;
    XteaDecipherBlock(w0, w1, key);
    EXPECT_EQ(GetU32(loaded->load.image + 104), w0);
    EXPECT_EQ(GetU32(loaded->load.image + 108), w1);
    // The partial block covers image bytes 104 to 111, so byte 112 is the first one deciphering
    // must leave alone.
    EXPECT_EQ(loaded->buffer[8 + 16 + 112], 0xFF);
}

TEST(FirmwareFile, KeyFromSettingsText) {
    XteaKey key = maintenance::kFirmwareFileKey;
    EXPECT_TRUE(maintenance::ParseFirmwareFileKey("000102030405060708090a0B0C0D0E0F", key));
    EXPECT_EQ(key, (XteaKey{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}));
    // These include 31 digits, 33 digits and a G among the digits. A refused text must leave the
    // caller's key as it was, not half filled.
    for (const char* bad :
         {"", "000102030405060708090a0B0C0D0E0", "000102030405060708090a0B0C0D0E0F0",
          "000102030405060708090a0B0C0D0E0G"}) {
        XteaKey unchanged = {9, 9, 9, 9};
        EXPECT_FALSE(maintenance::ParseFirmwareFileKey(bad, unchanged)) << bad;
        EXPECT_EQ(unchanged, (XteaKey{9, 9, 9, 9}));
    }
}

TEST(FirmwareFile, MissingFileCannotBeOpened) {
    std::vector<uint8_t> buffer(kLoadBufferSize, 0xFF);
    ChangeMask mask;
    const FirmwareLoad load = LoadFirmwareFile("/nonexistent/folder/f.lff", buffer.data(), mask);
    EXPECT_EQ(load.failure, LoadFailure::CannotOpen);
    EXPECT_EQ(load.length, 0u);
}

}  // namespace
}  // namespace vorix::testing
