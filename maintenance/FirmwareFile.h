#pragma once
// Reading firmware files of the LFF kind ("Laser Firmware File|*.lff"): an 8-character magic,
// then a body enciphered with XTEA block by block. "VXFF0002" files carry a ChangeMask (an OR
// and an AND mask over the DataSet) before the image header; "VXFF0001" files do not.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "devicelink/Xtea.h"

namespace vorix::maintenance {

// The largest file accepted, and so the size of the load buffer.
inline constexpr size_t kLoadBufferSize = 1054720;
inline constexpr size_t kMagicLength = 8;
inline constexpr char kMagicPlain[] = "VXFF0001";
inline constexpr char kMagicWithMask[] = "VXFF0002";
inline constexpr size_t kMaskSize = 2048;
inline constexpr size_t kImageHeaderSize = 16;
inline constexpr uint32_t kImageHeaderVersion = 1;
// Image lengths the header may give: above 100 and below 0x100000 ...
inline constexpr uint32_t kMinImageLength = 101;
inline constexpr uint32_t kImageLengthLimit = 0x100000;
// ... and, since the flash run programs exactly this much, never more than it.
inline constexpr uint32_t kFlashedImageLength = 491520;
// Load address 0 in the header stands for this one.
inline constexpr uint32_t kDefaultLoadAddress = 0x08008000;
// Image offset of the firmware number; its last two decimal digits name the boot-loader family.
inline constexpr size_t kFirmwareNumberOffset = 392;

// The key the firmware files are enciphered with. The "Global" key Firmware_File_Key of
// VorixNET.ini replaces it for files of another series.
inline constexpr XteaKey kFirmwareFileKey = {0x3E8B51D6u, 0x92C4F70Au, 0x5D17A3E9u, 0xC06B2F48u};

// Parses 32 hexadecimal digits, word 0 first, most significant digit first. False (key
// unchanged) for anything else.
bool ParseFirmwareFileKey(const std::string& text, XteaKey& key);

// The DataSet masks of the last loaded file: each byte of a carried DataSet is ANDed with
// andMask, then ORed with orMask. A file without masks leaves them neutral.
struct ChangeMask {
    std::array<uint8_t, kMaskSize> orMask;
    std::array<uint8_t, kMaskSize> andMask;
    void Clear();  // OR all 0x00, AND all 0xFF
};

enum class LoadFailure : uint8_t {
    None,
    CannotOpen,
    TooLong,       // more than kLoadBufferSize bytes
    WrongFormat,   // neither magic; the user is told "Wrong file format!"
    BadHeader,     // version, reserved word or length out of range
    Truncated,     // the file ends before the header's image does
    ImageTooLong,  // longer than the flash run programs
};

struct FirmwareLoad {
    uint32_t length = 0;       // 0 on any failure
    uint8_t* image = nullptr;  // into the load buffer
    uint32_t loadAddress = 0;  // header word 3 (0 = default), handed out whatever the outcome
    LoadFailure failure = LoadFailure::None;
    std::string detail;  // for Truncated and ImageTooLong: the expected and the actual size
};

// Reads the file into buffer (kLoadBufferSize bytes that the caller filled with 0xFF),
// deciphers it in place with key (a partial last block together with the 0xFF behind it),
// takes the ChangeMask (mask words XORed with their index), checks the header and the file's
// length against it. The image stays in the buffer, its tail beyond the file 0xFF.
FirmwareLoad LoadFirmwareFile(const std::string& path, uint8_t* buffer, ChangeMask& mask,
                              const XteaKey& key = kFirmwareFileKey);

// The same for bytes already in memory (size bytes at data; data may be buffer itself).
FirmwareLoad LoadFirmwareBytes(const uint8_t* data, size_t size, uint8_t* buffer, ChangeMask& mask,
                               const XteaKey& key = kFirmwareFileKey);

// The firmware number of an image of at least kFirmwareNumberOffset + 4 bytes.
uint32_t FirmwareNumber(const uint8_t* image);

}  // namespace vorix::maintenance
