#pragma once
// System commands (command 16): flash, restart and protection.
#include <cstddef>
#include <cstdint>

#include "devicelink/Packets.h"

namespace vorix::wire {

enum SystemSub : uint16_t {
    kFlashUnlock = 1,
    kPageErase = 2,
    kProgramFlash = 3,
    kRestart = 5,
    kFlashLock = 6,
    kSetReadProtection = 9,
    kReadProtectionLevel = 10,
    kWriteProtectionWord = 12,
    kEncipherMemory = 13,
    kDecipherMemory = 14,
    kFlashStatus = 15,
};

inline constexpr size_t kSystemRequestLength = 32;
inline constexpr size_t kProgramFlashRequestLength = 40;
inline constexpr uint32_t kProgramFlashWord36 = 4;
inline constexpr size_t kSystemReplyPayloadLength = 20;

// Computer side: sub-command at 20, p1 at 22, p2 at 26, p3 at 30. Returns 32.
size_t BuildSystemRequest(uint8_t* out, uint16_t sub, uint32_t p1, uint32_t p2, uint16_t p3);
// Computer side: sub 3 with the programming guard at 32 and 4 at 36. Returns 40.
size_t BuildProgramFlashRequest(uint8_t* out, uint32_t ramSource, uint32_t flashDestination,
                                uint16_t wordCount);

struct SystemRequest {
    uint16_t sub = 0;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    uint16_t p3 = 0;
    uint32_t guard = 0;   // sub 3 only
    uint32_t word36 = 0;  // sub 3 only
};
// Device side: false when shorter than 32 bytes, or than 40 for sub 3.
bool ParseSystemRequest(const uint8_t* datagram, size_t length, SystemRequest& request);

struct SystemReply {
    uint32_t result = 0;        // payload 0
    uint32_t secondResult = 0;  // payload 4
};
// Device side: header + 20-byte payload. Returns its length (0 for a bad header length).
size_t BuildSystemReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                        const SystemReply& reply);
// Computer side: false unless the reply is exactly header + 20 bytes.
bool ParseSystemReply(const uint8_t* datagram, size_t length, uint16_t headerLength,
                      SystemReply& reply);

}  // namespace vorix::wire
