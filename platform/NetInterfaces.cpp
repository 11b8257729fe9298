/*
 * Lists the host's IPv4 addresses and converts between dotted text, prefix lengths and 32-bit
 * addresses. Values enter and leave in network byte order; digits and shifts are handled in host
 * order, with htonl or ntohl at the edge. The functions share no state, so a listed address and
 * netmask can go straight into DirectedBroadcast.
 */
#include "platform/NetInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vorix {

std::vector<NetInterface> ListIpv4Interfaces() {
    std::vector<NetInterface> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return result;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Entries may carry no address at all, so the null test has to come before the family is
        // read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        NetInterface item;
        item.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        item.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if (entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == AF_INET) {
            item.netmask =
                reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        }
        item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        item.up = (entry->ifa_flags & IFF_UP) != 0;
        result.push_back(std::move(item));
    }
    freeifaddrs(list);
    return result;
}

uint32_t DirectedBroadcast(uint32_t address, uint32_t netmask) {
    return (address & netmask) | ~netmask;
}

uint32_t NetmaskOfPrefix(int prefixLength) {
    // Prefix 0 needs its own case because shifting a 32-bit value by 32 is undefined.
    if (prefixLength <= 0) {
        return 0;
    }
    if (prefixLength >= 32) {
        return 0xFFFFFFFFu;
    }
    return htonl(~0u << (32 - prefixLength));
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
    uint32_t host = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                return std::nullopt;
            }
            ++pos;
        }
        const size_t begin = pos;
        unsigned value = 0;
        // Stopping after three digits keeps value at 999 or less. A fourth digit is then met where
        // a dot or the end must stand, and the text is refused.
        while (pos < text.size() && pos - begin < 3 && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        const size_t digits = pos - begin;
        // A leading zero would read as octal in inet_aton, so such text is refused as ambiguous.
        if (digits == 0 || value > 255 || (digits > 1 && text[begin] == '0')) {
            return std::nullopt;
        }
        host = (host << 8) | value;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return htonl(host);
}

std::string FormatIpv4(uint32_t address) {
    const uint32_t host = ntohl(address);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) {
            text += '.';
        }
        text += std::to_string((host >> shift) & 0xFFu);
    }
    return text;
}

}  // namespace vorix
