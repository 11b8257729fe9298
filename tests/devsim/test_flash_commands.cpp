/*
 * Drives the simulated device's flash through the same system commands a computer would send:
 * unlock, erase, write to RAM, program from there, read back. Results are checked three ways, by
 * the command's result word, by the status queries and by the memory contents, since a refused
 * command still gets a reply. Most tests work on the area of DataSet copy A and run for two
 * hardware kinds that name flash units and protection levels differently. Busy time and restart
 * silence follow a clock the tests move by hand. The last test covers the text settings behind the
 * same features.
 */
#include <gtest/gtest.h>

#include "devicelink/DiscoveryPacket.h"
#include "devicelink/Xtea.h"
#include "devsim/DeviceKeys.h"
#include "tests/devsim/SimExchange.h"

namespace vorix::devsim {
namespace {

using simtest::Client;
using simtest::ClockedDevice;
using simtest::TestConfig;

constexpr uint32_t kStaging = 0x20000000 + 2000;
// The two stored DataSet copies.
constexpr uint32_t kCopyA = 0x08020000;
// The last 2048 bytes of the flash: the copy ends at 0x08080000, the address used below as the
// first one beyond it. It is outside the unit erased for copy A with either kind.
constexpr uint32_t kCopyB = 0x0807F800;
constexpr uint32_t kDataSetLength = 2048;

// How each hardware kind names the flash unit holding DataSet copy A in an erase request, and
// how large that unit is.
struct Kind {
    uint8_t hardwareKind;
    // Kind 1 takes an address, kind 2 a sector number times 8, so sector 5 is sent as 40.
    uint32_t eraseArgument;
    uint32_t unitSize;
};
constexpr Kind kKinds[] = {
    {1, kCopyA, 2048},       // page address
    {2, 5 * 8, 128 * 1024},  // sector 5 as number x 8
};

// Bytes that change from one to the next, beginning A5, A8, BF, so shifted or partly copied data
// doesn't compare equal. The sequence repeats after 256 bytes.
std::vector<uint8_t> Pattern(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 13));
    }
    return bytes;
}

// Erased flash reads as 0xFF. An empty vector also passes, so callers have to know that they got
// data.
bool AllErased(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

TEST(SimFlash, EraseBlanksExactlyTheNamedUnitAndReportsBusyForAWhile) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(testing::Message() << "hardware kind " << int(kind.hardwareKind));
        SimDeviceConfig config = TestConfig(kind.hardwareKind);
        config.eraseBusyMs = 200;
        ClockedDevice clocked(config);
        Client client(clocked.device);
        // Read before the erase, as the reference that shows the other copy was left alone.
        const auto copyBBefore = client.ReadAll(kCopyB, kDataSetLength);

        // Erase and program commands are refused until this has been sent.
        ASSERT_TRUE(client.System(wire::kFlashUnlock));
        const auto erase = client.System(wire::kPageErase, 1, kind.eraseArgument, 1);
        ASSERT_TRUE(erase);
        // For an erase, 0 means done and 1 means refused.
        EXPECT_EQ(erase->result, 0u);

        // The contents are already blank while the device still reports busy: the busy time
        // affects the status, not when the memory changes.
        const auto unit = client.ReadAll(kCopyA, kind.unitSize);
        ASSERT_TRUE(unit);
        EXPECT_TRUE(AllErased(*unit));
        EXPECT_EQ(client.ReadAll(kCopyB, kDataSetLength), copyBBefore);

        // Parameter 1 asks for the busy state. With 200 ms set, the device is busy at 0 and 199 ms
        // and free at exactly 200 ms.
        EXPECT_EQ(client.System(wire::kFlashStatus, 1)->result, 1u);
        clocked.nowMs += 199;
        EXPECT_EQ(client.System(wire::kFlashStatus, 1)->result, 1u);
        clocked.nowMs += 1;
        EXPECT_EQ(client.System(wire::kFlashStatus, 1)->result, 0u);
        // Parameter 8 asks for the error flags, which stay clear after a good erase.
        EXPECT_EQ(client.System(wire::kFlashStatus, 8)->result, 0u);
    }
}

