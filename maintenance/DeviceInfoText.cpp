/*
 * Builds the Firmware page's texts from what a device slot currently holds. The reported state is
 * turned into a mode name, the name into a sentence, and that sentence leads the list of
 * addresses, versions and identity.
 */
#include "maintenance/DeviceInfoText.h"

#include <cstdio>

#include "platform/NetInterfaces.h"

namespace vorix::maintenance {
namespace {

// The result has to fit in 127 characters, because snprintf returns the full length even when it
// cuts the text.
std::string Format(const char* format, auto... values) {
    char text[128];
    const int length = std::snprintf(text, sizeof text, format, values...);
    return std::string(text, length < 0 ? 0 : static_cast<size_t>(length));
}

}  // namespace

std::optional<std::string> StandAloneModeName(uint8_t deviceState) {
    switch (deviceState) {
        case 2:
            return "DMX";
        case 3:
            return "Sound-to-Light";
        case 6:
            return "Demo";
        case 8:
            return "ILDA Bridge Transmitter";
        case 9:
            return "ILDA Bridge Receiver";
        case 11:
            return "ILDA THRU";
        case 13:
            return "ILDA Bridge Transmitter (PC)";
        default:
            return std::nullopt;
    }
}

std::string StandAloneModeSentence(const std::string& modeName) {
    return "Actual operating mode: " + modeName +
           ". Press button to switch to network mode for manual control.";
}

std::string FirmwareInfoText(const DeviceSlot& slot) {
    std::string text;
    // The state is loaded once, so test and sentence agree. Relaxed order is enough because no
    // other data depends on it.
    if (const auto mode =
            StandAloneModeName(slot.device.deviceState.load(std::memory_order_relaxed))) {
        text += StandAloneModeSentence(*mode);
    }
    text += "IP Adress: " + FormatIpv4(slot.connection.ipAddress.load(std::memory_order_relaxed)) +
            "\r\n";
    text += "MAC Adress: ";
    for (int i = 0; i < 6; ++i) {
        // The colon precedes all bytes but the first, as in 02:0A:FF.
        text += Format(i == 0 ? "%02X" : ":%02X", slot.device.hardwareAddress[i]);
    }
    text += "\r\n";
    // The dates are printed as plain decimal numbers; one such as 2018100100 still fits a 32-bit
    // int.
    text += Format("Bootloader: %i\r\n", static_cast<int>(slot.device.info.bootLoaderDate));
    text += Format("Firmware: %i\r\n", static_cast<int>(slot.device.info.applicationDate));
    text += Format("Interface ID: %08X:%08X:%08X\r\n", slot.device.info.identity[0],
                   slot.device.info.identity[1], slot.device.info.identity[2]);
    text += Format("Hardware-ID: %i\r\n", slot.device.info.hardwareId);
    return text;
}

std::string NotConfirmedInfoText(const DeviceSlot& slot) {
    return "The device did not confirm network mode.\r\n" + FirmwareInfoText(slot);
}

}  // namespace vorix::maintenance
