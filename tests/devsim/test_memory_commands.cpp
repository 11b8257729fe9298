/*
 * Drives the simulated device's memory commands and checks which requests get an answer and which
 * bytes come back. A test client sends reads and writes to a SimDevice, and the replies show what
 * its RAM and flash hold. The flash test puts both stored copies through the checksum rule and
 * through ChooseConfigCopy. The last test sends nothing: it hands a finished packet to
 * MemoryCommands to see how it is classified. Where requests are sent, each table row builds its
 * own device, so no row sees bytes left by another.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "devicelink/ConfigBlock.h"
#include "tests/devsim/SimExchange.h"

namespace vorix::devsim {
namespace {

using simtest::Client;
using simtest::TestConfig;

constexpr uint32_t kRam = 0x20000000;
// The two stored DataSet copies.
constexpr uint32_t kCopyA = 0x08020000;
// Fills the last 2048 bytes of a 512 KiB flash that starts at 0x08000000: 0x0807F800 + 0x800 =
// 0x08080000. It therefore exists on both hardware kinds used below.
constexpr uint32_t kCopyB = 0x0807F800;
constexpr uint32_t kDataSetLength = 2048;

// Neighbouring bytes differ by 7 modulo 256, so seed 0x31 gives 0x31, 0x38, 0x3F. As 7 is odd, the
// values repeat after 256 bytes and not earlier, so data shifted by a few bytes does not compare
// equal.
std::vector<uint8_t> Pattern(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// The integrity rule as the computer checks it: word 0 = sum of words 1..510, word 511 = NOT.
bool Sealed(const std::vector<uint8_t>& image) {
    // The sum wraps modulo 2^32. Neither blank state passes: 0xFF bytes sum to 0xFFFFFE02 while
    // word 0 holds 0xFFFFFFFF, and zeros match the sum but not its complement in word 511. The
    // caller must pass at least 2048 bytes.
    uint32_t sum = 0;
    for (size_t word = 1; word <= 510; ++word) {
        sum += GetU32(image.data() + 4 * word);
    }
    return GetU32(image.data()) == sum && GetU32(image.data() + 4 * 511) == ~sum;
}

TEST(SimMemory, WritesRamAndReadsItBackExactly) {
    struct Case {
        const char* what;
        uint32_t address;
        size_t count;
    };
    const Case cases[] = {
        {"one byte at the RAM address", kRam, 1},
        {"a full chunk into the staging area", kRam + 2000, 1024},
        {"the DMX output area", kRam + 64 + 65536, 513},
        {"the last byte of RAM", kRam + DeviceMemory::kRamSize - 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDevice device(TestConfig());
        Client client(device);
        const std::vector<uint8_t> data = Pattern(c.count, 0x31);
        ASSERT_TRUE(client.Write(c.address, data));
        // The request is built by hand so that the whole raw reply, header included, can be
        // measured.
        const auto reply = client.Send([&] {
            std::vector<uint8_t> request(wire::kMemoryReadRequestLength);
            wire::BuildMemoryReadRequest(request.data(), c.address, static_cast<uint16_t>(c.count));
            return request;
        }());
        ASSERT_TRUE(reply);
        // The odd counts 1 and 513 show that the data is not padded to a word boundary.
        EXPECT_EQ(reply->size(), client.headerLength() + c.count);
        EXPECT_EQ(std::vector<uint8_t>(reply->begin() + client.headerLength(), reply->end()), data);
    }
}

TEST(SimMemory, LeavesRequestsOutsideTheAddressSpaceUnanswered) {
    struct Case {
        const char* what;
        uint8_t hardwareKind;
        bool write;
        uint32_t address;
        uint16_t count;
        bool answered;
    };
    // Rows that cross an end start 8 bytes before it and ask for 16, so the first half is valid
    // and the request must still be refused as a whole. The 0x0807FC00 row ends exactly at
    // 0x08080000 and is answered, which fixes the limit as exclusive.
    const Case cases[] = {
        {"read across the end of RAM", 2, false, kRam + DeviceMemory::kRamSize - 8, 16, false},
        {"read below RAM", 2, false, kRam - 4, 4, false},
        {"read of unmapped memory", 2, false, 0x40000000, 16, false},
        {"write into flash", 2, true, 0x08020000, 16, false},
        {"write across the end of RAM", 2, true, kRam + DeviceMemory::kRamSize - 8, 16, false},
        {"read of the last kilobyte of a 512 KiB flash", 1, false, 0x0807FC00, 1024, true},
        {"read beyond a 512 KiB flash", 1, false, 0x08080000, 16, false},
        {"the same address in a 1 MiB flash", 2, false, 0x08080000, 16, true},
        {"read across the end of a 1 MiB flash", 2, false, 0x080FFFF8, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDevice device(TestConfig(c.hardwareKind));
        Client client(device);
        // A refused request shows up as silence, so a failed Write and an empty Read both count as
        // unanswered.
        const bool answered = c.write ? client.Write(c.address, Pattern(c.count, 1))
                                      : client.Read(c.address, c.count).has_value();
        EXPECT_EQ(answered, c.answered);
    }
}

TEST(SimMemory, FlashStartsWithTheConfiguredDataSetCopies) {
    struct Case {
        DataSetStart start;
        bool validA;
        bool validB;
        uint32_t countA;  // write counters of the valid copies
        uint32_t countB;
        uint16_t chosen;  // the copy the computer's choice takes: bit 0 A, bit 1 B
    };
    // Equal write counters leave both copies eligible, hence 3; with counters 2 and 1 the higher
    // one wins alone. A copy that fails the checksum does not take part.
    const Case cases[] = {
        {DataSetStart::BothValid, true, true, 1, 1, 3},
        {DataSetStart::OnlyA, true, false, 1, 0, 1},
        {DataSetStart::OnlyB, false, true, 0, 1, 2},
        {DataSetStart::Erased, false, false, 0, 0, 0},
        {DataSetStart::ANewer, true, true, 2, 1, 1},
        {DataSetStart::BNewer, true, true, 1, 2, 2},
    };
    for (uint8_t kind : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << int(kind) << ", start " << static_cast<int>(c.start));
            SimDeviceConfig config = TestConfig(kind);
            config.dataSet = c.start;
            SimDevice device(config);
            Client client(device);
            const auto copyA = client.ReadAll(kCopyA, kDataSetLength);
            const auto copyB = client.ReadAll(kCopyB, kDataSetLength);
            ASSERT_TRUE(copyA && copyB);
            EXPECT_EQ(Sealed(*copyA), c.validA);
            EXPECT_EQ(Sealed(*copyB), c.validB);
            // Just the two copy bits are compared; the result may carry others.
            EXPECT_EQ(ChooseConfigCopy(copyA->data(), copyB->data()) & 3, c.chosen);
            if (c.start == DataSetStart::Erased) {
                EXPECT_EQ(*copyA, std::vector<uint8_t>(kDataSetLength, 0xFF));
                EXPECT_EQ(*copyB, std::vector<uint8_t>(kDataSetLength, 0xFF));
            }
            // The tuples hold pointers, so the 2048-byte images are not copied. The ASSERT above
            // must come first, because both optionals are dereferenced here.
            for (const auto& [copy, valid, counter] : {std::tuple{&*copyA, c.validA, c.countA},
                                                       std::tuple{&*copyB, c.validB, c.countB}}) {
                if (!valid) {
                    continue;
                }
                EXPECT_EQ(GetU32(copy->data() + 8), counter);
                // Reads up to the first zero byte, so the name must be stored zero-terminated.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->data() + 272)),
                          "Bench-Unit");
                EXPECT_EQ(copy->at(64) & 1, 1);  // stored MAC address in use
                EXPECT_EQ(copy->at(80), 0x02);
            }
        }
    }
}

TEST(SimMemory, TellsDmxOutputWritesFromPlainOnes) {
    SimDevice device(TestConfig());
    struct Case {
        const char* what;
        uint16_t flags;
        uint32_t address;
        bool dmx;
    };
    const uint32_t dmxOutput = kRam + 64 + 65536;
    // Address and flags both decide. The third row covers the 16 bytes up to the area's first byte
    // and stays plain; the last starts at offset 512 of the 513-byte area and counts, although its
    // other 15 bytes lie beyond.
    const Case cases[] = {
        {"DMX values with reply option 2", wire::ReplyOptionFlags(2), dmxOutput, true},
        {"plain write into the DMX area", wire::kFlagReplyRequested, dmxOutput, false},
        {"reply option, ending just before the area", wire::ReplyOptionFlags(2), dmxOutput - 16,
         false},
        {"reply option, starting in the area's last byte", wire::ReplyOptionFlags(2),
         dmxOutput + 512, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> data(16, 0x55);
        std::vector<uint8_t> request(wire::kMemoryWriteHeaderLength + data.size());
        wire::BuildMemoryWriteRequest(request.data(), c.address, data.data(), data.size());
        // The builder has already written its own flags, so they are replaced here, before
        // ParseCommonHeader reads them from the packet.
        PutU16(request.data() + 12, c.flags);
        wire::CommonHeader header;
        ASSERT_TRUE(wire::ParseCommonHeader(request.data(), request.size(), header));
        MemoryCommands commands(device.memory());
        EXPECT_EQ(commands.IsDmxOutputWrite(header, request.data(), request.size()), c.dmx);
    }
}

}  // namespace
}  // namespace vorix::devsim
