/*
 * Derives everything a session needs to know from a device's information reply, without touching
 * the slot. InterpretInfoReply first settles which firmware date counts, then feeds that date to
 * the small rule functions that decide support, header format, hardware id and colour channels.
 * Its result is an InfoProfile that the caller applies. Order matters inside it, since later
 * values build on earlier ones.
 */
#include "devicelink/DeviceInfoRules.h"

#include "devicelink/CommandResults.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceState.h"
#include "devicelink/FirmwareConstants.h"

namespace vorix {
namespace {

// Firmware releases the program knows by date, whatever their last two digits.
constexpr uint32_t kListedFirmwareDates[] = {2012031000, 2012091600, 2012100400, 2013011200,
                                             2013011300, 2013011900, 2013012000, 2015052200,
                                             2016081100, 2018100100};

constexpr ReplyHeaderFormat kShortHeader{kReplyHeaderLengthVariant0, 0};
constexpr ReplyHeaderFormat kLongHeader{kReplyHeaderLengthVariant1, 1};
// Every firmware dated after this uses the 32-byte header.
constexpr uint32_t kLongHeaderAfter = 2012060999;

constexpr int32_t kHardwareIdThreeColours = 4;

}  // namespace

uint32_t DecisiveFirmwareDate(uint32_t firmwareKind, uint32_t bootLoaderDate,
                              uint32_t applicationDate) {
    // Any kind other than the boot loader is judged by the application date, even an unknown one.
    return firmwareKind == kFirmwareBootLoader ? bootLoaderDate : applicationDate;
}

bool IsSupportedFirmware(uint32_t firmwareKind, uint32_t firmwareDate) {
    if (firmwareKind != kFirmwareBootLoader && firmwareKind != kFirmwareApplication) {
        return false;
    }
    // A listed date must match in full and counts for both the boot loader and the application.
    for (uint32_t listed : kListedFirmwareDates) {
        if (firmwareDate == listed) {
            return true;
        }
    }
    // The last two digits act as a release number: 2013011302 is not listed, yet passes for an
    // application because it ends in 02. The same date fails for a boot loader.
    const uint32_t release = firmwareDate % 100;
    return firmwareKind == kFirmwareApplication && (release == 1 || release == 2);
}

ReplyHeaderFormat ReplyHeaderFormatForDate(uint32_t firmwareDate, ReplyHeaderFormat current) {
    if (firmwareDate == 2011011100 || firmwareDate == 2012022600) {
        return kShortHeader;
    }
    // The two named dates lie below the limit and would otherwise keep the current format.
    // 2012061000 is above it and gets the long header, while an unnamed 2012060999 changes
    // nothing.
    if (firmwareDate == 2012031000 || firmwareDate == 2012031100 ||
        firmwareDate > kLongHeaderAfter) {
        return kLongHeader;
    }
    return current;
}

int16_t CpuTemperatureTenths(uint16_t rawReading) {
    // The product needs 64 bits, since readings above 65,075 would overflow a signed 32-bit one. A
    // reading of 1000 gives 8056 here, then 456 * 10 / 25 = 182, and 182 + 250 = 432 tenths of a
    // degree.
    const int64_t millivoltsTimesTen = (static_cast<int64_t>(rawReading) * 33000) >> 12;
    return static_cast<int16_t>((millivoltsTimesTen - 7600) * 10 / 25 + 250);
}

int32_t HardwareIdForDate(uint32_t firmwareDate, int32_t reportedHardwareId) {
    // Returns -1 for firmware too old to report an id, so whatever the reply holds there is
    // ignored.
    return firmwareDate > firmware_dates::kHardwareIdAfter ? reportedHardwareId : -1;
}

uint8_t ColourChannelCount(uint32_t firmwareDate, int32_t hardwareId, uint8_t channelByte) {
    if (firmwareDate < firmware_dates::kColourChannelsFrom) {
        // An id of -1 from HardwareIdForDate falls into the six-channel case.
        return hardwareId == kHardwareIdThreeColours ? 3 : 6;
    }
    // Only the low four bits count: 0x13 gives 3. The result can be anything from 0 to 15.
    return channelByte & 0x0F;
}

void HardwareAddressFromIdentity(uint32_t identityWord1, uint32_t identityWord3, uint8_t out[6]) {
    // Works on masked words as received, because the same mask on both cancels out in the XOR. A
    // result of 0x11223344 fills bytes 2 to 5 with 0x11, 0x22, 0x33 and 0x44.
    const uint32_t word = identityWord1 ^ identityWord3;
    out[0] = 0x02;
    out[1] = 0x02;
    out[2] = static_cast<uint8_t>(word >> 24);
    out[3] = static_cast<uint8_t>(word >> 16);
    out[4] = static_cast<uint8_t>(word >> 8);
    out[5] = static_cast<uint8_t>(word);
}

XteaKey AssembleConnectionKey(const XteaKey& packetKey, uint32_t receivedIdentityWord3,
                              uint32_t clientRandom, uint16_t connectionKeyWord) {
    return {packetKey[0], receivedIdentityWord3, clientRandom, connectionKeyWord};
}

InfoProfile InterpretInfoReply(const wire::InfoReply& reply, ReplyHeaderFormat current,
                               uint32_t clientRandom, const XteaKey& packetKey) {
    InfoProfile profile;
    profile.firmwareDate =
        DecisiveFirmwareDate(reply.firmwareKind, reply.bootLoaderDate, reply.applicationDate);
    const uint32_t date = profile.firmwareDate;
    profile.result =
        IsSupportedFirmware(reply.firmwareKind, date) ? kInfoSupported : kInfoUnsupportedFirmware;
    // Takes the third identity word as received, not the unmasked one stored in the profile below.
    // Swapping them would give a different key.
    profile.connectionKey =
        AssembleConnectionKey(packetKey, reply.identity[2], clientRandom, reply.connectionKeyWord);
    for (int i = 0; i < 3; ++i) {
        profile.identity[i] = reply.identity[i] ^ firmware::kIdentityMask;
    }

    // A default that only an extended reply replaces, so it must be set before the block below.
    profile.streamAreaAddress = kDefaultStreamAreaAddress;
    if (reply.extended()) {
        // The word holds two values: 0x01230002 means kind 2 with companion 0x0123.
        profile.hardwareKind = static_cast<uint8_t>(reply.hardwareKindWord & 0xFF);
        profile.companionValue = static_cast<uint16_t>(reply.hardwareKindWord >> 16);
        profile.streamAreaAddress = reply.streamAreaAddress;
        profile.temperatureReported = true;
        profile.cpuTemperature = CpuTemperatureTenths(reply.rawTemperature);
        profile.configurationBytes[0] = static_cast<uint8_t>(reply.configBytes & 0xFF);
        profile.configurationBytes[1] = static_cast<uint8_t>(reply.configBytes >> 8);
    }
    // Has to follow the extended block, which may have just set the hardware kind.
    profile.deviceClockHz =
        profile.hardwareKind == 2 ? kDeviceClockSecondGeneration : kDeviceClockFirstGeneration;

    profile.header = ReplyHeaderFormatForDate(date, current);
    profile.hardwareId = HardwareIdForDate(date, reply.hardwareId);
    // Uses the id already filtered by date, not the raw one from the reply.
    profile.colourChannelCount =
        ColourChannelCount(date, profile.hardwareId, reply.colourChannelByte);
    profile.extraValueReported = date > firmware_dates::kExtraValueAfter;
    profile.bufferedStreaming = date > firmware_dates::kBufferedStreamingAfter;
    // For older firmware the profile keeps its initial port mode, and only bit 0 of the byte is
    // used otherwise.
    if (date > firmware_dates::kDmxPortModeAfter) {
        profile.dmxPortMode = reply.dmxPortModeByte & 0x01;
    }
    HardwareAddressFromIdentity(reply.identity[0], reply.identity[2], profile.hardwareAddress);
    return profile;
}

}  // namespace vorix