TEST(SimFlash, RefusesToEraseWhenLockedOrNoSuchUnit) {
    struct Case {
        const char* what;
        uint8_t hardwareKind;
        bool unlock;
        uint32_t argument;
        uint32_t errorFlags;
    };
    // Locked rows use a valid argument and address rows are unlocked, so one cause at a time can
    // explain the refusal. Sector 12 and the value 41, which is no multiple of 8, both count as
    // address errors.
    const Case cases[] = {
        {"locked, kind 1", 1, false, kCopyA, FlashController::kErrorLocked},
        {"locked, kind 2", 2, false, 5 * 8, FlashController::kErrorLocked},
        {"kind 1 address beyond the flash", 1, true, 0x08080000, FlashController::kErrorAddress},
        {"kind 2 sector 12", 2, true, 12 * 8, FlashController::kErrorAddress},
        {"kind 2 argument not a multiple of 8", 2, true, 5 * 8 + 1, FlashController::kErrorAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDevice device(TestConfig(c.hardwareKind));
        Client client(device);
        const auto copyA = client.ReadAll(kCopyA, kDataSetLength);
        if (c.unlock) {
            ASSERT_TRUE(client.System(wire::kFlashUnlock));
        }
        const auto erase = client.System(wire::kPageErase, 1, c.argument, 1);
        ASSERT_TRUE(erase);  // the computer reads the page back to find out
        EXPECT_EQ(erase->result, 1u);
        // The erase reply says just that it was refused; the reason comes from this query.
        EXPECT_EQ(client.System(wire::kFlashStatus, 8)->result, c.errorFlags);
        // A refused erase must not touch the data.
        EXPECT_EQ(client.ReadAll(kCopyA, kDataSetLength), copyA);
    }
}

TEST(SimFlash, ProgramsFromStagingOnlyWithTheGuardAndWhenUnlocked) {
    struct Case {
        const char* what;
        uint32_t guard;
        bool lockAgain;
        uint32_t reached;  // bytes past the destination the reply names
        bool programmed;
    };
    const Case cases[] = {
        {"right guard", firmware::kProgramGuard, false, 1024, true},
        {"wrong guard", firmware::kProgramGuard ^ 1, false, 0, false},
        {"restart guard instead", firmware::kRestartApplicationGuard, false, 0, false},
        {"locked again", firmware::kProgramGuard, true, 0, false},
    };
    for (const Kind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", kind " << int(kind.hardwareKind));
            SimDevice device(TestConfig(kind.hardwareKind));
            Client client(device);
            ASSERT_TRUE(client.System(wire::kFlashUnlock));
            // Erasing first gives the area a known content, so a refused program command leaves
            // 0xFF throughout.
            ASSERT_TRUE(client.System(wire::kPageErase, 1, kind.eraseArgument, 1));
            if (c.lockAgain) {
                // Locked after the erase, so the erase succeeds and the program command is the one
                // refused.
                ASSERT_TRUE(client.System(wire::kFlashLock));
            }
            const std::vector<uint8_t> data = Pattern(1024);
            ASSERT_TRUE(client.Write(kStaging, data));

            // The count is in 32-bit words: 256 words are the 1024 bytes of the pattern.
            const auto program = client.Program(kStaging, kCopyA, 256, c.guard);
            ASSERT_TRUE(program);
            // The reply names the address where programming stopped, so a refusal is recognised by
            // getting the destination itself back.
            EXPECT_EQ(program->result, kCopyA + c.reached);
            const auto flash = client.ReadAll(kCopyA, 1024);
            ASSERT_TRUE(flash);
            // Together the two checks allow either the full pattern or untouched flash; a partly
            // programmed area fails in both kinds of row.
            EXPECT_EQ(*flash == data, c.programmed);
            EXPECT_EQ(AllErased(*flash), !c.programmed);
        }
    }
}

