// vorixctl: a command-line companion on top of the device link, for scripts and headless
// checks. It holds no device logic of its own.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devicelink/DeviceTable.h"
#include "devicelink/Discovery.h"
#include "devicelink/FirmwareConstants.h"
#include "platform/NetInterfaces.h"

namespace {

constexpr const char* kUsage =
    "Usage: vorixctl COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  list [--json] [--all]   discover the interfaces on the networks discovery may use and\n"
    "                          print position, identity, address, availability, firmware date,\n"
    "                          hardware id and name; --all also lists busy devices and devices\n"
    "                          in states the program does not use\n"
    "  --help                  this text\n"
    "\n"
    "Discovery uses every non-loopback IPv4 interface unless the key Discovery_Interfaces in\n"
    "section [Global] of VorixNET.ini, or the environment variable\n"
    "VORIXNET_DISCOVERY_INTERFACES, names address/prefix pairs, e.g. 127.0.0.1/8.\n";

std::string IdentityText(const vorix::DeviceInfo& record) {
    char text[32];
    std::snprintf(text, sizeof text, "%08X:%08X:%08X",
                  record.maskedIdentity[0] ^ vorix::firmware::kIdentityMask,
                  record.maskedIdentity[1] ^ vorix::firmware::kIdentityMask,
                  record.maskedIdentity[2] ^ vorix::firmware::kIdentityMask);
    return text;
}

std::string NameText(const vorix::DeviceInfo& record) {
    return std::string(record.name, strnlen(record.name, sizeof record.name));
}

std::string JsonEscaped(const std::string& text) {
    std::string out;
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

int ListCommand(const std::vector<std::string>& options) {
    bool json = false;
    uint32_t flags = vorix::list_flags::kStartup;
    for (const std::string& option : options) {
        if (option == "--json") {
            json = true;
        } else if (option == "--all") {
            flags |= vorix::list_flags::kAll;
        } else {
            std::fprintf(stderr, "vorixctl list: unknown option '%s'\n", option.c_str());
            return 2;
        }
    }
    vorix::DeviceInfo records[vorix::kMaxFoundDevices];
    const int count = vorix::ListDevices(records, vorix::kMaxFoundDevices, nullptr, 0, flags);
    if (json) {
        std::printf("[");
        for (int i = 0; i < count; ++i) {
            const vorix::DeviceInfo& r = records[i];
            std::printf(
                "%s\n  {\"position\": %d, \"identity\": \"%s\", \"address\": \"%s\", "
                "\"available\": %s, \"firmware\": %u, \"hardware_id\": %d, \"name\": \"%s\"}",
                i == 0 ? "" : ",", i, IdentityText(r).c_str(), vorix::FormatIpv4(r.address).c_str(),
                r.available ? "true" : "false", r.versionWords[0], r.hardwareId,
                JsonEscaped(NameText(r)).c_str());
        }
        std::printf("%s]\n", count ? "\n" : "");
        return 0;
    }
    std::printf("Found %i device(s).\n", count);
    for (int i = 0; i < count; ++i) {
        const vorix::DeviceInfo& r = records[i];
        std::printf("%2d  %s  %-15s  %-9s  firmware %u  Hardware-ID: %i  %s\n", i,
                    IdentityText(r).c_str(), vorix::FormatIpv4(r.address).c_str(),
                    r.available ? "available" : "busy", r.versionWords[0], r.hardwareId,
                    NameText(r).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        std::fputs(kUsage, arguments.empty() ? stderr : stdout);
        return arguments.empty() ? 2 : 0;
    }
    const std::string command = arguments[0];
    arguments.erase(arguments.begin());
    vorix::InitDeviceLink();
    if (command == "list") {
        return ListCommand(arguments);
    }
    std::fprintf(stderr, "vorixctl: unknown command '%s' (see vorixctl --help)\n", command.c_str());
    return 2;
}
