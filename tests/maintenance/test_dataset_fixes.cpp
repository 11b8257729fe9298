/*
 * Runs the store counting and the firmware carry on bare 2048-byte records and reads the results
 * back at their offsets, with no device involved. The first test checks single fields; the second
 * compares the whole record, so a stray write anywhere in it fails.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devicelink/ByteOrder.h"
#include "maintenance/DataSetFixes.h"

namespace vorix::testing {
namespace {

using namespace maintenance;

TEST(DataSetFixes, StoreDataCountsAndHoldsBothCountersAtTheirEnd) {
    struct Case {
        bool validA, validB;
        uint16_t errors;
        uint32_t writes;
        uint16_t errorsAfter;
        uint32_t writesAfter;
    };
    const Case cases[] = {
        {true, true, 3, 10, 3, 11},
        {false, true, 3, 10, 4, 11},
        {true, false, 3, 10, 4, 11},
        {false, false, 0xFFFF, 0xFFFFFFFFu, 0xFFFF, 0xFFFFFFFFu},  // no wrap to 0
        {true, false, 0xFFFE, 0xFFFFFFFEu, 0xFFFF, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record(2048, 0);
        PutU16(record.data() + kRwErrorsOffset, c.errors);
        PutU32(record.data() + kWriteCountOffset, c.writes);
        CountStoreData(record.data(), c.validA, c.validB, 1234567);
        EXPECT_EQ(GetU16(record.data() + kRwErrorsOffset), c.errorsAfter);
        EXPECT_EQ(GetU32(record.data() + kWriteCountOffset), c.writesAfter);
        EXPECT_EQ(GetU32(record.data() + kWriteTimestampOffset), 1234567u);
    }
}

TEST(DataSetFixes, FirmwareCarryLeavesARealMacAndSetUniversesAlone) {
    // The 0x11 fill makes the counters 0x1111 and 0x11111111, so the one store counted by the
    // carry gives 0x1112 and 0x11111112.
    std::vector<uint8_t> record(2048, 0x11);
    PutU32(record.data() + kMacFlagsOffset, 1);
    PutU16(record.data() + kArtNetUniverseOffset, 5);
    ChangeMask mask;
    mask.Clear();
    std::vector<uint8_t> expected = record;
    PutU16(expected.data() + kRwErrorsOffset, 0x1112);
    PutU32(expected.data() + kWriteCountOffset, 0x11111112);
    PutU32(expected.data() + kWriteTimestampOffset, 99);
    CarryIntoFirmware(record.data(), false, mask, 99);
    EXPECT_EQ(record, expected);
}

}  // namespace
}  // namespace vorix::testing
