// Copying single files to and from a simulated device's card over loopback, in both
// file-system variants, with the card's fault switches cutting writes and reads short.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "devsim/SdFaults.h"
#include "maintenance/CardFileCopy.h"
#include "maintenance/CardVariant.h"
#include "support/DeviceAttach.h"

namespace vorix::testing {
namespace {

namespace fs = std::filesystem;
using maintenance::CardCopyResult;
using maintenance::CardVariantOf;
using maintenance::CopyFileFromCard;
using maintenance::CopyFileToCard;

constexpr int kSlot = 9;
constexpr uint32_t kFileSize = 5000;  // nine full pieces and a short one

// The multiplication alone repeats after 256 bytes, so the block number i >> 8 is mixed in to make
// neighbouring blocks differ. With seed 3, byte 0 is 3 and byte 256 is (1792 + 3) ^ 1, which is 2
// once cut to eight bits. A piece written at the wrong offset therefore shows up in the
// comparison.
std::string Pattern(size_t size, uint8_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + seed) ^ (i >> 8));
    }
    return bytes;
}

// The parent folders come first because an ofstream does not create them. The temporary stream is
// closed at the end of its statement, so the bytes are in the file before a device or a copy looks
// at it.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a test that
// must tell the two apart checks for existence first.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CardCopy : public AttachedDeviceTest {
  protected:
    // Starts a device with the card folder and learns its variant as the page does.
    uint8_t StartDevice(uint8_t variant) {
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
        config.address = LoopbackAddress(80);
        config.sdCardFolder = card_.path().string();
        config.fileSystemVariant = variant;
        // EXPECT is used in this helper because a gtest ASSERT returns without a value, which a
        // function returning uint8_t cannot do. Callers assert on the returned variant instead and
        // stop there if the start went wrong.
        EXPECT_TRUE(StartHost({config}));
        EXPECT_EQ(Attach(kSlot, config.address), kInfoSupported);
        const maintenance::CardVariant learned = CardVariantOf(kSlot);
        EXPECT_EQ(learned.result, kFileSuccess);
        return learned.variant;
    }
    // The switches belong to device 0 of the running host, so they are set after StartDevice and
    // not before it.
    devsim::SdFaults& faults() { return host().sdFaults(0); }

    // Both folders last for the whole test while the cases loop over them, so each case has to
    // clear what the one before it left.
    ScratchFolder card_{"vorix-card"};
    ScratchFolder local_{"vorix-local"};
};

// No card teaches nothing and the next ask tries again; once learned, the slot answers without
// asking the device.
TEST_F(CardCopy, VariantIsLearnedOnceACardAnswers) {
    const fs::path folder = card_.path() / "slot";
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(81);
    config.sdCardFolder = folder.string();  // missing: the slot is empty
    config.fileSystemVariant = 1;
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);

    maintenance::CardVariant answer = CardVariantOf(kSlot);
    EXPECT_EQ(answer.result, kFileNoCard);
    EXPECT_EQ(answer.variant, 0);
    fs::create_directories(folder);  // the card goes in
    answer = CardVariantOf(kSlot);
    EXPECT_EQ(answer.result, kFileSuccess);
    EXPECT_EQ(answer.variant, 1);
    // With the host stopped no device can reply, so a success from here on has to come from what
    // the slot remembers.
    StopHost();
    answer = CardVariantOf(kSlot);
    EXPECT_EQ(answer.result, kFileSuccess);
    EXPECT_EQ(answer.variant, 1);
}

