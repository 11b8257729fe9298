/*
 * Turns a firmware file into a checked image inside the caller's load buffer. The file is read,
 * its magic tested, the body deciphered in place, and then the optional masks and the header are
 * taken from the plain bytes. The returned image points into that buffer, so the buffer has to
 * outlive it.
 */
#include "maintenance/FirmwareFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "devicelink/ByteOrder.h"
#include "maintenance/HexDigit.h"

namespace vorix::maintenance {
namespace {

// Rounds up to whole blocks: a 21-byte file has 13 body bytes, hence 2 blocks, the last one using
// 3 filler bytes. The file size must be at least kMagicLength, or the subtraction wraps. As the
// buffer size is a multiple of 8, rounding stays inside it.
void DecipherBody(uint8_t* buffer, size_t fileSize, const XteaKey& key) {
    const size_t blocks = (fileSize - kMagicLength + 7) / 8;
    uint8_t* block = buffer + kMagicLength;
    for (size_t b = 0; b < blocks; ++b, block += 8) {
        uint32_t v0 = GetU32(block);
        uint32_t v1 = GetU32(block + 4);
        XteaDecipherBlock(v0, v1, key);
        PutU32(block, v0);
        PutU32(block + 4, v1);
    }
}

// Word 0 is stored as it is, word 5 XORed with 5, and so on.
void TakeMask(const uint8_t* stored, std::array<uint8_t, kMaskSize>& mask) {
    for (uint32_t i = 0; i < kMaskSize / 4; ++i) {
        PutU32(mask.data() + 4 * i, GetU32(stored + 4 * i) ^ i);
    }
}

}  // namespace

bool ParseFirmwareFileKey(const std::string& text, XteaKey& key) {
    if (text.size() != 32) {
        return false;
    }
    // Collected in a local key, so that a bad digit late in the text leaves the caller's key
    // untouched.
    XteaKey parsed{};
    for (size_t i = 0; i < 32; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) {
            return false;
        }
        // Eight digits fill one word: digits 0 to 7 go to word 0, digits 8 to 15 to word 1.
        parsed[i / 8] = (parsed[i / 8] << 4) | static_cast<uint32_t>(digit);
    }
    key = parsed;
    return true;
}

void ChangeMask::Clear() {
    orMask.fill(0x00);
    andMask.fill(0xFF);
}

FirmwareLoad LoadFirmwareBytes(const uint8_t* data, size_t size, uint8_t* buffer, ChangeMask& mask,
                               const XteaKey& key) {
    FirmwareLoad load;
    if (size > kLoadBufferSize) {
        load.failure = LoadFailure::TooLong;
        return load;
    }
    if (data != buffer && size > 0) {
        std::memmove(buffer, data, size);
    }
    if (size < kMagicLength) {
        load.failure = LoadFailure::WrongFormat;
        return load;
    }
    const bool withMask = std::memcmp(buffer, kMagicWithMask, kMagicLength) == 0;
    if (!withMask && std::memcmp(buffer, kMagicPlain, kMagicLength) != 0) {
        load.failure = LoadFailure::WrongFormat;
        return load;
    }
    DecipherBody(buffer, size, key);
    // Failures before this point leave the mask of the previous load in place; later ones have
    // already replaced it.
    mask.Clear();
    size_t headerOffset = kMagicLength;
    if (withMask) {
        TakeMask(buffer + kMagicLength, mask.orMask);
        TakeMask(buffer + kMagicLength + kMaskSize, mask.andMask);
        headerOffset += 2 * kMaskSize;
    }
    // Behind the file the buffer is 0xFF: a header cut off reads as such and fails its checks.
    uint8_t* header = buffer + headerOffset;
    load.loadAddress = GetU32(header + 12);
    const uint32_t length = GetU32(header + 8);
    if (GetU32(header) != kImageHeaderVersion || GetU32(header + 4) != 0 ||
        length < kMinImageLength || length >= kImageLengthLimit) {
        load.failure = LoadFailure::BadHeader;
        return load;
    }
    // A 1,000-byte image needs 8 + 16 + 1,000 = 1,024 bytes, or 5,120 with masks. The length limit
    // checked above keeps this sum from overflowing.
    const size_t needed = headerOffset + kImageHeaderSize + length;
    if (size < needed) {
        load.failure = LoadFailure::Truncated;
        load.detail = "The file has " + std::to_string(size) + " bytes, its header needs " +
                      std::to_string(needed) + ".";
        return load;
    }
    // Checked after the file size, so a short file with an oversized length is reported as
    // Truncated.
    if (length > kFlashedImageLength) {
        load.failure = LoadFailure::ImageTooLong;
        load.detail = "The image has " + std::to_string(length) + " bytes, at most " +
                      std::to_string(kFlashedImageLength) + " fit.";
        return load;
    }
    load.length = length;
    load.image = header + kImageHeaderSize;
    return load;
}

FirmwareLoad LoadFirmwareFile(const std::string& path, uint8_t* buffer, ChangeMask& mask,
                              const XteaKey& key) {
    FirmwareLoad load;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        load.failure = LoadFailure::CannotOpen;
        return load;
    }
    // One byte more than the buffer takes tells a file that is too long.
    static_assert(kLoadBufferSize > 0);
    const size_t got = std::fread(buffer, 1, kLoadBufferSize, file.get());
    uint8_t extra = 0;
    if (got == kLoadBufferSize && std::fread(&extra, 1, 1, file.get()) == 1) {
        load.failure = LoadFailure::TooLong;
        return load;
    }
    // A short read can mean end of file or an error, and only ferror tells them apart.
    if (std::ferror(file.get())) {
        load.failure = LoadFailure::CannotOpen;
        return load;
    }
    return LoadFirmwareBytes(buffer, got, buffer, mask, key);
}

uint32_t FirmwareNumber(const uint8_t* image) {
    return GetU32(image + kFirmwareNumberOffset);
}

}  // namespace vorix::maintenance