TEST(SimFlash, ProgrammingClearsBitsButNeverSetsThem) {
    SimDevice device(TestConfig());
    Client client(device);
    ASSERT_TRUE(client.System(wire::kFlashUnlock));
    // Sector 6 follows the 128 KiB of sector 5, so it starts at 0x08020000 + 0x20000 = 0x08040000.
    ASSERT_TRUE(client.System(wire::kPageErase, 1, 6 * 8, 1));
    const uint32_t target = 0x08040000;  // sector 6
    const uint8_t zero = 0x00;
    // Written directly into the memory model, past the flash commands, to plant a byte that
    // programming cannot raise again.
    device.memory().SetFlash(target + 5, &zero, 1);  // one byte that did not erase

    const std::vector<uint8_t> first = {0xF0, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(client.Write(kStaging, first));
    // The end address is target + 8 for two words although byte 5 could not become 0xFF. The
    // failure shows in the status flags and not in this result.
    ASSERT_EQ(client.Program(kStaging, target, 2)->result, target + 8);
    EXPECT_EQ(client.System(wire::kFlashStatus, 8)->result, FlashController::kErrorProgram);

    const std::vector<uint8_t> second = {0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C};
    ASSERT_TRUE(client.Write(kStaging, second));
    ASSERT_EQ(client.Program(kStaging, target, 2)->result, target + 8);
    // Programming keeps the bits that are set in both old and new data: F0 and 3C give 30, FF and
    // 3C give 3C, and the planted 00 stays 00.
    EXPECT_EQ(client.Read(target, 8),
              (std::vector<uint8_t>{0x30, 0x30, 0x30, 0x30, 0x3C, 0x00, 0x3C, 0x3C}));
}

TEST(SimFlash, RestartFallsSilentThenRunsTheNamedFirmware) {
    SimDeviceConfig config = TestConfig();
    config.restartSilenceMs = 300;
    config.bootLoaderDate = 2012022600;  // a boot loader with the 24-byte header
    ClockedDevice clocked(config);
    Client client(clocked.device);
    ASSERT_EQ(client.FirmwareKind(), wire::kFirmwareKindApplication);
    ASSERT_TRUE(client.System(wire::kFlashUnlock));

    // An accepted restart gets no reply; the guard value chooses which firmware runs afterwards.
    // Until the silence is over the device answers neither commands nor discovery.
    EXPECT_FALSE(client.System(wire::kRestart, firmware::kRestartBootLoaderGuard));
    EXPECT_FALSE(client.FirmwareKind());
    uint8_t answer[SimDevice::kMaxAnswer];
    EXPECT_EQ(clocked.device.BuildDiscoveryAnswer(answer), 0u);
    // One millisecond short of the 300 ms, the device must still be silent.
    clocked.nowMs += 299;
    EXPECT_FALSE(client.FirmwareKind());

    clocked.nowMs += 1;
    EXPECT_EQ(client.FirmwareKind(), wire::kFirmwareKindBootLoader);
    // The reply header length belongs to the running firmware: 24 bytes with this boot loader and
    // 32 once the application is back.
    EXPECT_EQ(clocked.device.replyHeaderLength(), 24);
    // The flash was unlocked before the restart, so this shows that a restart locks it again.
    EXPECT_TRUE(clocked.device.flash().locked());
    EXPECT_GT(clocked.device.BuildDiscoveryAnswer(answer), 0u);
    // The boot loader knows no control record.
    EXPECT_FALSE(client.Control(ControlRecord{.networkMode = 1}));

    // A guard that matches neither firmware is answered with 1 and the device keeps running,
    // unlike the accepted restarts, which are silent.
    const auto refused = client.System(wire::kRestart, 0x12345678);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result, 1u);
    EXPECT_EQ(client.FirmwareKind(), wire::kFirmwareKindBootLoader);

    EXPECT_FALSE(client.System(wire::kRestart, firmware::kRestartApplicationGuard));
    clocked.nowMs += 300;
    EXPECT_EQ(client.FirmwareKind(), wire::kFirmwareKindApplication);
    EXPECT_EQ(clocked.device.replyHeaderLength(), 32);
}

