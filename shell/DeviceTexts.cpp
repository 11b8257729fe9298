#include "shell/DeviceTexts.h"

#include <cstdio>

#include "devicelink/DeviceState.h"
#include "platform/NetInterfaces.h"

namespace vorix::shell {
namespace {

std::string Format(const char* format, auto... values) {
    char text[128];
    const int length = std::snprintf(text, sizeof text, format, values...);
    return std::string(text, length < 0 ? 0 : static_cast<size_t>(length));
}

bool NameIsSet(const char* name) {
    const auto first = static_cast<uint8_t>(name[0]);
    return first != 0 && first != 0xFF;
}

}  // namespace

std::string DeviceEntryText(int position, const char* name, uint32_t addressNetworkOrder) {
    const std::string address = FormatIpv4(addressNetworkOrder);
    if (!NameIsSet(name)) {
        return Format("%i@%s", position + 1, address.c_str());
    }
    size_t length = 0;
    while (length < 32 && name[length] != 0) {
        ++length;
    }
    return Format("%i:", position + 1) + std::string(name, length) + " @" + address;
}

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
    if (const auto mode = StandAloneModeName(slot.device.deviceState.load(std::memory_order_relaxed))) {
        text += StandAloneModeSentence(*mode);
    }
    text += "IP Adress: " + FormatIpv4(slot.connection.ipAddress.load(std::memory_order_relaxed)) + "\r\n";
    text += "MAC Adress: ";
    for (int i = 0; i < 6; ++i) {
        text += Format(i == 0 ? "%02X" : ":%02X", slot.device.hardwareAddress[i]);
    }
    text += "\r\n";
    text += Format("Bootloader: %i\r\n", static_cast<int>(slot.device.info.bootLoaderDate));
    text += Format("Firmware: %i\r\n", static_cast<int>(slot.device.info.applicationDate));
    text += Format("Interface ID: %08X:%08X:%08X\r\n", slot.device.info.identity[0], slot.device.info.identity[1],
                   slot.device.info.identity[2]);
    text += Format("Hardware-ID: %i\r\n", slot.device.info.hardwareId);
    return text;
}

std::string DmxInputText(const uint8_t* input, size_t length) {
    constexpr int kRows = 32;
    constexpr int kPerRow = 16;
    std::string text;
    text.reserve(kRows * 64);
    for (int row = 0; row < kRows; ++row) {
        const int firstChannel = row * kPerRow + 1;
        text += Format(" %03i:  ", firstChannel);
        for (int column = 0; column < kPerRow; ++column) {
            const size_t channel = static_cast<size_t>(firstChannel + column);
            text += Format("%02X ", channel < length ? input[channel] : 0);
            if (column == 7) {
                text += "  ";
            }
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace vorix::shell
