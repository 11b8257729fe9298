/*
 * Checks which flash pages a write plan programs and in what order, and which firmware a boot
 * loader accepts. The plans are built from zeroed buffers and only inspected, so no device takes
 * part. ProgrammedInOrder reduces a plan to its page numbers, which the tests compare with short
 * lists.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "maintenance/FirmwareFlash.h"
#include "maintenance/FlashPlan.h"

namespace vorix::testing {
namespace {

using namespace maintenance;

// Follows plan.order rather than the page index and leaves out pages not marked for programming.
std::vector<int> ProgrammedInOrder(const FlashPlan& plan) {
    std::vector<int> pages;
    for (int page : plan.order) {
        if (plan.pages[page].program) {
            pages.push_back(page);
        }
    }
    return pages;
}

TEST(FlashPlan, AFullImageCoversSectorsTwoToSevenConsecutively) {
    // The plan keeps pointers into this buffer, so it has to outlive the plan.
    static std::array<uint8_t, kFlashedImageLength> image{};
    const FlashPlan plan = PlanImage(2, image.data(), 0x08008000, kFlashedImageLength);
    EXPECT_EQ(ProgrammedInOrder(plan), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(plan.bytesToProgram, kFlashedImageLength);
    EXPECT_EQ(plan.pages[5].address, 0x08020000u);
    // A page's source offset equals its distance from the start address: 0x08020000 - 0x08008000 =
    // 0x18000.
    EXPECT_EQ(plan.pages[5].source, image.data() + 0x18000);
    EXPECT_EQ(plan.pages[7].address + plan.pages[7].size, 0x08080000u);
    EXPECT_EQ(plan.pages[3].eraseCode, 3u);
    // A shorter image still takes whole sectors.
    EXPECT_EQ(ProgrammedInOrder(PlanImage(2, image.data(), 0x08008000, 101)),
              (std::vector<int>{2}));
}

TEST(FlashPlan, OlderCopyIsWrittenFirst) {
    // The write counts decide only when validity does not: with A alone valid, counts of 1 and 9
    // still make A the newer.
    struct Case {
        bool validA, validB;
        uint32_t writesA, writesB;
        std::vector<int> order;
    };
    const Case cases[] = {
        {true, true, 5, 4, {7, 5}},              // A newer: B's sector first
        {true, true, 4, 5, {5, 7}},              // B newer
        {true, true, 5, 5, {7, 5}},              // equal counts count as A newer
        {true, false, 1, 9, {7, 5}},             // only A valid
        {false, true, 9, 1, {5, 7}},             // only B valid
        {false, false, 0xFFFFFFFFu, 0, {5, 7}},  // A's count at its end: B newer
        {true, true, 0xFFFFFFFFu, 3, {5, 7}},
    };
    static std::array<uint8_t, kSectorBytes> a{}, b{};
    for (const Case& c : cases) {
        FlashPlan plan = PlanDataSet(2, a.data(), b.data());
        // Copy A is in sector 5 and copy B in sector 7. With the older one written first, the
        // newer stays untouched until the other has been rewritten.
        OlderCopyFirst(plan, CopyAIsNewer(c.validA, c.validB, c.writesA, c.writesB));
        EXPECT_EQ(ProgrammedInOrder(plan), c.order) << c.writesA << " " << c.writesB;
    }
    static std::array<uint8_t, kFlashedImageLength> image{};
    // In a full image only sectors 5 and 7 change places; 6 stays between them.
    FlashPlan plan = PlanImage(2, image.data(), 0x08008000, kFlashedImageLength);
    OlderCopyFirst(plan, true);
    EXPECT_EQ(ProgrammedInOrder(plan), (std::vector<int>{2, 3, 4, 7, 6, 5}));
}

TEST(FlashPlan, FirmwareMustSuitTheBootLoaderFamily) {
    struct Case {
        uint32_t firmware, bootLoader;
        bool suits;
    };
    // A higher number does not decide: 2018100100 refuses 2019030401 and takes 2019030402, while
    // 2013011200 does the reverse.
    const Case cases[] = {
        {2019030402, 2018100100, true},  {2019030401, 2018100100, false},
        {2019030402, 2013011200, false}, {2019030401, 2013011200, true},
        {2019030402, 2015052200, true},  {2019030402, 2016081100, true},
        {2019030403, 2012031000, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirmwareSuitsBootLoader(c.firmware, c.bootLoader), c.suits)
            << c.firmware << " " << c.bootLoader;
    }
    EXPECT_EQ(UnsuitableFirmwareText(2019030401, 2018100100),
              "Firmware 2019030401 is not suitable for device with bootloader 2018100100 !");
}

}  // namespace
}  // namespace vorix::testing
