#pragma once
// How the device-information reply is read: which firmware is supported, which reply header
// it uses, and the slot values derived from the reply. Pure functions: no slot, no I/O.
#include <cstdint>

#include "devicelink/InfoPackets.h"
#include "devicelink/Xtea.h"

namespace vorix {

// Firmware dates (YYYYMMDDNN) at which the reply gains fields or the protocol changes.
namespace firmware_dates {
inline constexpr uint32_t kExtraValueAfter = 2013052501;
inline constexpr uint32_t kBufferedStreamingAfter = 2013122500;  // StreamMode 1, device values
inline constexpr uint32_t kHardwareIdAfter = 2014082200;
inline constexpr uint32_t kColourChannelsFrom = 2018091702;
inline constexpr uint32_t kDmxPortModeAfter = 2020110001;
}  // namespace firmware_dates

inline constexpr uint32_t kDeviceClockFirstGeneration = 24000000;
inline constexpr uint32_t kDeviceClockSecondGeneration = 28000000;
// The DMX port mode flag of firmware that does not report one.
inline constexpr uint8_t kDmxPortModeNotReported = 2;

// The date that decides: the boot loader's while it runs (kind 11111), else the application's.
uint32_t DecisiveFirmwareDate(uint32_t firmwareKind, uint32_t bootLoaderDate,
                              uint32_t applicationDate);

// True when the running firmware is one the program can drive: kind 11111 or 22222 with a
// listed date, or a running application whose date ends in 01 or 02.
bool IsSupportedFirmware(uint32_t firmwareKind, uint32_t firmwareDate);

struct ReplyHeaderFormat {
    uint16_t length;   // 24 or 32
    uint16_t variant;  // 0 or 1

    bool operator==(const ReplyHeaderFormat&) const = default;
};

// The reply header a firmware of this date uses; dates without a rule keep current.
ReplyHeaderFormat ReplyHeaderFormatForDate(uint32_t firmwareDate, ReplyHeaderFormat current);

// CPU temperature in tenths of a degree from the raw 12-bit reading (3.3 V reference).
int16_t CpuTemperatureTenths(uint16_t rawReading);

// HardwareId as the slot keeps it: the reported value from firmware dated after 2014082200,
// else -1 (not reported).
int32_t HardwareIdForDate(uint32_t firmwareDate, int32_t reportedHardwareId);

// Colour channel count: before 2018091702, 3 for HardwareId 4 and 6 otherwise; from then the
// low 4 bits of the reported channel byte.
uint8_t ColourChannelCount(uint32_t firmwareDate, int32_t hardwareId, uint8_t channelByte);

// Hardware address 02 02 followed by (identity word 1 XOR word 3), most significant byte first.
// Masked or unmasked words give the same result (the mask cancels).
void HardwareAddressFromIdentity(uint32_t identityWord1, uint32_t identityWord3, uint8_t out[6]);

// ConnectionKey: packet key word 0, identity word 3 as received (masked), the client random
// value of the request, the reply's key half-word.
XteaKey AssembleConnectionKey(const XteaKey& packetKey, uint32_t receivedIdentityWord3,
                              uint32_t clientRandom, uint16_t connectionKeyWord);

// Everything the device link takes from one information reply.
struct InfoProfile {
    int result = 0;  // kInfoSupported or kInfoUnsupportedFirmware
    uint32_t firmwareDate = 0;
    ReplyHeaderFormat header{24, 0};
    uint8_t hardwareKind = 1;
    uint16_t companionValue = 256;
    uint32_t streamAreaAddress = 0;
    bool temperatureReported = false;  // extended replies only
    int16_t cpuTemperature = 0;
    uint8_t configurationBytes[2] = {4, 2};
    uint32_t deviceClockHz = kDeviceClockFirstGeneration;
    uint32_t identity[3] = {};  // unmasked
    int32_t hardwareId = -1;
    uint8_t colourChannelCount = 6;
    bool extraValueReported = false;
    bool bufferedStreaming = false;  // StreamMode 1 and the 16 device values are kept
    uint8_t dmxPortMode = kDmxPortModeNotReported;
    uint8_t hardwareAddress[6] = {};
    XteaKey connectionKey{};
};

// Interprets a parsed reply. current is the slot's reply header format before the exchange.
InfoProfile InterpretInfoReply(const wire::InfoReply& reply, ReplyHeaderFormat current,
                               uint32_t clientRandom, const XteaKey& packetKey);

}  // namespace vorix
