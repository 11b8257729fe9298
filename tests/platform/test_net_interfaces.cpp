#include "platform/NetInterfaces.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

namespace vorix {
namespace {

// Host-order literal to the network order the functions use.
uint32_t Net(uint32_t host) {
    return htonl(host);
}

TEST(NetInterfacesTest, ParseIpv4AcceptsOnlyPlainDottedQuads) {
    const struct {
        const char* text;
        std::optional<uint32_t> address;
    } cases[] = {
        {"198.18.1.20", Net(0xC6120114)},
        {"0.0.0.0", Net(0)},
        {"255.255.255.255", Net(0xFFFFFFFF)},
        {"198.19.0.1", Net(0xC6130001)},
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"01.2.3.4", std::nullopt},
        {"1.2.3.04", std::nullopt},
        {"1000.2.3.4", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"1..3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.-4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIpv4(c.text), c.address) << '"' << c.text << '"';
    }
}

TEST(NetInterfacesTest, FormatIpv4WritesBytesInWireOrder) {
    EXPECT_EQ(FormatIpv4(Net(0xC6120114)), "198.18.1.20");
    EXPECT_EQ(FormatIpv4(Net(0)), "0.0.0.0");
    EXPECT_EQ(FormatIpv4(Net(0xFFFFFFFF)), "255.255.255.255");
}

TEST(NetInterfacesTest, NetmaskAndDirectedBroadcast) {
    const struct {
        int prefix;
        uint32_t netmask;
        uint32_t address;
        uint32_t broadcast;
    } cases[] = {
        {24, 0xFFFFFF00, 0xC6120114, 0xC61201FF}, {16, 0xFFFF0000, 0xC612FE01, 0xC612FFFF},
        {22, 0xFFFFFC00, 0x0A000501, 0x0A0007FF}, {8, 0xFF000000, 0x7F000001, 0x7FFFFFFF},
        {31, 0xFFFFFFFE, 0xC6130001, 0xC6130001}, {32, 0xFFFFFFFF, 0xC6130001, 0xC6130001},
        {0, 0x00000000, 0xC6130001, 0xFFFFFFFF},  {-1, 0x00000000, 0xC6130001, 0xFFFFFFFF},
        {33, 0xFFFFFFFF, 0xC6130001, 0xC6130001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetmaskOfPrefix(c.prefix), Net(c.netmask)) << "/" << c.prefix;
        EXPECT_EQ(DirectedBroadcast(Net(c.address), NetmaskOfPrefix(c.prefix)), Net(c.broadcast))
            << "/" << c.prefix;
    }
}

TEST(NetInterfacesTest, ListIncludesLoopback) {
    bool found = false;
    for (const NetInterface& item : ListIpv4Interfaces()) {
        if (item.address == Net(0x7F000001)) {
            found = true;
            EXPECT_TRUE(item.loopback) << item.name;
            EXPECT_TRUE(item.up) << item.name;
            EXPECT_EQ(item.netmask, Net(0xFF000000)) << item.name;
        }
    }
    // The checks in the loop run only for a matching entry, so without this flag an empty list
    // would pass.
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vorix
