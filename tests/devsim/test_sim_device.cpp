/*
 * Drives a simulated device directly through HandleDatagram, with no socket, and checks its
 * answers to information, keep-alive, echo and discovery requests. Computer plays the other end:
 * it stamps a counter into a request, protects it, and yields the reply bits needed to unprotect
 * the answer. The usual path is to build a request, protect it, pass it through Exchange,
 * unprotect the reply and parse it. Discovery requests skip the protection. The remaining tests
 * feed malformed and random datagrams and watch the device's counters. StageLeft supplies the
 * configuration that the expected values are written against.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/DiscoveryPacket.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/Keystream.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/ReplyHeader.h"
#include "devicelink/StreamPackets.h"
#include "devsim/SimDevice.h"

namespace vorix::devsim {
namespace {

constexpr uint32_t kInfoClassFlags = 0x1CF;
constexpr uint32_t kClientRandom = 12345u * 0x1FFFFu;

// The computer's end of a connection: packet key, keystream and (after an information
// exchange) the connection key, protecting requests as the transport worker does.
struct Computer {
    // Used for protecting requests and for unprotecting replies, so a test must keep one Computer
    // for the whole exchange.
    KeystreamGenerator keystream;
    XteaKey packetKey = firmware::kPacketKeyWords;
    // Stays zero until a test fills it from an information reply.
    XteaKey connectionKey{};
    uint32_t counter = 1000;

    Computer() { keystream.Reset(); }
    // Built anew on each call, so a connection key assigned after the information exchange takes
    // effect with the next packet.
    ProtectionContext context() { return {keystream, packetKey, connectionKey}; }

    // Protects packet in place; returns the reply bits to undo the answer with.
    uint32_t Protect(std::vector<uint8_t>& packet, uint32_t classFlags) {
        // The counter has to be in place before ProtectPacket runs, as the header may be covered
        // by the protection. It is incremented afterwards, so a test that wants the value sent
        // must read counter before calling Protect.
        PutU32(packet.data() + 8, counter++);
        return ProtectPacket(packet.data(), packet.size(), classFlags, context());
    }
};

std::vector<uint8_t> InfoRequest() {
    std::vector<uint8_t> request(wire::kInfoRequestLength);
    wire::BuildInfoRequest(request.data(), kClientRandom, wire::kInfoOptionDefault);
    return request;
}

std::vector<uint8_t> KeepAlive(uint16_t flags) {
    std::vector<uint8_t> request(wire::kKeepAliveLength);
    wire::WriteCommonHeader(request.data(), wire::kKeepAlive, flags);
    return request;
}

// Hands a datagram to the device and returns what it sends back (empty = nothing).
std::vector<uint8_t> Exchange(SimDevice& device, const std::vector<uint8_t>& datagram,
                              uint16_t* port = nullptr) {
    // Offers the device the largest answer it may write, then shrinks the buffer to the length
    // reported. A length of 0 means no answer and gives an empty vector.
    std::vector<uint8_t> out(SimDevice::kMaxAnswer);
    const DeviceAnswer answer = device.HandleDatagram(datagram.data(), datagram.size(), out.data());
    out.resize(answer.length);
    if (port != nullptr) {
        *port = answer.port;
    }
    return out;
}

// ExpectedStageLeftAnswer spells out these values byte by byte and other tests compare against
// them as literals, so a change here has to be made there too.
SimDeviceConfig StageLeft() {
    SimDeviceConfig config;
    config.address = 0x0200007Fu;
    config.identity = {0x0A0B0C0Du, 0x11223344u, 0x55667788u};
    config.name = "Stage-Left";
    config.state = 1;
    config.deviceFlags = 0x011;
    config.bootLoaderDate = 2012031000;
    config.applicationDate = 2018100100;
    config.hardwareKind = 2;
    config.hardwareId = 5;
    config.colourChannels = 6;
    config.ramStagingAddress = 0x20001000;
    config.connectionKeyWord = 0xBEEF;
    return config;
}

struct InfoCase {
    const char* what;
    RunningFirmware firmware;
    uint32_t bootDate;
    uint32_t appDate;
    uint8_t hardwareKind;
    size_t replyLength;
    uint16_t headerLength;
    int32_t hardwareId;  // what the reply carries: 0 when the firmware predates the field
    uint8_t colourByte;
};

// The lengths follow from header and payload: 232 is 32 + 200, while 132 and 124 are 32 + 100 and
// 24 + 100. The boot loader rows differ in the boot date alone, which decides the header size. An
// older application or a running boot loader reports 0 for the hardware id and colour channels.
const InfoCase kInfoCases[] = {
    {"kind 2, current application", RunningFirmware::Application, 2012031000, 2018100100, 2, 232,
     32, 5, 6},
    {"kind 1, current application", RunningFirmware::Application, 2012031000, 2018100100, 1, 132,
     32, 5, 6},
    {"application before HardwareId", RunningFirmware::Application, 2012031000, 2013011200, 2, 232,
     32, 0, 0},
    {"boot loader with 32-byte header", RunningFirmware::BootLoader, 2012031000, 2018100100, 2, 232,
     32, 0, 0},
    {"boot loader with 24-byte header", RunningFirmware::BootLoader, 2012022600, 2018100100, 2, 124,
     24, 0, 0},
};

TEST(SimDeviceInfo, AnswersEveryDefaultProtectionWithTheConfiguredDevice) {
    for (const InfoCase& c : kInfoCases) {
        for (uint32_t classFlags : {0x47u, 0xCFu, 0x1CFu}) {
            SCOPED_TRACE(testing::Message()
                         << c.what << ", class flags 0x" << std::hex << classFlags);
            SimDeviceConfig config = StageLeft();
            config.firmware = c.firmware;
            config.bootLoaderDate = c.bootDate;
            config.applicationDate = c.appDate;
            config.hardwareKind = c.hardwareKind;
            SimDevice device(config);
            Computer computer;
            std::vector<uint8_t> request = InfoRequest();
            // Taken before Protect increments it, for comparison with the counter the reply header
            // echoes.
            const uint32_t counter = computer.counter;
            const uint32_t replyBits = computer.Protect(request, classFlags);

            std::vector<uint8_t> reply = Exchange(device, request);
            ASSERT_EQ(reply.size(), c.replyLength);
            // Must come before any parsing, and with the bits from this very request, since they
            // describe how its answer was protected.
            UnprotectReply(reply.data(), reply.size(), replyBits, computer.context());

            ReplyHeader header;
            ASSERT_TRUE(ParseReplyHeader(reply.data(), reply.size(), c.headerLength, header));
            EXPECT_EQ(header.counter, counter);
            EXPECT_EQ(header.deviceState(), 1);
            EXPECT_EQ(header.deviceFlags(), 0x011);

            wire::InfoReply info;
            ASSERT_TRUE(wire::ParseInfoReply(reply.data(), reply.size(), info));
            EXPECT_EQ(info.headerLength, c.headerLength);
            EXPECT_EQ(info.bootLoaderDate, c.bootDate);
            EXPECT_EQ(info.applicationDate, c.appDate);
            EXPECT_EQ(info.firmwareKind,
                      c.firmware == RunningFirmware::BootLoader ? 11111u : 22222u);
            // The identity words travel XORed with the mask, so a second XOR brings back the
            // configured value.
            EXPECT_EQ(info.identity[0] ^ firmware::kIdentityMask, 0x0A0B0C0Du);
            EXPECT_EQ(info.identity[1] ^ firmware::kIdentityMask, 0x11223344u);
            EXPECT_EQ(info.identity[2] ^ firmware::kIdentityMask, 0x55667788u);
            EXPECT_EQ(info.ramAddress, 0x20001000u);
            EXPECT_EQ(info.connectionKeyWord, 0xBEEF);
            EXPECT_EQ(info.hardwareId, c.hardwareId);
            // Just the low four bits are compared with the configured channel count.
            EXPECT_EQ(info.colourChannelByte & 0x0F, c.colourByte);
            // The shorter replies do not carry these two fields.
            if (info.extended()) {
                EXPECT_EQ(info.hardwareKindWord, 2u | (256u << 16));
                EXPECT_EQ(info.streamAreaAddress, 0x20005C90u);
            }
        }
    }
}

TEST(SimDeviceInfo, TakesTheConnectionKeyFromTheExchange) {
    SimDevice device(StageLeft());
    Computer computer;
    std::vector<uint8_t> request = InfoRequest();
    const uint32_t infoReplyBits = computer.Protect(request, kInfoClassFlags);
    std::vector<uint8_t> reply = Exchange(device, request);
    UnprotectReply(reply.data(), reply.size(), infoReplyBits, computer.context());
    wire::InfoReply info;
    ASSERT_TRUE(wire::ParseInfoReply(reply.data(), reply.size(), info));
    // Both ends assemble this key from the exchange: the first packet key word, the third identity
    // word still masked as received, the random value the client sent, and the key word from the
    // reply. Unmasking the identity first would give another key.
    computer.connectionKey = {computer.packetKey[0], info.identity[2], kClientRandom,
                              info.connectionKeyWord};

    // Header and payload under the connection key (class flag bit 9): only a device that
    // assembled the same key reads the reply request and the counter.
    std::vector<uint8_t> keepAlive = KeepAlive(wire::kFlagReplyRequested);
    const uint32_t counter = computer.counter;
    const uint32_t replyBits = computer.Protect(keepAlive, 0x2CF);
    std::vector<uint8_t> answer = Exchange(device, keepAlive);
    ASSERT_EQ(answer.size(), 32u);
    UnprotectReply(answer.data(), answer.size(), replyBits, computer.context());
    // The answer begins with the request's counter, so a match shows that both directions were
    // decoded with the same key.
    EXPECT_EQ(GetU32(answer.data()), counter);
}

TEST(SimDeviceRequests, AnswerOnlyWhenAskedAndKnown) {
    struct Case {
        const char* what;
        uint8_t command;
        uint16_t flags;
        size_t expectedLength;
    };
    const Case cases[] = {
        {"keep-alive asking for a reply: bare header", wire::kKeepAlive, 0x0001, 32},
        {"keep-alive with reply option 2", wire::kKeepAlive, wire::ReplyOptionFlags(2), 32},
        {"keep-alive without reply request", wire::kKeepAlive, 0x0000, 0},
        {"unknown command", 99, 0x0001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDevice device(StageLeft());
        Computer computer;
        std::vector<uint8_t> request = KeepAlive(c.flags);
        // Byte 14 holds the command. It is replaced before Protect, because afterwards the bytes
        // may no longer be plain.
        request[14] = c.command;
        const uint32_t replyBits = computer.Protect(request, 0x47);
        std::vector<uint8_t> reply = Exchange(device, request);
        ASSERT_EQ(reply.size(), c.expectedLength);
        if (!reply.empty()) {
            UnprotectReply(reply.data(), reply.size(), replyBits, computer.context());
            ReplyHeader header;
            ASSERT_TRUE(ParseReplyHeader(reply.data(), reply.size(), 32, header));
            EXPECT_EQ(header.counter, 1000u);
            // Device state 1 in the top four bits and the flags 0x011 below them: (1 << 12) |
            // 0x011 = 0x1011.
            EXPECT_EQ(header.statusHigh, 0x1011);
        }
        const SimDeviceCounters counters = device.counters();
        // A datagram counts as received whether or not it is answered, so the unknown command
        // gives 1 received and 0 answered.
        EXPECT_EQ(counters.received, 1u);
        EXPECT_EQ(counters.answered, reply.empty() ? 0u : 1u);
    }
}

TEST(SimDeviceRequests, EchoTestMirrorsThePayloadBehindTheCounters) {
    SimDevice device(StageLeft());
    Computer computer;
    std::vector<uint8_t> request(200);
    wire::BuildEchoTest(request.data(), request.size());
    const uint32_t replyBits = computer.Protect(request, 0x47);
    std::vector<uint8_t> reply = Exchange(device, request);
    // The request's 20-byte common header is not mirrored: 200 - 20 = 180 payload bytes return
    // behind a 32-byte reply header.
    ASSERT_EQ(reply.size(), 32u + 180u);
    UnprotectReply(reply.data(), reply.size(), replyBits, computer.context());
    uint32_t counters[4];
    ASSERT_TRUE(wire::ParseEchoReply(reply.data(), reply.size(), 32, counters));
    EXPECT_EQ(counters[0], 1u);  // this datagram
    // The first 16 payload bytes hold the four counters, so the mirrored part starts at 16.
    // Payload byte i came from request offset 20 + i and carries that offset as its value:
    // reply[48] must be 36.
    for (size_t i = 16; i < 180; ++i) {
        ASSERT_EQ(reply[32 + i], static_cast<uint8_t>(20 + i)) << "payload byte " << i;
    }
}

TEST(SimDeviceRequests, GarbageGetsNoReplyAndIsCounted) {
    std::vector<std::vector<uint8_t>> garbage = {
        {},
        std::vector<uint8_t>(19, 0x01),    // shorter than the common header
        std::vector<uint8_t>(1601, 0x00),  // longer than the firmware's receive buffer
    };
    // Descriptors naming more keystream or XTEA blocks than a 32-byte datagram holds.
    for (uint32_t descriptor : {0x00000002u, 0x00000200u, 0x002000FFu}) {
        std::vector<uint8_t> request = KeepAlive(1);
        request.resize(32);
        PutU32(request.data(), descriptor);
        garbage.push_back(request);
    }
    // One device takes all the datagrams in turn, so the ignored count must add up to all six.
    SimDevice device(StageLeft());
    for (const std::vector<uint8_t>& datagram : garbage) {
        EXPECT_TRUE(Exchange(device, datagram).empty()) << "length " << datagram.size();
    }
    EXPECT_EQ(device.counters().ignored, garbage.size());
    EXPECT_EQ(device.counters().answered, 0u);
}

TEST(SimDeviceRequests, SurvivesRandomDatagrams) {
    SimDevice device(StageLeft());
    // A fixed seed makes the sequence the same on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    std::vector<uint8_t> out(SimDevice::kMaxAnswer);
    for (int i = 0; i < 5000; ++i) {
        // Lengths run from 0 to 1699, which includes empty datagrams and some above the 1600-byte
        // receive limit.
        std::vector<uint8_t> datagram(random() % 1700);
        for (uint8_t& byte : datagram) {
            byte = static_cast<uint8_t>(random());
        }
        // Every second datagram gets a first word with most bits cleared, since a fully random one
        // would seldom pass as a descriptor. The size check keeps the four-byte write inside the
        // datagram.
        if (datagram.size() >= 4 && (i % 2) == 0) {
            PutU32(datagram.data(), random() & 0x00F30303u);  // plausible descriptors too
        }
        const DeviceAnswer answer =
            device.HandleDatagram(datagram.data(), datagram.size(), out.data());
        ASSERT_LE(answer.length, SimDevice::kMaxAnswer);
    }
    EXPECT_EQ(device.counters().received, 5000u);
}

// The long discovery answer of StageLeft, byte by byte.
std::vector<uint8_t> ExpectedStageLeftAnswer() {
    std::vector<uint8_t> bytes(152, 0);
    // Writes the low byte first, so 5 becomes 05 00 00 00. Doing this by hand keeps the expected
    // bytes independent of the PutU32 helper.
    auto put32 = [&bytes](size_t offset, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) {
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    const uint32_t mask = firmware::kIdentityMask;
    bytes[22] = 0x11;                           // status high: device flags 0x011 (busy) ...
    bytes[23] = 0x10;                           // ... and DeviceState 1 in the top four bits
    put32(32, 2018100100u ^ mask);              // running firmware date, masked
    put32(36, 2012031000u ^ mask);              // second version word: boot loader date, masked
    put32(40, 0x0A0B0C0Du ^ mask);              // identity word 1, masked
    put32(44, 0x11223344u ^ mask);              // identity word 2, masked
    put32(48, 0x55667788u ^ mask);              // identity word 3, masked
    put32(52, 5);                               // HardwareId
    std::memcpy(&bytes[72], "Stage-Left", 10);  // name, zero-filled to 32 bytes
    return bytes;
}

TEST(SimDeviceDiscovery, AnswerMatchesTheHandBuiltBytes) {
    SimDevice device(StageLeft());
    std::vector<uint8_t> request(kDiscoveryRequestLength);
    BuildDiscoveryRequest(request.data(), 41999);
    uint16_t port = 0;
    EXPECT_EQ(Exchange(device, request, &port), ExpectedStageLeftAnswer());
    // The port to answer to comes from the request itself, where 41999 was written.
    EXPECT_EQ(port, 41999);

    SimDeviceConfig shortForm = StageLeft();
    shortForm.answer = AnswerForm::Short;
    SimDevice shortDevice(shortForm);
    std::vector<uint8_t> expected = ExpectedStageLeftAnswer();
    // Cuts the long answer to 88 bytes. Clearing from 52 on removes the hardware id and the part
    // of the name that falls at 72 to 87, while the masked dates and identity words before it stay
    // the same.
    expected.resize(88);
    std::fill(expected.begin() + 52, expected.end(), 0);  // no HardwareId, no name
    std::vector<uint8_t> answer(SimDevice::kMaxAnswer);
    // Builds the answer without any request; it is still counted as a discovery answer below.
    answer.resize(shortDevice.BuildDiscoveryAnswer(answer.data()));
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(shortDevice.counters().discoveryAnswers, 1u);
}

}  // namespace
}  // namespace vorix::devsim
