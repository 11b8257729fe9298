/*
 * Runs the information exchange for a slot and stores what the device says about itself. The
 * request carries a fresh random word, the reply is parsed, InterpretInfoReply derives a profile
 * from it, and ApplyProfile writes reply and profile into the slot. The whole sequence runs inside
 * one command session.
 */
#include "devicelink/DeviceInfoCommand.h"

#include <cstring>

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/DeviceInfoRules.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/ExchangeClass.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/Transport.h"

namespace vorix {
namespace {

// Multiplier that spreads the 15-bit random number over the client random word.
constexpr uint32_t kClientRandomSpread = 0x1FFFF;

// Raw words come from the reply, while values that need unmasking or depend on the firmware date
// come from the profile.
void StoreReplyWords(const wire::InfoReply& reply, const InfoProfile& profile, DeviceSlot& slot) {
    DeviceInformation& info = slot.device.info;
    info.bootLoaderDate = reply.bootLoaderDate;
    info.applicationDate = reply.applicationDate;
    info.copiedWords[0] = reply.copied12;
    info.copiedWords[1] = reply.copied16;
    info.copiedWords[2] = reply.copied20;
    std::memcpy(info.identity, profile.identity, sizeof info.identity);
    info.ramAddress = reply.ramAddress;
    info.copiedWord40 = reply.copied40;
    info.connectionKeyWord = reply.connectionKeyWord;
    info.copiedHalfWord46 = reply.copied46;
    // Firmware that does not report this value leaves the slot's previous one in place.
    if (profile.extraValueReported) {
        info.extraValue = reply.extraValue;
    }
    info.hardwareId = profile.hardwareId;
    info.dmxPortMode = profile.dmxPortMode;
    // Stored last with release order, so a thread that loads the kind with acquire order also sees
    // the information words written above.
    info.firmwareKind.store(reply.firmwareKind, std::memory_order_release);
}

void ApplyProfile(const wire::InfoReply& reply, const InfoProfile& profile, DeviceSlot& slot) {
    StoreReplyWords(reply, profile, slot);
    slot.connection.connectionKey = profile.connectionKey;
    slot.device.hardwareKind = profile.hardwareKind;
    slot.device.companionValue = profile.companionValue;
    slot.device.streamAreaAddress = profile.streamAreaAddress;
    if (profile.temperatureReported) {
        slot.device.cpuTemperature = profile.cpuTemperature;
    }
    slot.device.configurationBytes[0] = profile.configurationBytes[0];
    slot.device.configurationBytes[1] = profile.configurationBytes[1];
    slot.device.deviceClockHz = profile.deviceClockHz;
    slot.device.replyHeaderLength = profile.header.length;
    slot.device.protocolVariant = profile.header.variant;
    slot.correction.colourChannelCount = profile.colourChannelCount;
    // Older firmware leaves both the stream mode and the device values as they were; nothing here
    // resets them.
    if (profile.bufferedStreaming) {
        slot.frames.streamMode.store(kStreamBufferedFrames, std::memory_order_release);
        std::memcpy(slot.device.deviceValues, reply.deviceValues, sizeof slot.device.deviceValues);
    }
    std::memcpy(slot.device.hardwareAddress, profile.hardwareAddress, sizeof slot.device.hardwareAddress);
}

}  // namespace

int QueryDeviceInfo(int slotIndex, uint32_t openOptions) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    DeviceSlot& slot = session.slot();
    // A 15-bit number gives at most 32767 * 131071 = 4,294,803,457, which still fits 32 bits. The
    // word is kept because the same value must go into the request and into the connection key.
    const uint32_t clientRandom = static_cast<uint32_t>(DeviceLinkRandom()) * kClientRandomSpread;
    const uint8_t infoOption =
        (openOptions & kOpenOptionInfoByteZero) != 0 ? kInfoOptionZero : wire::kInfoOptionDefault;
    const size_t length = wire::BuildInfoRequest(slot.handOff.infoRequest, clientRandom, infoOption);
    const uint16_t replyLength =
        Transact(slotIndex, slot.handOff.infoRequest, static_cast<uint16_t>(length), kClassDeviceInfo);
    wire::InfoReply reply;
    // Parsing comes before ApplyProfile, so a missing or malformed reply changes none of the
    // slot's device information.
    if (!wire::ParseInfoReply(slot.handOff.replyBuffer, replyLength, reply)) {
        return kInfoNoAnswer;
    }
    // The present format is passed along because some firmware dates do not decide one and must
    // keep it.
    const ReplyHeaderFormat current{slot.device.replyHeaderLength, slot.device.protocolVariant};
    const InfoProfile profile = InterpretInfoReply(reply, current, clientRandom, PacketKey());
    // Applied before the result is returned, so the slot is filled for unsupported firmware as
    // well.
    ApplyProfile(reply, profile, slot);
    return profile.result;
}

}  // namespace vorix
