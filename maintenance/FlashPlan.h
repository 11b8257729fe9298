#pragma once
// Which flash pages a run erases and programs, from where, and in which order. Built afresh by
// every run; pure.
#include <array>
#include <cstddef>
#include <cstdint>

namespace vorix::maintenance {

inline constexpr int kPlanPages = 16;
// Pages 0 and 1 hold the boot loader: the plan never touches them.
inline constexpr int kFirstPlannedPage = 2;
// The sectors that hold DataSet copy A (at their start) and copy B (at their end).
inline constexpr int kCopyAPage = 5;
inline constexpr int kCopyBPage = 7;
inline constexpr uint32_t kCopyASectorAddress = 0x08020000;
inline constexpr uint32_t kCopyBSectorAddress = 0x08060000;
inline constexpr size_t kSectorBytes = 131072;
// Where a flashed image holds the two copies (image loaded at 0x08008000).
inline constexpr size_t kImageCopyAOffset = 0x18000;
inline constexpr size_t kImageCopyBOffset = 0x77800;

struct PlannedPage {
    uint32_t size = 0;
    const uint8_t* source = nullptr;
    uint32_t address = 0;
    uint32_t eraseCode = 0;
    bool program = false;
};

struct FlashPlan {
    std::array<PlannedPage, kPlanPages> pages{};
    std::array<int, kPlanPages> order{};  // page indexes in write order
    int pagesToProgram = 0;
    uint64_t bytesToProgram = 0;
};

// An image run: pages from 2 upward, consecutive from image and loadAddress, marked until
// their sizes cover length. Erase code = page index (plus 16 on hardware kind 1).
FlashPlan PlanImage(uint8_t hardwareKind, const uint8_t* image, uint32_t loadAddress,
                    uint32_t length);

// A DataSet run: page 5 from sectorA at 0x08020000 and page 7 from sectorB at 0x08060000.
FlashPlan PlanDataSet(uint8_t hardwareKind, const uint8_t* sectorA, const uint8_t* sectorB);

// When both copy pages are programmed and copy A is the newer one, page 7 goes before page 5:
// the older copy is always overwritten first, so a power cut leaves one valid copy.
void OlderCopyFirst(FlashPlan& plan, bool copyANewer);

// The newer of the two stored copies: the only valid one, else by their write counts (B when
// A's count is below B's or A's is 0xFFFFFFFF).
bool CopyAIsNewer(bool copyAValid, bool copyBValid, uint32_t writesA, uint32_t writesB);

}  // namespace vorix::maintenance
