#pragma once
#include <array>
#include <cstdint>

namespace vorix {

// Time-out, retries and protection flags of one kind of request.
struct ExchangeClass {
    uint32_t timeoutMs;  // used as 16 bits
    uint32_t retries;    // used as 16 bits
    uint32_t protectionFlags;
};

inline constexpr int kExchangeClassCount = 18;

// Classes the device link uses by name.
enum ExchangeClassIndex : uint8_t {
    kClassFlash = 2,
    kClassMemoryRead = 3,
    kClassMemoryWrite = 4,
    kClassDeviceInfo = 5,
    kClassControl = 6,
    kClassFile = 8,
    kClassStream = 11,
    kClassRestart = 12,
    kClassPageErase = 13,
    kClassSetupBlock = 17,
};

inline constexpr std::array<ExchangeClass, kExchangeClassCount> kDefaultExchangeClasses = {{
    {10, 3, 0x47},    // 0
    {10, 1, 0x47},    // 1
    {1000, 3, 0xCF},  // 2 flash commands
    {100, 3, 0xCF},   // 3 memory read
    {100, 3, 0x47},   // 4 memory write
    {100, 5, 0x1CF},  // 5 device information
    {100, 3, 0xCF},   // 6 control record
    {0, 3, 0x47},     // 7
    {50, 3, 0xCF},    // 8 file commands
    {1000, 3, 0xCF},  // 9
    {0, 0, 0},        // 10
    {0, 1, 0x47},     // 11 stream, DMX and keep-alive packets
    {50, 5, 0xCF},    // 12 restart
    {2500, 3, 0xCF},  // 13 page erase
    {5, 1, 0xCF},     // 14
    {1, 0, 0},        // 15
    {5, 3, 0xCF},     // 16
    {100, 3, 0xCF},   // 17 setup block
}};

}  // namespace vorix
