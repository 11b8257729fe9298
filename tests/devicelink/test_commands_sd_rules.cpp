/*
 * Checks how the outcome of an SD card operation is judged from the size of the returned data.
 * FileRecordSizesOf gives the record sizes for a variant, and JudgeSdReply compares the reply with
 * them by a rule for each operation. The sizes must be looked up first, because the same reply
 * length can be right for one variant and wrong for the other.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "devicelink/CommandResults.h"
#include "devicelink/SdCardRules.h"

namespace vorix {
namespace {

TEST(CommandsSdRules, RecordSizesPerVariant) {
    wire::FileRecordSizes sizes{};
    ASSERT_TRUE(FileRecordSizesOf(1, sizes));
    EXPECT_EQ(sizes.file, 548);
    EXPECT_EQ(sizes.directory, 36);
    EXPECT_EQ(sizes.entry, 32);
    ASSERT_TRUE(FileRecordSizesOf(2, sizes));
    EXPECT_EQ(sizes.file, 552);
    EXPECT_EQ(sizes.directory, 48);
    EXPECT_EQ(sizes.entry, 64);
    EXPECT_FALSE(FileRecordSizesOf(0, sizes));
    EXPECT_FALSE(FileRecordSizesOf(3, sizes));
}

TEST(CommandsSdRules, SuccessRulePerOperation) {
    using Op = SdOperation;
    struct Case {
        Op op;
        uint8_t variant;
        int exchanged;
        uint16_t returned;
        uint32_t value4;
        uint32_t maximum;
        int result;
    };
    // Reading a directory needs the directory record plus one entry: 48 + 64 = 112, or 36 + 32 =
    // 68. A read needs the file record plus exactly value4 bytes, so 552 + 100 fails with 99, and
    // 600 bytes fail against a maximum of 512 although the length adds up. Closing succeeds only
    // with no data, while seeking ignores the length.
    const Case cases[] = {
        {Op::kOpenDirectory, 2, 0, 48, 0, 0, kFileSuccess},
        {Op::kOpenDirectory, 1, 0, 36, 0, 0, kFileSuccess},
        {Op::kOpenDirectory, 1, 0, 48, 0, 0, kFileNoReply},
        {Op::kReadDirectory, 2, 0, 112, 0, 0, kFileSuccess},
        {Op::kReadDirectory, 1, 0, 68, 0, 0, kFileSuccess},
        {Op::kReadDirectory, 2, 0, 48, 0, 0, kFileNoReply},
        {Op::kOpen, 2, 0, 552, 0, 0, kFileSuccess},
        {Op::kOpen, 1, 0, 552, 0, 0, kFileNoReply},
        {Op::kWrite, 1, 0, 548, 512, 0, kFileSuccess},
        {Op::kRead, 2, 0, 552 + 100, 100, 512, kFileSuccess},
        {Op::kRead, 2, 0, 552, 0, 512, kFileSuccess},  // end of file
        {Op::kRead, 2, 0, 552 + 100, 99, 512, kFileNoReply},
        {Op::kRead, 1, 0, 548 + 600, 600, 512, kFileNoReply},  // more than asked
        {Op::kClose, 2, 0, 0, 0, 0, kFileSuccess},
        {Op::kClose, 2, 0, 4, 0, 0, kFileNoReply},
        {Op::kFormat, 2, 0, 0, 0, 0, kFileSuccess},
        {Op::kDelete, 2, 0, 1, 0, 0, kFileNoReply},
        {Op::kFreeSpace, 2, 0, 0, 1000, 0, kFileSuccess},
        {Op::kSeek, 2, 0, 552, 0, 0, kFileSuccess},  // returned data ignored
        {Op::kSeek, 2, 7, 0, 0, 0, 7},
        // Device results and the computer's own failures pass through unchanged.
        {Op::kOpen, 2, kFileNoCard, 552, 0, 0, kFileNoCard},
        {Op::kFreeSpace, 2, kFileNoCard, 0, 0, 0, kFileNoCard},
        {Op::kRead, 2, kFileNoReply, 0, 0, 512, kFileNoReply},
        {Op::kFormat, 2, kFileStillRunning, 0, 0, 0, kFileStillRunning},
    };
    for (const Case& c : cases) {
        wire::FileRecordSizes sizes{};
        // For an unknown variant the sizes could not be relied on, so the test stops here before
        // judging.
        ASSERT_TRUE(FileRecordSizesOf(c.variant, sizes));
        wire::FileReply reply;
        reply.dataLength = c.returned;
        reply.value4 = c.value4;
        EXPECT_EQ(JudgeSdReply(c.op, sizes, c.exchanged, reply, c.maximum), c.result)
            << static_cast<int>(c.op) << " variant " << int{c.variant} << " returned "
            << c.returned;
    }
}

}  // namespace
}  // namespace vorix
