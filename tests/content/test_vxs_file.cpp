// The .VXS frame index: versions, and every way an index can fail to fit its file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "content/ShowTimeline.h"
#include "content/VxsFile.h"
#include "support/VxsWriter.h"

namespace vorix::content {
namespace {

using testing::NumberedPoints;
using testing::VxsWriter;

// The last start time also carries two high bits, so a reader that failed to clear them would give
// 0xC0000050 in place of 80.
VxsWriter ThreeFrames(uint32_t version = 2) {
    VxsWriter writer(version);
    writer.Add({NumberedPoints(0, 10), 10000, 0})
        .Add({NumberedPoints(1, 20), 0, 40})
        .Add({NumberedPoints(2, 5), 20000, 80 | 0xC0000000u});  // bits 30, 31 set
    return writer;
}

// The lambda takes the place of the file: the reader is told the size and fetches everything else
// by offset.
VxsIndexResult Read(const std::vector<uint8_t>& bytes, VxsIndex& index, std::string& problem) {
    return ReadVxsIndex(
        bytes.size(),
        [&](uint64_t offset, uint8_t* to, size_t n) {
            // Checking offset first keeps bytes.size() - offset from wrapping below zero.
            // Comparing offset + n with the size could itself wrap: offset 2^64 - 2 with n = 4
            // gives 2.
            if (offset > bytes.size() || n > bytes.size() - offset) {
                return false;
            }
            std::copy_n(bytes.begin() + static_cast<long>(offset), n, to);
            return true;
        },
        index, problem);
}

TEST(VxsIndex, BothVersionsGiveOffsetsAndStartTimesWithTheHighBitsCleared) {
    for (const uint32_t version : {1u, 2u}) {
        const std::vector<uint8_t> bytes = ThreeFrames(version).Bytes();
        VxsIndex index;
        std::string problem;
        ASSERT_EQ(Read(bytes, index, problem), VxsIndexResult::kOk) << problem;
        EXPECT_EQ(index.headerBytes, version == 1 ? 12u : 20u);
        EXPECT_EQ(index.offsets.front(), index.headerBytes);
        EXPECT_EQ(index.indexPosition, VxsWriter::IndexPosition(bytes));
        EXPECT_EQ(index.startTimes, (std::vector<uint32_t>{0, 40, 80}));
    }
}

// An unknown version has a result of its own, apart from damage, and leaves no offsets behind.
TEST(VxsIndex, OtherVersionsGiveNoFramesSilently) {
    for (const uint32_t version : {0u, 3u, 0xFFFFFFFFu}) {
        VxsIndex index;
        std::string problem;
        EXPECT_EQ(Read(ThreeFrames(version).Bytes(), index, problem), VxsIndexResult::kNoFrames);
        EXPECT_TRUE(index.offsets.empty());
    }
}

struct SpoiltCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    VxsIndexResult result;
    const char* problem;
};

void PrintTo(const SpoiltCase& c, std::ostream* os) {
    *os << c.name;
}

class VxsSpoilt : public ::testing::TestWithParam<SpoiltCase> {};

// Each case changes a fresh copy of a valid version 2 file, so its one edit is the only reason for
// refusal. The problem text is compared whole, which tells apart the cases that share kDamaged.
TEST_P(VxsSpoilt, IsRefusedWithItsProblem) {
    std::vector<uint8_t> bytes = ThreeFrames().Bytes();
    GetParam().spoil(bytes);
    VxsIndex index;
    std::string problem;
    EXPECT_EQ(Read(bytes, index, problem), GetParam().result);
    EXPECT_EQ(problem, GetParam().problem);
}

// With three frames the index is seven words: word 0 the count, 1 to 3 the block offsets, 4 to 6
// the start times. The position comes from the file's own header, so that field must still be
// intact at the call.
size_t At(const std::vector<uint8_t>& bytes, size_t word) {
    return VxsWriter::IndexPosition(bytes) + 4 * word;
}

// Byte 8 of the header holds the index position. A count of 4 needs 1 + 2 x 4 = 9 words where 7
// are stored. OffsetsGoingBack copies only the low byte of the second offset into the third; that
// can never exceed the second, so the offsets do not rise. A second start of 90 passes the third
// at 80.
INSTANTIATE_TEST_SUITE_P(
    Files, VxsSpoilt,
    ::testing::Values(
        SpoiltCase{"ShortFile", [](auto& b) { b.resize(10); }, VxsIndexResult::kDamaged,
                   "too short for a header"},
        SpoiltCase{"IndexBeyondTheEnd", [](auto& b) { VxsWriter::Put32(b, 8, 0x7FFFFFF0); },
                   VxsIndexResult::kDamaged, "frame index outside the file"},
        SpoiltCase{"IndexInsideTheHeader", [](auto& b) { VxsWriter::Put32(b, 8, 4); },
                   VxsIndexResult::kDamaged, "frame index outside the file"},
        SpoiltCase{"NegativeCount", [](auto& b) { VxsWriter::Put32(b, At(b, 0), 0xFFFFFFFF); },
                   VxsIndexResult::kDamaged, "negative frame count"},
        SpoiltCase{"CountBeyondTheLimit", [](auto& b) { VxsWriter::Put32(b, At(b, 0), 100001); },
                   VxsIndexResult::kTooLarge, "more than 100000 frames"},
        SpoiltCase{"CountLongerThanTheFile", [](auto& b) { VxsWriter::Put32(b, At(b, 0), 4); },
                   VxsIndexResult::kDamaged, "frame index longer than the file"},
        SpoiltCase{"OffsetInsideTheHeader", [](auto& b) { VxsWriter::Put32(b, At(b, 1), 8); },
                   VxsIndexResult::kDamaged, "frame offsets not increasing"},
        SpoiltCase{
            "OffsetsGoingBack",
            [](auto& b) { VxsWriter::Put32(b, At(b, 3), static_cast<uint32_t>(b[At(b, 2)])); },
            VxsIndexResult::kDamaged, "frame offsets not increasing"},
        SpoiltCase{"LastBlockPastTheIndex",
                   [](auto& b) {
                       // Four bytes before the index the offset still rises above the second one,
                       // so it passes the order check and is refused for lack of room for its
                       // block.
                       VxsWriter::Put32(b, At(b, 3),
                                        static_cast<uint32_t>(VxsWriter::IndexPosition(b) - 4));
                   },
                   VxsIndexResult::kDamaged, "frame offsets outside the frame area"},
        SpoiltCase{"StartTimesOutOfOrder", [](auto& b) { VxsWriter::Put32(b, At(b, 5), 90); },
                   VxsIndexResult::kDamaged, "start times out of order"},
        SpoiltCase{"StartBeyondTenThousandSeconds",
                   [](auto& b) { VxsWriter::Put32(b, At(b, 6), 10000001); },
                   VxsIndexResult::kTooLarge, "longer than 10000 seconds"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(VxsFile, ReadsAtOffsetsAndStopsAtTheEnd) {
    testing::ScratchFolder folder;
    const std::string path = (folder.path() / "f.vxs").string();
    const std::vector<uint8_t> bytes = ThreeFrames().Bytes();
    ASSERT_TRUE(VxsWriter::Save(path, bytes));
    VxsFile file;
    EXPECT_FALSE(file.Open(folder.path().string()));  // a folder is no frame file
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.size(), bytes.size());
    uint8_t word[4];
    ASSERT_TRUE(file.ReadAt(4, word, 4));
    EXPECT_EQ(word[0], 2);
    // Only 2 bytes remain here, and a read of 4 fails rather than giving a short result.
    EXPECT_FALSE(file.ReadAt(bytes.size() - 2, word, 4));
}

}  // namespace
}  // namespace vorix::content
