/*
 * Turns raw device fields into the text that vorixctl prints, with a fallback for state and
 * firmware values that have no name.
 */
#include "vorixctl/DeviceText.h"

#include <cstdio>
#include <cstring>

#include "devicelink/DeviceState.h"
#include "devicelink/DeviceStateNames.h"
#include "devicelink/FirmwareConstants.h"

namespace vorix::ctl {

std::string IdentityText(const DeviceInfo& record) {
    char text[32];
    // XOR with the mask undoes the masking word by word. Three words of 8 digits and two colons
    // make 26 characters, so the buffer has room to spare.
    std::snprintf(text, sizeof text, "%08X:%08X:%08X",
                  record.maskedIdentity[0] ^ firmware::kIdentityMask,
                  record.maskedIdentity[1] ^ firmware::kIdentityMask,
                  record.maskedIdentity[2] ^ firmware::kIdentityMask);
    return text;
}

std::string NameText(const char* name32) {
    // The length is bounded by 32 because a full name has no NUL to stop at.
    return std::string(name32, strnlen(name32, 32));
}

std::string StateName(uint32_t state) {
    const std::string_view name = DeviceStateName(state);
    return name.empty() ? "state " + std::to_string(state) : std::string(name);
}

std::string FirmwareKindName(uint32_t firmwareKind) {
    if (firmwareKind == kFirmwareApplication) {
        return "application";
    }
    if (firmwareKind == kFirmwareBootLoader) {
        return "boot-loader";
    }
    return "unknown (" + std::to_string(firmwareKind) + ")";
}

std::string JsonEscaped(const std::string& text) {
    std::string out;
    // The byte is unsigned, so values above 0x7F are not negative and give exactly four hex
    // digits.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace vorix::ctl
