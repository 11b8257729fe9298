#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorix {

// One IPv4 address of a network interface; addresses in network byte order.
struct NetInterface {
    std::string name;
    uint32_t address = 0;
    uint32_t netmask = 0;
    bool loopback = false;
    bool up = false;
};

// Every IPv4 address of every interface (getifaddrs); empty when the query fails.
std::vector<NetInterface> ListIpv4Interfaces();

// Directed broadcast: (address AND netmask) OR NOT netmask.
uint32_t DirectedBroadcast(uint32_t address, uint32_t netmask);
// Netmask of a prefix length 0..32, network byte order.
uint32_t NetmaskOfPrefix(int prefixLength);

// Dotted-quad text <-> network-byte-order address. Parsing accepts exactly four decimal
// parts 0..255 and nothing else: no blanks, no leading zeros ("01" could mean octal).
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::string FormatIpv4(uint32_t address);

}  // namespace vorix
