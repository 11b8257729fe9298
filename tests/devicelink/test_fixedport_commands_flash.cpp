/*
 * Drives the flash commands against a simulated device of either hardware kind, then against a
 * scripted one whose replies each test chooses. The simulated tests follow the order the device
 * demands: unlock, program or erase, read the memory back, lock. Programming goes through a
 * staging area in the device's memory before the program command is sent, so it has separate
 * results for a failed staging write and a missing program reply. The scripted tests pin down
 * request bytes, retry counts and reply lengths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/FirmwareConstants.h"
#include "support/DeviceAttach.h"
#include "support/ScriptedDevice.h"

namespace vorix::testing {
namespace {

constexpr int kSlot = 5;
using Bytes = std::vector<uint8_t>;

devsim::SimDeviceConfig Device(uint8_t lastByte, uint8_t hardwareKind) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(lastByte);
    config.hardwareKind = hardwareKind;
    return config;
}

// Uses a non-fatal check because the fatal gtest macros cannot be used in a function that returns
// a value. After a failed read the caller still gets a buffer of the full length to compare.
Bytes ReadBack(uint32_t address, size_t length) {
    Bytes bytes(length, 0);
    EXPECT_EQ(ReadMemory(kSlot, address, bytes.data(), length, 2), kCommandOk);
    return bytes;
}

using CommandsFlash = AttachedDeviceTest;

TEST_F(CommandsFlash, UnlockStatusProtectionAndLockPerHardwareKind) {
    // Both kinds must report level 1 back in the same terms. Each pass detaches, so the next one
    // attaches to a free slot.
    for (uint8_t kind : {1, 2}) {
        const devsim::SimDeviceConfig config = Device(40, kind);
        ASSERT_TRUE(StartHost({config}));
        ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
        EXPECT_EQ(FlashUnlock(kSlot, 0), kCommandOk);
        // Starts at a value other than the expected 0, so a command that succeeds without writing
        // the output is caught.
        uint32_t busy = 99;
        EXPECT_EQ(FlashStatus(kSlot, busy, kFlashStatusBusy), kCommandOk);
        EXPECT_EQ(busy, 0u);
        EXPECT_EQ(SetReadProtection(kSlot, 1), kCommandOk) << int{kind};
        int32_t level = -5;
        uint32_t writeProtection = 0;
        EXPECT_EQ(QueryFlashProtection(kSlot, level, writeProtection), kCommandOk);
        EXPECT_EQ(level, 1) << int{kind};
        // The query also leaves its findings in the slot, so both copies have to agree.
        EXPECT_EQ(Devices().slots[kSlot].device.readProtectionLevel, 1);
        EXPECT_EQ(Devices().slots[kSlot].device.writeProtectionWord, writeProtection);
        EXPECT_EQ(FlashLock(kSlot, 0), kCommandOk);
        Detach(kSlot);
    }
}

TEST_F(CommandsFlash, ProgramThenEraseAPageOfKindOne) {
    const devsim::SimDeviceConfig config = Device(41, 1);
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    const uint32_t page = 100;
    const uint32_t address = FlashPageAddress(1, page);
    // 1500 bytes are 375 whole words, so this test involves no padding of the tail.
    Bytes data(1500);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 13);
    }
    ASSERT_EQ(FlashUnlock(kSlot, 0), kCommandOk);
    EXPECT_EQ(ProgramFlash(kSlot, data.data(), data.size(), address), kCommandOk);
    EXPECT_EQ(ReadBack(address, data.size()), data);
    EXPECT_EQ(ErasePage(kSlot, page, 1, kEraseOptionPollBusy), 0);
    // Reads the whole 2,048 bytes, not just the 1,500 programmed ones, to show that the erase
    // covered the page to its end.
    EXPECT_EQ(ReadBack(address, 2048), Bytes(2048, 0xFF));
}

// The device programs whole words: the tail of an unaligned chunk is padded with 0xFF, which
// leaves bytes programmed earlier behind it as they were.
TEST_F(CommandsFlash, ProgramsALengthThatIsNotAMultipleOfFour) {
    const devsim::SimDeviceConfig config = Device(44, 1);
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    const uint32_t address = FlashPageAddress(1, 102);
    ASSERT_EQ(FlashUnlock(kSlot, 0), kCommandOk);
    // The two leading 0xFF bytes leave 100 and 101 erased, so the data programmed next can still
    // take those places.
    const Bytes behind = {0xFF, 0xFF, 0x5A, 0xA5};  // bytes 100..103: only 102 and 103 set
    ASSERT_EQ(ProgramFlash(kSlot, behind.data(), behind.size(), address + 100), kCommandOk);

    Bytes data(102);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(0x80 + i);
    }
    // 102 bytes are 25 words and 2 bytes. The last word covers bytes 100 to 103, and its padding
    // of 0xFF must leave 0x5A and 0xA5 in place.
    EXPECT_EQ(ProgramFlash(kSlot, data.data(), data.size(), address), kCommandOk);
    Bytes expected = data;
    expected.push_back(0x5A);
    expected.push_back(0xA5);
    EXPECT_EQ(ReadBack(address, 104), expected);
}

TEST_F(CommandsFlash, EraseNamesASectorOfKindTwoByItsNumber) {
    const devsim::SimDeviceConfig config = Device(42, 2);
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    const Bytes mark = {0x00, 0x11, 0x22, 0x33};
    ASSERT_EQ(FlashUnlock(kSlot, 0), kCommandOk);
    // 0x08004000 + 16380 is 0x08007FFC, the last word of the 16 KiB starting at 0x08004000.
    // Finding it blank afterwards shows that erasing sector 1 reached that far.
    ASSERT_EQ(ProgramFlash(kSlot, mark.data(), mark.size(), 0x08004000 + 16380), kCommandOk);
    EXPECT_EQ(ErasePage(kSlot, 1, 1, kEraseOptionPollBusy), 0);
    EXPECT_EQ(ReadBack(0x08004000 + 16380, 4), Bytes(4, 0xFF));
}

TEST_F(CommandsFlash, FailuresOfEraseAndProgram) {
    const devsim::SimDeviceConfig config = Device(43, 1);
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    const uint32_t page = 101;
    const uint32_t address = FlashPageAddress(1, page);
    // Exactly one byte differs from the erased value 0xFF, which is why the refused erase below is
    // expected to return 1, where a successful one returns 0.
    const Bytes oneZero = {0x00, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(FlashUnlock(kSlot, 0), kCommandOk);
    ASSERT_EQ(ProgramFlash(kSlot, oneZero.data(), oneZero.size(), address), kCommandOk);
    // Everything after this line meets a locked flash. The later program calls aim at offset 8,
    // which is still blank, so old contents cannot explain their failure.
    ASSERT_EQ(FlashLock(kSlot, 0), kCommandOk);

    // Locked: the device refuses the erase, the page keeps its one programmed byte.
    EXPECT_EQ(ErasePage(kSlot, page, 2, 0), 1);
    // Locked: programming stops short of the chunk's end.
    EXPECT_EQ(ProgramFlash(kSlot, oneZero.data(), oneZero.size(), address + 8),
              kProgramWrongLength);
    // A staging area the device does not have: the staging write goes unanswered.
    Devices().slots[kSlot].device.info.ramAddress = 0x60000000;
    EXPECT_EQ(ProgramFlash(kSlot, oneZero.data(), oneZero.size(), address + 8),
              kProgramStagingFailed);
}

TEST_F(CommandsFlash, RestartIntoTheBootLoader) {
    // Kind 2 here; the wrong value is tried first, while the device still runs the firmware it was
    // attached with.
    const devsim::SimDeviceConfig config = Device(44, 2);
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    EXPECT_EQ(RestartInto(kSlot, 0x12345678), kCommandFailed);  // not a guard: answered
    EXPECT_EQ(RestartInto(kSlot, firmware::kRestartBootLoaderGuard), kCommandOk);
    // The device answers again once it has restarted, now running its boot loader.
    ASSERT_EQ(QueryDeviceInfo(kSlot, 0), kInfoSupported);
    // The slot was never detached. The query alone has to refresh the firmware kind in it.
    EXPECT_EQ(Devices().slots[kSlot].device.info.firmwareKind.load(), 11111u);
}

TEST_F(CommandsFlash, SilentDeviceFailsFlashCommands) {
    const devsim::SimDeviceConfig config = Device(45, 1);
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    // Stopped only after the attach, so the slot is fully set up and each failure comes from the
    // missing answer.
    StopHost();
    // Shorter time-outs keep the test quick; the commands read them from the slot's classes.
    for (ExchangeClass& exchangeClass : Devices().slots[kSlot].connection.exchangeClasses) {
        // Taking the minimum only ever shortens a time-out; a class already below 20 ms keeps its
        // own.
        exchangeClass.timeoutMs = std::min<uint32_t>(exchangeClass.timeoutMs, 20);
    }
    uint32_t status = 0;
    const Bytes data(8, 0);
    EXPECT_EQ(FlashUnlock(kSlot, 1), kCommandFailed);
    EXPECT_EQ(FlashLock(kSlot, 0), kCommandFailed);
    EXPECT_EQ(FlashStatus(kSlot, status, kFlashStatusErrors), kCommandFailed);
    EXPECT_EQ(SetReadProtection(kSlot, 0), kCommandFailed);
    int32_t level = 0;
    uint32_t writeProtection = 0;
    EXPECT_EQ(QueryFlashProtection(kSlot, level, writeProtection), kCommandFailed);
    // A failed query overwrites both outputs with markers, -1 and all ones, and does not leave the
    // zeros set above.
    EXPECT_EQ(level, -1);
    EXPECT_EQ(writeProtection, 0xFFFFFFFFu);
    EXPECT_EQ(ErasePage(kSlot, 3, 2, kEraseOptionPollBusy), kCommandFailed);
    EXPECT_EQ(ProgramFlash(kSlot, data.data(), data.size(), 0x08001000), kProgramStagingFailed);
}

// A scripted first-generation device whose memory reads as erased flash.
class CommandsFlashScripted : public AttachedDeviceTest {
  protected:
    // Attaches before a test installs its script, so the information exchange gets the device's
    // standard answer. Its request is then cleared and does not count in the tests.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(device_.Start(error)) << error;
        ASSERT_EQ(Attach(kSlot, LoopbackAddress(46)), kInfoSupported);
        device_.ClearRequests();
    }
    // Undoes the setup in reverse order: the base class goes first, while the device is still
    // running.
    void TearDown() override {
        AttachedDeviceTest::TearDown();
        device_.Stop();
    }
    // Keeps only requests whose command byte is 16, in the order they arrived. Erasing and
    // programming also read and write memory, and those requests would upset the counts.
    std::vector<Bytes> SystemRequests() const {
        std::vector<Bytes> system;
        for (const Bytes& r : device_.Requests()) {
            if (r[14] == 16) {
                system.push_back(r);
            }
        }
        return system;
    }

    ScriptedDevice device_{LoopbackAddress(46)};
};

// Builds a reply with the result word in its first four bytes and zeros behind it. The length must
// be at least 4; tests pass 19 or 12 to get a reply that is too short.
Bytes SystemReply(uint32_t result, size_t length = 20) {
    Bytes payload(length, 0);
    PutU32(payload.data(), result);
    return payload;
}

TEST_F(CommandsFlashScripted, EraseRequestOfKindOneNamesThePageAddress) {
    device_.SetScript([](const Bytes& r) -> std::optional<Bytes> {
        // Answers each memory read with as many 0xFF bytes as it asks for, so the page looks blank
        // after the erase and the result is 0.
        if (r[14] == 12) {
            return Bytes(GetU16(r.data() + 24), 0xFF);
        }
        return SystemReply(0);
    });
    // Page 3 of kind 1 starts at 0x08000000 + 3 * 2048, which is 0x08001800. The options value
    // 0x21 has to reach the device unchanged.
    EXPECT_EQ(ErasePage(kSlot, 3, 1, 0x21), 0);
    const std::vector<Bytes> system = SystemRequests();
    ASSERT_EQ(system.size(), 1u);
    const Bytes expected = {0x01, 0x00, 16,   0x00, 0x00, 0x00, 0x00, 0x00,  // system command
                            0x02, 0x00,                                      // sub 2
                            0x21, 0x00, 0x00, 0x00,                          // options
                            0x00, 0x18, 0x00, 0x08,                          // 0x08001800
                            0x01, 0x00};                                     // 1
    EXPECT_EQ(Bytes(system[0].begin() + 12, system[0].end()), expected);
}

TEST_F(CommandsFlashScripted, RepliesOfTheWrongLengthFail) {
    // One byte short of the full 20, although the result word itself is intact.
    device_.SetScript([](const Bytes&) { return SystemReply(8, 19); });
    uint32_t status = 7;
    EXPECT_EQ(FlashUnlock(kSlot, 2), kCommandFailed);
    EXPECT_EQ(SystemRequests().size(), 3u);  // retries + 1 attempts
    EXPECT_EQ(FlashStatus(kSlot, status, kFlashStatusBusy), kCommandFailed);
    // Unlike the protection query, a failed status query leaves the caller's value alone.
    EXPECT_EQ(status, 7u);
    EXPECT_EQ(ErasePage(kSlot, 0, 2, 0), kCommandFailed);
    EXPECT_EQ(SetReadProtection(kSlot, 2), kCommandFailed);

    // Kind 1 confirms protection with 4; any other result word is a refusal.
    device_.SetScript([](const Bytes&) { return SystemReply(8); });
    EXPECT_EQ(SetReadProtection(kSlot, 2), kCommandFailed);
    device_.SetScript([](const Bytes&) { return SystemReply(4); });
    // Forgets the refused attempts, so the two requests below belong to the successful call.
    device_.ClearRequests();
    EXPECT_EQ(SetReadProtection(kSlot, 2), kCommandOk);
    const std::vector<Bytes> system = SystemRequests();
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(GetU16(system[0].data() + 20), 1);  // unlock first
    EXPECT_EQ(GetU16(system[1].data() + 20), 9);
    EXPECT_EQ(GetU32(system[1].data() + 22), 2u);  // kind 1: the level as it is
}

TEST_F(CommandsFlashScripted, ProgramFlashWithoutAProgramReply) {
    // Stands in for the device's staging area: writes are kept and reads return them, so staging
    // succeeds and only the program command can fail.
    Bytes staging(1024, 0);
    device_.SetScript([&staging](const Bytes& r) -> std::optional<Bytes> {
        // Only meaningful for memory requests, which carry an address at byte 20. For a system
        // command the value is computed but not used.
        const uint32_t offset = GetU32(r.data() + 20) - (ScriptedDevice::kRamAddress + 2000);
        if (r[14] == 10) {
            std::copy(r.begin() + 24, r.end(), staging.begin() + offset);
            return Bytes();
        }
        if (r[14] == 12) {
            const uint16_t count = GetU16(r.data() + 24);
            return Bytes(staging.begin() + offset, staging.begin() + offset + count);
        }
        return SystemReply(0, 12);  // the program command's reply is cut short
    });
    const Bytes data = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ProgramFlash(kSlot, data.data(), data.size(), 0x08002000), kProgramNoReply);
    const std::vector<Bytes> system = SystemRequests();
    // One request only: the program command is not repeated after a bad reply, while the unlock
    // above was tried three times.
    ASSERT_EQ(system.size(), 1u);
    ASSERT_EQ(system[0].size(), 40u);
    EXPECT_EQ(GetU16(system[0].data() + 20), 3);
    EXPECT_EQ(GetU32(system[0].data() + 22), ScriptedDevice::kRamAddress + 2000);
    EXPECT_EQ(GetU32(system[0].data() + 26), 0x08002000u);
    EXPECT_EQ(GetU16(system[0].data() + 30), 2);  // ceil(6 / 4) words
    EXPECT_EQ(GetU32(system[0].data() + 32), firmware::kProgramGuard);
    EXPECT_EQ(GetU32(system[0].data() + 36), 4u);
}

}  // namespace
}  // namespace vorix::testing
