/*
 * Builds enciphered firmware files in memory for tests and writes byte buffers to disk. PackLff
 * gathers the magic and the plain body in one vector, pads it, then enciphers in place; TestImage
 * supplies a reproducible image for it. The magic stays in clear, so padding and block offsets
 * count from its end.
 */
#include "support/LffPacker.h"

#include <cstdio>
#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::testing {
namespace {

void AppendWord(std::vector<uint8_t>& bytes, uint32_t word) {
    uint8_t le[4];
    PutU32(le, word);
    bytes.insert(bytes.end(), le, le + 4);
}

// mask must hold at least kMaskSize bytes. An all-0xFF mask is stored as FFFFFFFF, FFFFFFFE,
// FFFFFFFD and so on.
void AppendMask(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& mask) {
    for (uint32_t i = 0; i < maintenance::kMaskSize / 4; ++i) {
        AppendWord(bytes, GetU32(mask.data() + 4 * i) ^ i);
    }
}

}  // namespace

std::vector<uint8_t> TestImage(size_t length, uint32_t firmwareNumber) {
    std::vector<uint8_t> image(length);
    for (size_t i = 0; i < length; ++i) {
        // The second term keeps 256-byte pages distinct: i = 0 gives 0, i = 256 gives 3.
        image[i] = static_cast<uint8_t>((i * 7 + (i >> 8) * 3) & 0xFF);
    }
    if (length >= maintenance::kFirmwareNumberOffset + 4) {
        PutU32(image.data() + maintenance::kFirmwareNumberOffset, firmwareNumber);
    }
    return image;
}

std::vector<uint8_t> PackLff(const LffContent& content) {
    std::vector<uint8_t> bytes(
        content.withMask ? maintenance::kMagicWithMask : maintenance::kMagicPlain,
        (content.withMask ? maintenance::kMagicWithMask : maintenance::kMagicPlain) +
            maintenance::kMagicLength);
    if (content.withMask) {
        AppendMask(bytes, content.orMask);
        AppendMask(bytes, content.andMask);
    }
    AppendWord(bytes, content.version);
    AppendWord(bytes, content.reserved);
    AppendWord(bytes,
               content.length != 0 ? content.length : static_cast<uint32_t>(content.image.size()));
    AppendWord(bytes, content.loadAddress);
    bytes.insert(bytes.end(), content.image.begin(), content.image.end());
    // The cipher loop takes 8 bytes at a time and would overrun a partial block. Without masks, a
    // 13-byte image after the 16 header bytes makes 29, so three bytes are added.
    while ((bytes.size() - maintenance::kMagicLength) % 8 != 0) {
        bytes.push_back(0xFF);
    }
    for (size_t offset = maintenance::kMagicLength; offset < bytes.size(); offset += 8) {
        uint32_t v0 = GetU32(&bytes[offset]);
        uint32_t v1 = GetU32(&bytes[offset + 4]);
        XteaEncipherBlock(v0, v1, content.key);
        PutU32(&bytes[offset], v0);
        PutU32(&bytes[offset + 4], v1);
    }
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its flush can fail
    // too.
    return std::fclose(file) == 0 && written;
}

}  // namespace vorix::testing
