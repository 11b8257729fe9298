#pragma once
// Build constants shared with the interface firmware. Both the program and the simulated
// interface include this one header; a device only understands us when these values match
// the ones its firmware was built with.
#include <array>
#include <cstdint>

namespace vorix::firmware {

// UDP ports of the device protocol.
inline constexpr uint16_t kDevicePort = 41855;
inline constexpr uint16_t kDiscoveryAnswerPort = 41856;
inline constexpr uint16_t kSampleCapturePort = 41955;

// The four words of the 128-bit packet-protection key.
inline constexpr std::array<uint32_t, 4> kPacketKeyWords = {0x5B1E7C93u, 0xD04A36F1u, 0x8E2D95C7u,
                                                            0x1F6A04B8u};

// Start values of the xorshift128 keystream seed.
inline constexpr std::array<uint32_t, 4> kKeystreamSeed = {0x2C91F4A7u, 0x7E05B3D2u, 0xA3D8610Fu,
                                                           0x46BF9E21u};

// Every identity-area word travels XORed with this mask.
inline constexpr uint32_t kIdentityMask = 0x6D3A9C5Eu;

// Device key of a discovery record: identity word 1 XOR word 3 XOR this constant.
inline constexpr uint32_t kDeviceKeyConstant = 0x39C4E2B7u;

// XORed byte by byte onto each 6-byte sample of a sample block.
inline constexpr std::array<uint8_t, 6> kSampleScramble = {0xA5, 0x3C, 0x96, 0x5A, 0xC3, 0x69};

// System command guard values: the programming command carries kProgramGuard; a restart
// names its target with one of the two restart guards.
inline constexpr uint32_t kProgramGuard = 0xC0DEF1A5u;
inline constexpr uint32_t kRestartBootLoaderGuard = 0xB007B007u;
inline constexpr uint32_t kRestartApplicationGuard = 0xA7710C47u;

}  // namespace vorix::firmware
