/*
 * Turns a list of address/prefix items into the interfaces discovery may scan and keeps the result
 * for the whole process. ReadDiscoverySettings picks the text, has it parsed and stores the
 * outcome through SetDiscoveryInterfaces; DiscoveryInterfaces hands out a copy. The stored value
 * tells "no restriction" (nullopt) from "scan nothing" (an empty list), so the two must not be
 * merged. One mutex guards that value, and parsing runs before it is taken.
 */
#include "devicelink/DiscoverySettings.h"

#include <cstdlib>
#include <mutex>

#include "platform/IniFile.h"
#include "platform/NetInterfaces.h"

namespace vorix {
namespace {

// Never destroyed: the reconnect watchdog scans interfaces until the process ends, also while
// static objects are being destroyed.
std::mutex& settingsMutex = *new std::mutex;
std::optional<std::vector<DiscoveryInterface>>& configured =
    *new std::optional<std::vector<DiscoveryInterface>>;

bool IsSeparator(char c) {
    return c == ',' || c == ';' || c == ' ' || c == '\t';
}

std::optional<DiscoveryInterface> ParseItem(std::string_view item) {
    const size_t slash = item.find('/');
    // Without a slash, find returns npos and substr then takes the whole item as the address.
    const std::optional<uint32_t> address = ParseIpv4(item.substr(0, slash));
    if (!address) {
        return std::nullopt;
    }
    if (slash == std::string_view::npos) {
        // The netmask can only come from a local interface here, so a bare address that no
        // interface has rejects the item.
        for (const NetInterface& net : ListIpv4Interfaces()) {
            if (net.address == *address) {
                return DiscoveryInterface{*address, net.netmask};
            }
        }
        return std::nullopt;
    }
    const std::string_view prefixText = item.substr(slash + 1);
    // At most two digits are taken, so "/024" is rejected and the sum below cannot overflow: "24"
    // gives 2, then 2 * 10 + 4 = 24.
    if (prefixText.empty() || prefixText.size() > 2) {
        return std::nullopt;
    }
    int prefix = 0;
    for (char c : prefixText) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        prefix = prefix * 10 + (c - '0');
    }
    // Two digits reach 99, so the range needs its own test.
    if (prefix > 32) {
        return std::nullopt;
    }
    return DiscoveryInterface{*address, NetmaskOfPrefix(prefix)};
}

}  // namespace

std::vector<DiscoveryInterface> ParseDiscoveryInterfaces(std::string_view text,
                                                         std::vector<std::string>* rejected) {
    std::vector<DiscoveryInterface> result;
    size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && IsSeparator(text[position])) {
            ++position;
        }
        size_t end = position;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        // After trailing separators both positions stand at the end of the text; the test keeps an
        // empty item from being reported as rejected.
        if (end > position) {
            const std::string_view item = text.substr(position, end - position);
            if (const auto parsed = ParseItem(item)) {
                result.push_back(*parsed);
            } else if (rejected != nullptr) {
                rejected->emplace_back(item);
            }
        }
        position = end;
    }
    return result;
}

void ReadDiscoverySettings(const std::string& settingsPath) {
    std::string text;
    // A variable that is set but blank still wins over the file and then means no restriction.
    if (const char* variable = std::getenv(kDiscoveryInterfacesVariable)) {
        text = variable;
    } else {
        text = IniFile(settingsPath).ReadString("Global", kDiscoveryInterfacesKey);
    }
    if (text.find_first_not_of(" \t,;") == std::string::npos) {
        SetDiscoveryInterfaces(std::nullopt);
        return;
    }
    SetDiscoveryInterfaces(ParseDiscoveryInterfaces(text));
}

std::optional<std::vector<DiscoveryInterface>> DiscoveryInterfaces() {
    std::lock_guard<std::mutex> guard(settingsMutex);
    // The copy is made while the guard is held, so callers can walk their list without the lock.
    return configured;
}

void SetDiscoveryInterfaces(std::optional<std::vector<DiscoveryInterface>> interfaces) {
    std::lock_guard<std::mutex> guard(settingsMutex);
    configured = std::move(interfaces);
}

}  // namespace vorix
