#pragma once
// Test fixture: makes firmware files of the LFF kind (both magics) from an image, the way the
// maker's packer does, so that the reader and the flash run can be tried on files we control.
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/Xtea.h"
#include "maintenance/FirmwareFile.h"

namespace vorix::testing {

struct LffContent {
    bool withMask = true;  // "VXFF0002" with the masks, or "VXFF0001"
    std::vector<uint8_t> orMask = std::vector<uint8_t>(maintenance::kMaskSize, 0x00);
    std::vector<uint8_t> andMask = std::vector<uint8_t>(maintenance::kMaskSize, 0xFF);
    // Header words; length 0 means the image's size.
    uint32_t version = maintenance::kImageHeaderVersion;
    uint32_t reserved = 0;
    uint32_t length = 0;
    uint32_t loadAddress = 0;
    std::vector<uint8_t> image;
    XteaKey key = maintenance::kFirmwareFileKey;
};

// An image of length bytes with a recognisable pattern and firmwareNumber at offset 392.
std::vector<uint8_t> TestImage(size_t length, uint32_t firmwareNumber);

// The file's bytes: magic, then the body (masks with word i XORed with i, header, image, and
// 0xFF up to a whole block) enciphered block by block with content.key.
std::vector<uint8_t> PackLff(const LffContent& content);

// Writes bytes to path; false when that fails.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vorix::testing
