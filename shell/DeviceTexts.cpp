/*
 * Builds the selector entry and the DMX input dump as plain strings from their arguments alone.
 */
#include "shell/DeviceTexts.h"

#include <cstdio>

#include "platform/NetInterfaces.h"

namespace vorix::shell {
namespace {

std::string Format(const char* format, auto... values) {
    char text[128];
    const int length = std::snprintf(text, sizeof text, format, values...);
    return std::string(text, length < 0 ? 0 : static_cast<size_t>(length));
}

bool NameIsSet(const char* name) {
    // Compared as unsigned: where char is signed, an erased byte reads as -1 and would not equal
    // 0xFF.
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
    // The bound is tested first, so a name that fills all 32 bytes is not read past its end.
    while (length < 32 && name[length] != 0) {
        ++length;
    }
    return Format("%i:", position + 1) + std::string(name, length) + " @" + address;
}

std::string DmxInputText(const uint8_t* input, size_t length) {
    constexpr int kRows = 32;
    constexpr int kPerRow = 16;
    std::string text;
    text.reserve(kRows * 64);
    for (int row = 0; row < kRows; ++row) {
        // Row 0 starts at channel 1 and row 31 at 497, so the last value is channel 512 and the
        // start code is skipped.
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
