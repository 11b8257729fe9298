/*
 * Builds a table of flash pages, giving each a size, erase code, source and target address,
 * without touching a device. Both planners start from the same blank table and select pages
 * through Mark, which keeps the totals in step with the flags. The write order starts as plain
 * page order; OlderCopyFirst changes it afterwards and needs a finished plan, because it looks at
 * which pages are marked.
 */
#include "maintenance/FlashPlan.h"

#include <utility>

#include "devicelink/FlashLayout.h"

namespace vorix::maintenance {
namespace {

constexpr uint32_t kFirstGenerationEraseOffset = 16;

FlashPlan EmptyPlan(uint8_t hardwareKind) {
    FlashPlan plan;
    for (int i = 0; i < kPlanPages; ++i) {
        plan.order[i] = i;
        PlannedPage& page = plan.pages[i];
        page.size = FlashPageSize(hardwareKind, static_cast<uint32_t>(i));
        page.eraseCode =
            static_cast<uint32_t>(i) + (hardwareKind == 1 ? kFirstGenerationEraseOffset : 0);
    }
    return plan;
}

void Mark(FlashPlan& plan, int index) {
    plan.pages[index].program = true;
    ++plan.pagesToProgram;
    plan.bytesToProgram += plan.pages[index].size;
}

}  // namespace

FlashPlan PlanImage(uint8_t hardwareKind, const uint8_t* image, uint32_t loadAddress,
                    uint32_t length) {
    FlashPlan plan = EmptyPlan(hardwareKind);
    size_t offset = 0;
    for (int i = kFirstPlannedPage; i < kPlanPages; ++i) {
        PlannedPage& page = plan.pages[i];
        page.source = image + offset;
        page.address = loadAddress + static_cast<uint32_t>(offset);
        offset += page.size;
    }
    uint64_t covered = 0;
    // Pages are programmed whole, so the last one may reach past length: if pages 2 to 4 hold
    // 0x18000 bytes, a length of 0x18001 also marks page 5 in full. A length of 0 marks nothing.
    for (int i = kFirstPlannedPage; i < kPlanPages && covered < length; ++i) {
        if (plan.pages[i].size == 0) {
            break;
        }
        Mark(plan, i);
        covered += plan.pages[i].size;
    }
    return plan;
}

FlashPlan PlanDataSet(uint8_t hardwareKind, const uint8_t* sectorA, const uint8_t* sectorB) {
    FlashPlan plan = EmptyPlan(hardwareKind);
    plan.pages[kCopyAPage].source = sectorA;
    plan.pages[kCopyAPage].address = kCopyASectorAddress;
    plan.pages[kCopyBPage].source = sectorB;
    plan.pages[kCopyBPage].address = kCopyBSectorAddress;
    Mark(plan, kCopyAPage);
    Mark(plan, kCopyBPage);
    return plan;
}

void OlderCopyFirst(FlashPlan& plan, bool copyANewer) {
    if (copyANewer && plan.pages[kCopyAPage].program && plan.pages[kCopyBPage].program) {
        // Only positions 5 and 7 trade places, so the order becomes 4, 7, 6, 5, 8.
        std::swap(plan.order[kCopyAPage], plan.order[kCopyBPage]);
    }
}

bool CopyAIsNewer(bool copyAValid, bool copyBValid, uint32_t writesA, uint32_t writesB) {
    if (copyAValid != copyBValid) {
        return copyAValid;
    }
    // Equal counts choose A, so 7 and 7 gives true and 7 and 9 gives false.
    return !(writesA < writesB || writesA == 0xFFFFFFFFu);
}

}  // namespace vorix::maintenance
