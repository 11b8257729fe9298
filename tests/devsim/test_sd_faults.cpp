// The card's fault switches: short writes at a byte of the file (once or always) and reads that
// fail from a byte on, on the card itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "ScratchFolder.h"
#include "devsim/SdCard.h"

namespace vorix::devsim {
namespace {

// The scratch folder must come before the card, whose configuration takes its path. Destruction
// runs in reverse, so the card goes before its folder.
struct FaultCard {
    testing::ScratchFolder scratch{"vorix-sd-faults"};
    SdCard card{SdCardConfig{scratch.path().string()}};
};

TEST(SdFaults, ShortWriteAtAByteOnceOrAlways) {
    struct Case {
        const char* what;
        int64_t at;
        bool always;
        std::vector<size_t> wantWritten;  // four writes of 512 bytes, resumed where they ended
    };
    // With the fault at 600, the first write ends at 512, the second stops after 88 bytes, and the
    // third resumes at 600 in full because the fault is spent. With "always" at 1024, each later
    // write starts at the fault and gets nowhere.
    const std::vector<Case> cases = {
        {"off", kSdFaultOff, false, {512, 512, 512, 512}},
        {"once inside the second piece", 600, false, {512, 88, 512, 512}},
        {"always at a piece start stalls", 1024, true, {512, 512, 0, 0}},
        {"at byte 0", 0, false, {0, 512, 512, 512}},
        {"beyond the writes", 4096, true, {512, 512, 512, 512}},
    };
    std::vector<uint8_t> piece(512, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultCard f;
        f.card.faults().SetShortWriteAt(c.at, c.always);
        uint32_t handle = 0;
        ASSERT_EQ(f.card.Open("F.BIN", kSdModeWrite | kSdModeCreate, handle), SdResult::kOk);
        uint64_t total = 0;
        for (const size_t want : c.wantWritten) {
            size_t written = 0;
            // A short write still returns kOk; just the count tells.
            ASSERT_EQ(f.card.Write(handle, piece.data(), piece.size(), written), SdResult::kOk);
            EXPECT_EQ(written, want);
            total += written;
        }
        ASSERT_EQ(f.card.Close(handle), SdResult::kOk);
        // The file on the host holds exactly the bytes reported as written, 1624 in the second
        // case.
        EXPECT_EQ(std::filesystem::file_size(f.scratch.path() / "F.BIN"), total);
    }
}

TEST(SdFaults, ReadsFailFromAByteOn) {
    FaultCard f;
    uint32_t handle = 0;
    std::vector<uint8_t> data(2000, 7);
    ASSERT_EQ(f.card.Open("F.BIN", kSdModeWrite | kSdModeCreate, handle), SdResult::kOk);
    size_t written = 0;
    ASSERT_EQ(f.card.Write(handle, data.data(), data.size(), written), SdResult::kOk);
    ASSERT_EQ(f.card.Close(handle), SdResult::kOk);

    f.card.faults().SetReadFailsAt(700);
    ASSERT_EQ(f.card.Open("F.BIN", kSdModeRead, handle), SdResult::kOk);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(f.card.Read(handle, 512, bytes), SdResult::kOk);
    EXPECT_EQ(bytes.size(), 512u);
    ASSERT_EQ(f.card.Read(handle, 512, bytes), SdResult::kOk);
    // The read starts at 512, so 700 - 512 = 188 bytes come before the fault; the next one starts
    // on it and fails.
    EXPECT_EQ(bytes.size(), 188u);  // cut at byte 700
    EXPECT_EQ(f.card.Read(handle, 512, bytes), SdResult::kDiskError);
    f.card.faults().SetReadFailsAt(kSdFaultOff);
    ASSERT_EQ(f.card.Read(handle, 2000, bytes), SdResult::kOk);
    // The failed read left the position at 700, hence 2000 - 700 = 1300.
    EXPECT_EQ(bytes.size(), 1300u);
}

}  // namespace
}  // namespace vorix::devsim
