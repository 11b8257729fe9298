/*
 * Covers how SelectDevices turns raw discovery answers into the list a caller sees: sorting by
 * key, choosing by state flags, applying filters, limiting to the caller's capacity and, when
 * asked, filling in details. The tests feed in hand-made devices, so no network is involved, and
 * mostly compare the addresses in the output, which serve as short labels for the devices. Name
 * patterns are also tested on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devicelink/Discovery.h"
#include "devicelink/FirmwareConstants.h"

namespace vorix {
namespace {

// Copies a text into a 32-byte name field (terminated only when shorter than 32).
void SetName(char* field, const char* text) {
    std::memset(field, 0, 32);
    std::memcpy(field, text, std::min<size_t>(std::strlen(text), 32));
}

FoundDevice Device(uint32_t address, uint32_t id1, uint32_t id2, uint32_t id3, uint16_t state = 1,
                   uint32_t flags = 0, const char* name = "", int32_t hardwareId = 3,
                   uint32_t version = 2018100100) {
    FoundDevice d;
    d.address = address;
    d.identity[0] = id1;
    d.identity[1] = id2;
    d.identity[2] = id3;
    d.state = state;
    d.deviceFlags = flags;
    // Follows the rule of the discovery answer: only state 1 without the busy pattern is
    // available, so flags 0x11 give 0 here.
    d.available = (state == 1 && !IsBusyPattern(flags)) ? 1 : 0;
    d.versionWords[0] = version;
    d.hardwareId = hardwareId;
    SetName(d.name, name);
    return d;
}

std::vector<uint32_t> Addresses(const DeviceInfo* records, int count) {
    std::vector<uint32_t> result;
    for (int i = 0; i < count; ++i) {
        result.push_back(records[i].address);
    }
    return result;
}

DeviceFilter NameFilter(const char* pattern) {
    DeviceFilter filter{};
    SetName(filter.name, pattern);
    return filter;
}

TEST(DiscoverySelection, SortsByIdentityKeyStablyAndFillsTheRecord) {
    const FoundDevice found[] = {
        Device(1, 0x30, 0, 0),
        Device(2, 0x10, 0, 0),
        Device(3, 0, 0x10, 0),  // 2 and 3 tie
        Device(4, 0x20, 0, 0x01),
    };
    DeviceInfo out[16];
    // The identity words XOR to 0x30, 0x10, 0x10 and 0x21, which gives the order 2, 3, 4, 1.
    // Devices 2 and 3 tie and keep their order of arrival.
    const int count = SelectDevices(found, 4, out, 16, nullptr, 0, 0, nullptr);
    EXPECT_EQ(Addresses(out, count), (std::vector<uint32_t>{2, 3, 4, 1}));
    const DeviceInfo& record = out[2];
    EXPECT_EQ(record.key, 0x20u ^ 0x01u ^ firmware::kDeviceKeyConstant);
    EXPECT_EQ(record.available, 1u);
    EXPECT_EQ(record.maskedIdentity[0], 0x20u ^ firmware::kIdentityMask);
    EXPECT_EQ(record.maskedIdentity[2], 0x01u ^ firmware::kIdentityMask);
    EXPECT_EQ(record.versionWords[0], 2018100100u);
    EXPECT_EQ(record.hardwareId, 0);  // details were not asked for
    EXPECT_EQ(record.name[0], 0);
}

TEST(DiscoverySelection, FlagsChooseWhichStatesAreListed) {
    const FoundDevice found[] = {
        Device(1, 1, 0, 0, 1),        // available: always listed
        Device(2, 2, 0, 0, 1, 0x11),  // network mode but busy
        Device(3, 3, 0, 0, 2),        // DMX
        Device(4, 4, 0, 0, 0),        // state 0
        Device(5, 5, 0, 0, 14),       // expert
        Device(6, 6, 0, 0, 11),       // ILDA thru
    };
    struct Case {
        uint32_t flags;
        std::vector<uint32_t> listed;
    };
    // Flags add to the available devices and do not replace them, so device 1 is in each list. The
    // busy device 2 appears with kAll alone among these, and kStartup leaves out both it and the
    // expert state.
    const Case cases[] = {
        {0, {1}},
        {list_flags::kAll, {1, 2, 3, 4, 5, 6}},
        {list_flags::kStateDmx, {1, 3}},
        {list_flags::kStateNone | list_flags::kStateIldaThru, {1, 4, 6}},
        {list_flags::kStartup, {1, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        DeviceInfo out[16];
        const int count = SelectDevices(found, 6, out, 16, nullptr, 0, c.flags, nullptr);
        EXPECT_EQ(Addresses(out, count), c.listed) << "flags " << c.flags;
    }
}

TEST(DiscoverySelection, CapacityLimitsTheOutput) {
    const FoundDevice found[] = {Device(1, 1, 0, 0), Device(2, 2, 0, 0), Device(3, 3, 0, 0)};
    DeviceInfo out[2];
    // Three devices qualify but two records fit, and the return value is the number written, not
    // the number found.
    EXPECT_EQ(SelectDevices(found, 3, out, 2, nullptr, 0, 0, nullptr), 2);
    EXPECT_EQ(Addresses(out, 2), (std::vector<uint32_t>{1, 2}));
}

TEST(DiscoverySelection, NamePatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A leading star matches the end of the name, a trailing star its beginning, and a pattern
    // without a star needs the whole name. In the last case the name is shorter than the fixed
    // part of the pattern, which has to count as a mismatch.
    const Case cases[] = {
        {"", "anything", true},   {"*abc", "xyzabc", true},   {"*abc", "abcxyz", false},
        {"abc*", "abcdef", true}, {"abc*", "xabcdef", false}, {"abc", "abc", true},
        {"abc", "abcdef", false}, {"abc", "ab", false},       {"*", "", true},
        {"*abc", "bc", false},
    };
    for (const Case& c : cases) {
        char pattern[32] = {};
        char name[32] = {};
        SetName(pattern, c.pattern);
        SetName(name, c.name);
        EXPECT_EQ(NamePatternMatches(pattern, name), c.matches) << c.pattern << " vs " << c.name;
    }
    // A name that fills all 32 bytes without a terminator is compared as 32 characters.
    char full[32];
    std::memset(full, 'n', sizeof full);
    char pattern[32] = "nnn*";
    EXPECT_TRUE(NamePatternMatches(pattern, full));
}

TEST(DiscoverySelection, FiltersMatchFieldByFieldAndAnyFilterKeepsARecord) {
    const FoundDevice found[] = {
        Device(1, 1, 0, 0, 1, 0, "Stage-Left", 5, 2015052200),
        Device(2, 2, 0, 0, 1, 0, "Stage-Right", 4, 2018100100),
        Device(3, 3, 0, 0, 2, 0, "Bar", 5, 2020110003),
    };
    DeviceFilter byVersion{};
    // A version works as a minimum: 2018100100 keeps that version and 2020110003 but drops
    // 2015052200.
    byVersion.versionWords[0] = 2018100100;
    DeviceFilter byHardware{};
    byHardware.hardwareId = 5;
    DeviceFilter notAvailable{};
    // Zero in a filter field already means no condition, so 1 has to stand for the flag value 0.
    // That leaves device 3, which is in DMX state.
    notAvailable.available = 1;  // available flag 0
    DeviceFilter byAddress{};
    byAddress.address = 2;
    DeviceFilter byIdentity{};
    // Filters hold identity words in the same masked form that listed records carry.
    byIdentity.maskedIdentity[0] = 3 ^ firmware::kIdentityMask;
    struct Case {
        std::vector<DeviceFilter> filters;
        std::vector<uint32_t> kept;
    };
    const Case cases[] = {
        {{NameFilter("Stage*")}, {1, 2}},
        {{NameFilter("*Right")}, {2}},
        {{byVersion}, {2, 3}},
        {{byHardware}, {1, 3}},
        {{notAvailable}, {3}},
        {{byAddress}, {2}},
        {{byIdentity}, {3}},
        {{NameFilter("Bar"), NameFilter("Stage-Left")}, {1, 3}},  // either filter
        {{NameFilter("Nobody")}, {}},
    };
    for (const Case& c : cases) {
        DeviceInfo out[16];
        // Device 3 is in DMX state, so without kStartup it would not be listed whatever the filter
        // says.
        const int count =
            SelectDevices(found, 3, out, 16, c.filters.data(), static_cast<int>(c.filters.size()),
                          list_flags::kStartup, nullptr);
        EXPECT_EQ(Addresses(out, count), c.kept);
    }
}

TEST(DiscoverySelection, DetailsComeFromTheLongAnswerOrFromTheReader) {
    static int readerCalls = 0;
    // The counter is static so that the lambda can use it without a capture, and it is cleared
    // because a static keeps its value when the test is repeated in one process.
    readerCalls = 0;
    const DetailReader reader = [](const DeviceInfo& record, int32_t& hardwareId, char* name) {
        ++readerCalls;
        hardwareId = static_cast<int32_t>(record.address) + 40;
        SetName(name, "FromDataSet");
        return true;
    };
    const FoundDevice found[] = {
        Device(1, 1, 0, 0, 1, 0, "LongAnswer", 5),
        Device(2, 2, 0, 0, 1, 0, "", -1),  // short answer
    };
    DeviceInfo out[16];
    ASSERT_EQ(SelectDevices(found, 2, out, 16, nullptr, 0, list_flags::kDetails, reader), 2);
    // Hardware id -1 marks a short answer, and only that device goes to the reader: address 2
    // gives 2 + 40 = 42. Device 1 already brought its details along.
    EXPECT_EQ(readerCalls, 1);
    EXPECT_EQ(out[0].hardwareId, 5);
    EXPECT_STREQ(out[0].name, "LongAnswer");
    EXPECT_EQ(out[1].hardwareId, 42);
    EXPECT_STREQ(out[1].name, "FromDataSet");
    // Without a reader a short-answer device keeps HardwareId -1.
    ASSERT_EQ(SelectDevices(found, 2, out, 16, nullptr, 0, list_flags::kDetails, nullptr), 2);
    EXPECT_EQ(out[1].hardwareId, -1);
}

}  // namespace
}  // namespace vorix
