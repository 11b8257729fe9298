/*
 * Takes files on the device's SD card through their whole life and checks the packets behind it. A
 * file or folder is tracked by a record whose size depends on the file-system variant; the caller
 * passes the record along, or null to use the one the device holds. Simulated devices, backed by a
 * scratch folder, cover both variants, a missing card and learning the variant. The scripted
 * device covers the command block, polling and the rules a reply has to meet. Device errors are
 * passed through as they are, while unusable replies give kFileNoReply.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/FilePackets.h"
#include "support/DeviceAttach.h"
#include "support/ScriptedDevice.h"

namespace vorix::testing {
namespace {

constexpr int kSlot = 8;
using Bytes = std::vector<uint8_t>;

// The name starts at byte 9 of an entry and must end with a zero byte. Bytes 0 to 3 hold the file
// size and byte 8 the attributes.
std::string EntryName(const Bytes& entry) {
    return std::string(reinterpret_cast<const char*>(entry.data() + 9));
}

using CommandsSdCard = AttachedDeviceTest;

TEST_F(CommandsSdCard, FileLifeOnTheCardInBothVariants) {
    for (uint8_t variant : {1, 2}) {
        SCOPED_TRACE(variant);
        // A fresh folder for each variant, so the second pass cannot find a file left by the
        // first.
        ScratchFolder card("vorix-sd");
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
        config.address = LoopbackAddress(70);
        config.sdCardFolder = card.path().string();
        config.fileSystemVariant = variant;
        ASSERT_TRUE(StartHost({config}));
        ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
        // The buffers below are sized from this, because the two variants use records of different
        // lengths.
        wire::FileRecordSizes sizes{};
        ASSERT_TRUE(FileRecordSizesOf(variant, sizes));

        Bytes data(700);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<uint8_t>(i * 3 + 1);
        }
        Bytes record(sizes.file, 0);
        // Opening fills the record, and the calls that follow need it to know which file they act
        // on.
        ASSERT_EQ(SD_Open(kSlot, variant, record.data(), "TEST.TXT", kSdOpenCreate), kFileSuccess);
        uint32_t written = 0;
        ASSERT_EQ(SD_Write(kSlot, variant, record.data(), data.data(), 700, written), kFileSuccess);
        EXPECT_EQ(written, 700u);
        ASSERT_EQ(SD_Close(kSlot, variant, record.data()), kFileSuccess);
        EXPECT_EQ(std::filesystem::file_size(card.path() / "TEST.TXT"), 700u);

        // Written as upper case and opened as lower case: names on the card do not depend on case.
        ASSERT_EQ(SD_Open(kSlot, variant, record.data(), "test.txt", kSdOpenRead), kFileSuccess);
        EXPECT_EQ(SD_Seek(kSlot, variant, record.data(), 100), kFileSuccess);
        Bytes read(512, 0);
        uint32_t count = 0;
        ASSERT_EQ(SD_Read(kSlot, variant, record.data(), read.data(), 512, count), kFileSuccess);
        ASSERT_EQ(count, 512u);
        // After the seek to 100, 512 bytes reach up to byte 612 of the file.
        EXPECT_EQ(read, Bytes(data.begin() + 100, data.begin() + 612));
        // Null makes the device go on with the record it holds itself. 700 - 612 leaves 88 bytes,
        // fewer than the 512 asked for, and that is still a success.
        ASSERT_EQ(SD_Read(kSlot, variant, nullptr, read.data(), 512, count), kFileSuccess);
        EXPECT_EQ(count, 88u);
        ASSERT_EQ(SD_Read(kSlot, variant, record.data(), read.data(), 512, count), kFileSuccess);
        // Reading at the end of the file is no error; the zero count is the only sign.
        EXPECT_EQ(count, 0u);
        ASSERT_EQ(SD_Close(kSlot, variant, nullptr), kFileSuccess);

        Bytes directory(sizes.directory, 0);
        Bytes entry(sizes.entry, 0);
        ASSERT_EQ(SD_OpenDir(kSlot, variant, "", directory.data()), kFileSuccess);
        ASSERT_EQ(SD_ReadDir(kSlot, variant, directory.data(), entry.data()), kFileSuccess);
        EXPECT_EQ(EntryName(entry), "TEST.TXT");
        EXPECT_EQ(GetU32(entry.data()), 700u);
        // In FAT attributes the bit 0x10 marks a folder, so it has to be clear for a file.
        EXPECT_EQ(entry[8] & 0x10, 0);
        ASSERT_EQ(SD_ReadDir(kSlot, variant, directory.data(), entry.data()), kFileSuccess);
        EXPECT_EQ(EntryName(entry), "");  // end of the folder

        uint32_t freeClusters = 0;
        uint32_t sectorsPerCluster = 0;
        uint32_t clusters = 0;
        ASSERT_EQ(SD_GetFree(kSlot, freeClusters, sectorsPerCluster, clusters), kFileSuccess);
        EXPECT_EQ(sectorsPerCluster, 64u);
        EXPECT_GT(clusters, 0u);
        EXPECT_LE(freeClusters, clusters);

        EXPECT_EQ(SD_Delete(kSlot, "TEST.TXT"), kFileSuccess);
        // Checked in the scratch folder itself, so the result code is not the only proof of the
        // deletion.
        EXPECT_FALSE(std::filesystem::exists(card.path() / "TEST.TXT"));
        const int reopened = SD_Open(kSlot, variant, record.data(), "TEST.TXT", kSdOpenRead);
        EXPECT_NE(reopened, kFileSuccess);
        EXPECT_LT(reopened, kFileNoReply);  // the device's own code, passed through
        EXPECT_EQ(SD_Format(kSlot), kFileSuccess);
        Detach(kSlot);
    }
}

TEST_F(CommandsSdCard, NoCardIsPassedThrough) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(71);
    // No card folder is configured, which the device reports as a missing card.
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    uint32_t freeClusters = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t clusters = 0;
    // Large enough for a file record of variant 2, the variant used in these calls.
    Bytes record(552, 0);
    Bytes directory(48, 0);
    EXPECT_EQ(SD_GetFree(kSlot, freeClusters, sectorsPerCluster, clusters), kFileNoCard);
    EXPECT_EQ(SD_Open(kSlot, 2, record.data(), "A.TXT", kSdOpenRead), kFileNoCard);
    EXPECT_EQ(SD_OpenDir(kSlot, 2, "", directory.data()), kFileNoCard);
    EXPECT_EQ(SD_Format(kSlot), kFileNoCard);
    // Nothing is sent for a variant the device link does not know.
    EXPECT_EQ(SD_OpenDir(kSlot, 3, "", directory.data()), kFileNoReply);
}

// The variant comes from opening the root folder; a reused slot has to learn it again, and an
// open that fails teaches nothing.
TEST_F(CommandsSdCard, LearnsTheVariantFromTheRootFolder) {
    // A wantLearned of 0 means that nothing has been learned yet.
    struct Case {
        const char* what;
        uint8_t deviceVariant;
        bool card;
        bool silent;
        int wantResult;
        uint8_t wantLearned;
    };
    const std::vector<Case> cases = {
        {"small records", 1, true, false, kFileSuccess, 1},
        {"large records", 2, true, false, kFileSuccess, 2},
        {"no card", 1, false, false, kFileNoCard, 0},
        {"silent", 1, true, true, kFileNoReply, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder card("vorix-sd");
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
        config.address = LoopbackAddress(74);
        // The scratch folder exists in every row; the row without a card just does not tell the
        // device about it.
        config.sdCardFolder = c.card ? card.path().string() : std::string();
        config.fileSystemVariant = c.deviceVariant;
        ASSERT_TRUE(StartHost({config}));
        ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
        const DeviceSlot& slot = Devices().slots[kSlot];
        // By the third row the slot has already learned 2 from the second, so this shows that a
        // new attach forgets it.
        EXPECT_EQ(slot.device.learnedFileSystemVariant.load(), 0);
        if (c.silent) {
            // Only after the attach, which needs an answer itself.
            StopHost();
        }
        uint8_t variant = 0;
        EXPECT_EQ(SD_LearnVariant(kSlot, variant), c.wantResult);
        EXPECT_EQ(slot.device.learnedFileSystemVariant.load(), c.wantLearned);
        if (c.wantResult == kFileSuccess) {
            EXPECT_EQ(variant, c.wantLearned);
            // On success the returned value, the learned mark and the variant in use all have to
            // agree.
            EXPECT_EQ(slot.device.fileSystemVariant, c.wantLearned);
        } else {
            // Both failing rows run a device of variant 1, so the 2 cannot have come from the
            // device.
            EXPECT_EQ(slot.device.fileSystemVariant, 2);  // the default stays
        }
        Detach(kSlot);
    }
}

TEST_F(CommandsSdCard, SilentDeviceGivesNoReply) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(72);
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    // The slot stays attached, so the commands are really sent and run out of time.
    StopHost();
    uint32_t freeClusters = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t clusters = 0;
    EXPECT_EQ(SD_GetFree(kSlot, freeClusters, sectorsPerCluster, clusters), kFileNoReply);
    EXPECT_EQ(SD_Delete(kSlot, "A.TXT"), kFileNoReply);
}

// A scripted device for the file-command block and the poll loop.
class CommandsSdCardScripted : public AttachedDeviceTest {
  protected:
    // The attach uses the device's standard answer, since no script is set yet, and its request is
    // cleared before the test starts counting.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(device_.Start(error)) << error;
        ASSERT_EQ(Attach(kSlot, LoopbackAddress(73)), kInfoSupported);
        device_.ClearRequests();
    }
    // The base class is torn down before the device stops, the reverse of the setup.
    void TearDown() override {
        AttachedDeviceTest::TearDown();
        device_.Stop();
    }
    ScriptedDevice device_{LoopbackAddress(73)};
};

// The fixed 32 payload bytes of a file reply and the returned data.
Bytes FileReplyPayload(uint8_t result, uint32_t value4, const Bytes& data) {
    // Sized once and copied into: GCC 12 misreads vector::insert here at -O2 (-Warray-bounds).
    Bytes payload(32 + data.size(), 0);
    payload[2] = result;
    PutU32(payload.data() + 4, value4);
    PutU16(payload.data() + 8, static_cast<uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), payload.begin() + 32);
    return payload;
}

TEST_F(CommandsSdCardScripted, StillRunningUntilThePollsAreUsedUp) {
    device_.SetScript([](const Bytes&) { return Bytes(8, 0); });  // shorter than 32 bytes
    // Room for the block and the three data bytes that follow it.
    Bytes buffer(wire::kFileCommandBlockLength + 3);
    uint8_t* request = buffer.data();
    wire::FileCommand block;
    block.sub = wire::kFileFreeSpace;
    block.argument1 = 0x01020304;
    block.argument2 = 0x0A0B0C0D;
    block.recordFlag = 1;
    block.byteCount = 0x1234;
    const uint8_t data[3] = {7, 8, 9};
    wire::BuildFileCommand(request, block, data, sizeof data);
    // Starts at a value other than 0 to show that the call resets it even when no usable reply
    // arrives.
    uint16_t returned = 77;
    EXPECT_EQ(FileCommand(kSlot, request, sizeof data, returned, 4), kFileStillRunning);
    EXPECT_EQ(returned, 0);

    const std::vector<Bytes> requests = device_.Requests();
    ASSERT_EQ(requests.size(), 5u);  // the command and 4 polls
    // 52 bytes up to the end of the block and 3 of data.
    ASSERT_EQ(requests[0].size(), 55u);
    const uint16_t sequence = GetU16(requests[0].data() + 20);
    const Bytes expected = {
        0x01, 0x00, 20,   0x00, 0x00, 0x00, 0x00, 0x00,  // flags 1, file-system command
        0x00, 0x00,                                      // sequence (checked below)
        0x08, 0x00,                                      // sub 8
        0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A,  // arguments
        0x01, 0x00, 0x34, 0x12, 0x00, 0x00,              // record flag, byte count, 0
    };
    // Takes bytes 12 to 37 of the packet. The sequence number at packet bytes 20 and 21 lands at
    // index 8 and 9, where it is blanked because its value is not known in advance.
    Bytes got(requests[0].begin() + 12, requests[0].begin() + 38);
    got[8] = got[9] = 0;
    EXPECT_EQ(got, expected);
    // The rest of the block, bytes 38 to 51, has to be zero.
    EXPECT_EQ(Bytes(requests[0].begin() + 38, requests[0].begin() + 52), Bytes(14, 0));
    EXPECT_EQ(Bytes(requests[0].begin() + 52, requests[0].end()), (Bytes{7, 8, 9}));
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].size(), 52u);  // polls send the block alone
        // A poll repeats the number of the command it asks about; a new number would make it a new
        // command.
        EXPECT_EQ(GetU16(requests[i].data() + 20), sequence);
    }

    // The next command takes the next sequence number.
    device_.ClearRequests();
    device_.SetScript([](const Bytes&) { return FileReplyPayload(0, 0, {}); });
    // With no polls allowed, the first reply has to be enough. The same request buffer is used
    // again, so the call itself must put in the new number.
    EXPECT_EQ(FileCommand(kSlot, request, 0, returned, 0), kFileSuccess);
    ASSERT_EQ(device_.Requests().size(), 1u);
    // The cast lets 65535 be followed by 0, as the field has only 16 bits.
    EXPECT_EQ(GetU16(device_.Requests()[0].data() + 20), static_cast<uint16_t>(sequence + 1));
}

TEST_F(CommandsSdCardScripted, ReadRequestsAndReplyLengthRules) {
    // Each reply is installed with the script, so the device thread sees it in order.
    const auto answer = [this](Bytes reply) {
        device_.SetScript([reply](const Bytes&) { return reply; });
    };
    // The fill value 0xAB differs from the 0x11 in the reply, so the record sent and the record
    // returned can be told apart.
    Bytes record(552, 0xAB);
    Bytes read(512, 0);
    uint32_t count = 0;

    Bytes data(552 + 10, 0x11);  // the record, then 10 bytes read
    std::fill(data.begin() + 552, data.end(), 0x22);
    answer(FileReplyPayload(0, 10, data));
    // The reply holds 562 bytes: 552 go back into the caller's record and the remaining 10 are the
    // file data, which has to match the count in the reply.
    ASSERT_EQ(SD_Read(kSlot, 2, record.data(), read.data(), 512, count), kFileSuccess);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(record, Bytes(552, 0x11));
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 10), Bytes(10, 0x22));
    // Without a record from the caller the request shrinks to the bare block, yet the same reply
    // is still accepted.
    ASSERT_EQ(SD_Read(kSlot, 2, nullptr, read.data(), 300, count), kFileSuccess);
    const std::vector<Bytes> requests = device_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[0].size(), 52u + 552u);  // the record travels
    EXPECT_EQ(GetU16(requests[0].data() + 22), 4);
    // The record flag is 1 when the record travels with the request and 2 when the device uses its
    // own.
    EXPECT_EQ(GetU16(requests[0].data() + 32), 1);
    EXPECT_EQ(GetU16(requests[0].data() + 34), 512);
    EXPECT_EQ(Bytes(requests[0].begin() + 52, requests[0].end()), Bytes(552, 0xAB));
    ASSERT_EQ(requests[1].size(), 52u);  // the device's own record
    EXPECT_EQ(GetU16(requests[1].data() + 32), 2);
    EXPECT_EQ(GetU16(requests[1].data() + 34), 300);

    // The count and the returned length disagree; more than asked; a length beyond the reply.
    answer(FileReplyPayload(0, 11, data));
    EXPECT_EQ(SD_Read(kSlot, 2, record.data(), read.data(), 512, count), kFileNoReply);
    answer(FileReplyPayload(0, 10, data));
    // The reply is consistent in itself, but its 10 bytes exceed the 9 requested and must not be
    // copied.
    EXPECT_EQ(SD_Read(kSlot, 2, record.data(), read.data(), 9, count), kFileNoReply);
    Bytes overlong = FileReplyPayload(0, 0, Bytes(552, 0));
    // The length field claims 600 bytes where only 552 follow.
    PutU16(overlong.data() + 8, 600);
    answer(overlong);
    EXPECT_EQ(SD_Open(kSlot, 2, record.data(), "A", kSdOpenRead), kFileNoReply);
    // A record of the other variant's size.
    answer(FileReplyPayload(0, 0, Bytes(548, 0)));
    EXPECT_EQ(SD_Open(kSlot, 2, record.data(), "A", kSdOpenRead), kFileNoReply);
    // The same 548-byte reply is right for variant 1, so the size is judged by the variant the
    // caller names.
    EXPECT_EQ(SD_Open(kSlot, 1, record.data(), "A", kSdOpenRead), kFileSuccess);
    // A device error wins over the length rule.
    answer(FileReplyPayload(9, 0, {}));
    // The reply carries no record at all, yet the device's code 9 is returned.
    EXPECT_EQ(SD_Close(kSlot, 2, nullptr), 9);
    // The name has 33 characters. The script would still answer with 9, so getting kFileNoReply
    // shows that the device's answer was not used.
    EXPECT_EQ(SD_Delete(kSlot, "NAME-LONGER-THAN-THIRTY-ONE-BYTES"), kFileNoReply);
}

}  // namespace
}  // namespace vorix::testing
