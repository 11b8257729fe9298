#pragma once
// Which IPv4 networks discovery broadcasts on. By default every non-loopback interface; the
// key "Discovery_Interfaces" in section "Global" of VorixNET.ini, or the environment variable
// VORIXNET_DISCOVERY_INTERFACES (which wins), names them as address/prefix pairs, e.g.
// "192.0.2.10/24, 127.0.0.1/8". Naming loopback is allowed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorix {

inline constexpr const char* kDiscoveryInterfacesKey = "Discovery_Interfaces";
inline constexpr const char* kDiscoveryInterfacesVariable = "VORIXNET_DISCOVERY_INTERFACES";

struct DiscoveryInterface {
    uint32_t address;  // network byte order
    uint32_t netmask;
};

// Parses the list; items are separated by commas, semicolons or blanks. An item without
// "/prefix" takes the netmask of the local interface with that address. Malformed items are
// skipped and reported in rejected.
std::vector<DiscoveryInterface> ParseDiscoveryInterfaces(
    std::string_view text, std::vector<std::string>* rejected = nullptr);

// Reads the setting (environment first, then the settings file). When a setting is present
// but names nothing usable, discovery scans no interface at all rather than every one: an
// operator who restricted discovery never wants a typo to broadcast on all networks.
void ReadDiscoverySettings(const std::string& settingsPath = "VorixNET.ini");

// The interfaces to scan, or nullopt for every non-loopback interface.
std::optional<std::vector<DiscoveryInterface>> DiscoveryInterfaces();
void SetDiscoveryInterfaces(std::optional<std::vector<DiscoveryInterface>> interfaces);

}  // namespace vorix