TEST(SimFlash, ReadOutProtectionRoundTripPerKind) {
    struct Case {
        const char* what;
        uint8_t hardwareKind;
        uint8_t startLevel;
        bool unlock;
        uint32_t value;     // sub 9 parameter
        uint32_t result;    // sub 9 result word
        uint32_t reported;  // sub 10 afterwards
    };
    // Kind 1 takes the level number and answers 4 on success, kind 2 takes the level's code byte
    // and answers 8. The query reports the code with both: 0xAA for level 0, 0x55 for level 1,
    // 0xCC for level 2. Here 0 means refused, the reverse of the erase result.
    const Case cases[] = {
        {"kind 1 to level 0", 1, 1, true, 0, 4, 0xAA},
        {"kind 1 to level 2", 1, 0, true, 2, 4, 0xCC},
        {"kind 1 level out of range", 1, 1, true, 3, 0, 0x55},
        {"kind 2 0x55 is level 1", 2, 0, true, 0x55, 8, 0x55},
        {"kind 2 0xAA is level 0", 2, 1, true, 0xAA, 8, 0xAA},
        {"kind 2 0xCC is level 2", 2, 1, true, 0xCC, 8, 0xCC},
        {"kind 2 without unlock", 2, 1, false, 0xAA, 0, 0x55},
        {"level 2 stays", 2, 2, true, 0xAA, 0, 0xCC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDeviceConfig config = TestConfig(c.hardwareKind);
        // Refused rows must report the code of this level afterwards; level 2 can't be left again
        // even when the flash is unlocked.
        config.protectionLevel = c.startLevel;
        SimDevice device(config);
        Client client(device);
        if (c.unlock) {
            ASSERT_TRUE(client.System(wire::kFlashUnlock));
        }
        const auto set = client.System(wire::kSetReadProtection, c.value);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->result, c.result);
        EXPECT_EQ(client.System(wire::kReadProtectionLevel)->result, c.reported);
    }
}

TEST(SimFlash, EnciphersAndDeciphersRamInPlaceWithThePacketKey) {
    SimDevice device(TestConfig());
    Client client(device);
    const uint32_t address = 0x20000000 + 4096;
    // 40 bytes are five of XTEA's 8-byte blocks, so there is no remainder to deal with.
    const std::vector<uint8_t> plain = Pattern(40);
    ASSERT_TRUE(client.Write(address, plain));
    std::vector<uint8_t> expected(plain.size());
    // Computed on the test's side with the packet key, so the device's result is compared with a
    // separate run and not just with its own reversal.
    XteaEncrypt(plain.data(), expected.data(), firmware::kPacketKeyWords,
                static_cast<int>(plain.size()));

    EXPECT_EQ(client.System(wire::kEncipherMemory, address, 40)->result, 0u);
    EXPECT_EQ(client.Read(address, 40), expected);
    EXPECT_EQ(client.System(wire::kDecipherMemory, address, 40)->result, 0u);
    EXPECT_EQ(client.Read(address, 40), plain);
    // The command changes memory in place, so a flash address is refused with result 1.
    EXPECT_EQ(client.System(wire::kEncipherMemory, 0x08020000, 40)->result, 1u);  // flash
}

}  // namespace
}  // namespace vorix::devsim

namespace vorix::devsim {
namespace {

TEST(SimFlashDeviceKeys, ReadTheMemoryFlashAndControlSettings) {
    SimDeviceConfig config;
    std::string error;
    // Five settings in one spec. The name demo becomes state 6, and a restart silence of 0 is
    // accepted as a value.
    ASSERT_TRUE(ApplyDeviceSpec(
        "dataset=b-newer,restart-silence=0,erase-busy=2500,protection=2,dip-state=demo", config,
        error))
        << error;
    EXPECT_EQ(config.dataSet, DataSetStart::BNewer);
    EXPECT_EQ(config.restartSilenceMs, 0u);
    EXPECT_EQ(config.eraseBusyMs, 2500u);
    EXPECT_EQ(config.protectionLevel, 2);
    EXPECT_EQ(config.dipState, 6);

    // An unknown name or a number outside the range for each key; dip-state, for example, ends at
    // 15.
    for (const char* bad : {"dataset=c-only", "restart-silence=60001", "erase-busy=-1",
                            "protection=3", "dip-state=16"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ApplyDeviceSpec(bad, config, error));
        // Takes the part before the equals sign, such as protection from protection=3, and expects
        // the error text to mention that key.
        EXPECT_NE(error.find(std::string(bad).substr(0, std::string(bad).find('='))),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace vorix::devsim
