/*
 * Formats the recorder's counts and addresses for display and reads a typed destination back into
 * the binary form that records carry.
 */
#include "artnet/RecorderTexts.h"

#include <cstdio>
#include <cstring>

#include "platform/NetInterfaces.h"

namespace vorix::artnet {

std::string SendersFoundText(int count) {
    return "senders found: " + std::to_string(count);
}

// The index is printed as given, so a caller counting from 0 has to add 1.
std::string SenderItemText(int index, uint32_t address) {
    return std::to_string(index) + ":" + FormatIpv4(address);
}

std::string RecorderStatusText(uint32_t packets, uint64_t bytes, uint32_t writeErrors) {
    char text[96];
    // The size is padded to eight characters: 1,572,864 bytes show as 1.500 with three extra
    // spaces before it.
    std::snprintf(text, sizeof text, "%u packets, %8.3f MB", packets,
                  static_cast<double>(bytes) / 1048576.0);
    std::string status = text;
    if (writeErrors > 0) {
        status += ", " + std::to_string(writeErrors) + " write errors";
    }
    return status;
}

std::string CutFileText(uint32_t records) {
    return "The file is cut after record " + std::to_string(records) +
           ": only the records before it are played.";
}

uint32_t DestinationAddress(const std::string& text) {
    int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4) {
        return 0;
    }
    // Each number keeps its low 8 bits, so 300 becomes 44. Copying the bytes in their typed order
    // gives network byte order on any host.
    const uint8_t bytes[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                              static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
    uint32_t address = 0;
    static_assert(sizeof address == sizeof bytes);
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

}  // namespace vorix::artnet