TEST_F(CardCopy, ToTheCardResumesAtTheConfirmedOffsetAndGivesUpAfterTenAttempts) {
    struct Case {
        const char* what;
        uint8_t variant;
        int64_t shortWriteAt;
        // False makes the cut happen a single time, so the next attempt gets past it; true repeats
        // it on each attempt.
        bool always;
        bool localExists;
        std::string cardPath;
        bool wantCopied;
        int wantFailedAttempts;
        int64_t wantCardSize;  // -1: no card file
    };
    // A single cut at 3000 costs one failed attempt, and the remaining 2000 bytes follow from
    // there to make 5000. A repeated cut never gets past 3000, so the tenth failure ends the copy
    // with 3000 bytes on the card. A missing local file still leaves an empty card file and counts
    // no failed attempt.
    const std::vector<Case> cases = {
        {"plain, small records", 1, devsim::kSdFaultOff, false, true, "001.ILD", true, 0, 5000},
        {"plain, large records", 2, devsim::kSdFaultOff, false, true, "001.ILD", true, 0, 5000},
        {"cut once at 3000", 2, 3000, false, true, "001.ILD", true, 1, 5000},
        {"cut once at 3000, small records", 1, 3000, false, true, "001.ILD", true, 1, 5000},
        {"cut every time at 3000", 2, 3000, true, true, "001.ILD", false, 10, 3000},
        {"cut at the last byte", 2, 4999, false, true, "001.ILD", true, 1, 5000},
        {"no local file", 2, devsim::kSdFaultOff, false, false, "001.ILD", false, 0, 0},
        {"card folder missing", 2, devsim::kSdFaultOff, false, true, "NOPE/001.ILD", false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a complete file from the previous case could pass for the result of this
        // one.
        fs::remove_all(card_.path() / "001.ILD");
        const uint8_t variant = StartDevice(c.variant);
        // Cases switch between variants 2 and 1 on the same slot. As a learned variant is
        // remembered, this also catches one that outlived the Detach of the previous case.
        ASSERT_EQ(variant, c.variant);
        const std::string content = Pattern(kFileSize, 3);
        const fs::path localPath = local_.path() / "001.ild";
        fs::remove(localPath);
        if (c.localExists) {
            WriteFile(localPath, content);
        }
        faults().SetShortWriteAt(c.shortWriteAt, c.always);

        uint64_t progressed = 0;
        // The callback receives the bytes added since its last call, not a running total, which is
        // why they are summed.
        const CardCopyResult result = CopyFileToCard(kSlot, variant, localPath.string(), c.cardPath,
                                                     [&](uint32_t bytes) { progressed += bytes; });
        EXPECT_EQ(result.copied, c.wantCopied);
        EXPECT_EQ(result.failedAttempts, c.wantFailedAttempts);
        // Resuming sends every byte once: a restart from 0 would count the first 3000 twice.
        EXPECT_EQ(progressed, result.bytes);
        const fs::path onCard = card_.path() / c.cardPath;
        if (c.wantCardSize < 0) {
            EXPECT_FALSE(fs::exists(onCard));
        } else {
            ASSERT_TRUE(fs::exists(onCard));
            EXPECT_EQ(result.bytes, static_cast<uint64_t>(c.wantCardSize));
            // A copy that gave up must still leave a correct beginning: after the repeated cut,
            // the card holds exactly the first 3000 bytes of the content.
            EXPECT_EQ(ReadFile(onCard), content.substr(0, static_cast<size_t>(c.wantCardSize)));
        }
        faults().SetShortWriteAt(devsim::kSdFaultOff, false);
        Detach(kSlot);
    }
}

TEST_F(CardCopy, FromTheCardReplacesTheLocalFileOnlyWhenComplete) {
    struct Case {
        const char* what;
        uint8_t variant;
        std::string cardPath;
        // The size the caller expects, which the copy must match exactly. The real file has 5000
        // bytes, so 4000 and 6000 both have to fail.
        uint32_t listedSize;
        int64_t readFailsAt;
        std::string localName;
        bool wantCopied;
    };
    const std::vector<Case> cases = {
        {"root file, small records", 1, "002.ILD", kFileSize, devsim::kSdFaultOff, "002.ILD", true},
        {"root file, large records", 2, "002.ILD", kFileSize, devsim::kSdFaultOff, "002.ILD", true},
        {"file in a folder by its path", 2, "SHOWS/002.ILD", kFileSize, devsim::kSdFaultOff,
         "002.ILD", true},
        {"read fails at 1000", 2, "002.ILD", kFileSize, 1000, "002.ILD", false},
        {"longer than listed", 2, "002.ILD", 4000, devsim::kSdFaultOff, "002.ILD", false},
        {"shorter than listed", 2, "002.ILD", 6000, devsim::kSdFaultOff, "002.ILD", false},
        {"no such file", 2, "003.ILD", kFileSize, devsim::kSdFaultOff, "002.ILD", false},
        {"name climbing out", 2, "002.ILD", kFileSize, devsim::kSdFaultOff, "../002.ILD", false},
        {"hidden name", 2, "002.ILD", kFileSize, devsim::kSdFaultOff, ".002.ILD", false},
        {"control character", 2, "002.ILD", kFileSize, devsim::kSdFaultOff, "00\x01.ILD", false},
    };
    const std::string content = Pattern(kFileSize, 9);
    const std::string kept = "the local file as it was";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both trees are rebuilt for each case, so the entry counts below start from one file in
        // the target folder and one folder beside nothing else.
        fs::remove_all(card_.path());
        fs::create_directories(card_.path());
        WriteFile(card_.path() / "002.ILD", content);
        WriteFile(card_.path() / "SHOWS" / "002.ILD", content);
        fs::remove_all(local_.path());
        // The target sits one level down so that "../002.ILD" would land in local_, where the
        // second count would notice it.
        fs::create_directories(local_.path() / "inner");
        const fs::path folder = local_.path() / "inner";
        WriteFile(folder / "002.ILD", kept);

        const uint8_t variant = StartDevice(c.variant);
        ASSERT_EQ(variant, c.variant);
        faults().SetReadFailsAt(c.readFailsAt);
        uint64_t progressed = 0;
        const CardCopyResult result =
            CopyFileFromCard(kSlot, variant, c.cardPath, c.listedSize, folder.string(), c.localName,
                             [&](uint32_t bytes) { progressed += bytes; });
        EXPECT_EQ(result.copied, c.wantCopied);
        EXPECT_EQ(ReadFile(folder / "002.ILD"), c.wantCopied ? content : kept);
        // Nothing else appears, inside the folder (no temporary left) or beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(local_.path()), fs::directory_iterator()),
                  1);
        // A failed copy may have reported part of the file before it stopped, so its progress is
        // left unchecked.
        if (c.wantCopied) {
            EXPECT_EQ(progressed, kFileSize);
        }
        faults().SetReadFailsAt(devsim::kSdFaultOff);
        Detach(kSlot);
    }
}

}  // namespace
}  // namespace vorix::testing
