// The power-cut check in virtual time: the device runs in this process and the slot's worker on
// the test's thread (InlineDevice), so a cut and the recovery after it take milliseconds. Every
// row of the moments table runs, and cuts at every exchange of a DataSet write and at a stride
// through a write of the animation area and a firmware update, each with every kind of cut that
// can make a difference; VORIX_POWER_CUT_STRIDE=1 (scripts/power-cut-sweep.sh) takes every
// exchange of all three.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/InlineDevice.h"
#include "support/PowerCutCheck.h"

namespace vorix::testing {
namespace {

using namespace power_cut;

// Exchanges apart of the cuts in a plain test run: every exchange of a DataSet write, a stride
// through the longer runs (each cut of those costs a few times more).
constexpr uint64_t kDataSetStride = 1;
constexpr uint64_t kAnimationStride = 10;
constexpr uint64_t kFirmwareStride = 50;

std::vector<Row> EveryRow() {
    std::vector<Row> rows;
    for (Procedure procedure : {Procedure::Firmware, Procedure::DataSet, Procedure::Animation}) {
        for (int m = 0; m <= static_cast<int>(Moment::FirstPollAfterRestart); ++m) {
            const Moment moment = static_cast<Moment>(m);
            const bool erasesOrPrograms = moment == Moment::FirstErase ||
                                          moment == Moment::InsideSector5 ||
                                          moment == Moment::InsideSector7;
            for (PowerCut cut :
                 {PowerCut::RequestLost, PowerCut::DoneUnanswered, PowerCut::HalfDone}) {
                if (cut == PowerCut::HalfDone && !erasesOrPrograms) {
                    continue;
                }
                if (procedure == Procedure::Animation && !AnimationRow(moment, cut)) {
                    continue;
                }
                rows.push_back({procedure, moment, cut});
            }
        }
    }
    return rows;
}

class PowerCutInVirtualTime : public ::testing::TestWithParam<Row> {};

TEST_P(PowerCutInVirtualTime, DeviceRecovers) {
    const Row& row = GetParam();
    const uint64_t k = ExchangeAt(ReferenceOf<InlineDevice>(row.procedure).log, row.moment);
    ASSERT_GT(k, 0u) << "the clean run has no such moment";
    CutAndRecover<InlineDevice>(row.procedure, k, row.cut);
}

INSTANTIATE_TEST_SUITE_P(Moments, PowerCutInVirtualTime, ::testing::ValuesIn(EveryRow()), RowName);

// The kinds of cut that can leave different states at an exchange: only an erase or a
// program can stop half-way, and only a system command can change what survives the cut (the
// flash); for the other requests "lost" and "done, unanswered" end alike.
std::vector<PowerCut> CutKindsAt(const devsim::ExchangeRecord& exchange) {
    if (IsSub(exchange, wire::kPageErase) || IsSub(exchange, wire::kProgramFlash)) {
        return {PowerCut::RequestLost, PowerCut::DoneUnanswered, PowerCut::HalfDone};
    }
    if (exchange.command == wire::kSystem) {
        return {PowerCut::RequestLost, PowerCut::DoneUnanswered};
    }
    return {PowerCut::RequestLost};
}

// Cuts at every stride-th exchange of a procedure's clean run, with every kind of cut that
// can make a difference there.
void Sweep(Procedure procedure, uint64_t stride) {
    const Reference& reference = ReferenceOf<InlineDevice>(procedure);
    const uint64_t total = reference.log.size();
    std::set<uint64_t> recovered;
    uint64_t cuts = 0;
    for (uint64_t k = reference.firstOfRun; k <= total; k += stride) {
        for (PowerCut cut : CutKindsAt(reference.log[k - 1])) {
            ++cuts;
            SCOPED_TRACE("exchange " + std::to_string(k) + " of " + std::to_string(total) +
                         ", cut " + std::to_string(static_cast<int>(cut)));
            CutAndRecover<InlineDevice>(procedure, k, cut, &recovered);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
    std::printf("%s: exchanges %llu to %llu, every %llu: %llu cuts, %zu power-on states\n",
                ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                static_cast<unsigned long long>(reference.firstOfRun),
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(stride),
                static_cast<unsigned long long>(cuts), recovered.size());
}

// The sweep's stride from VORIX_POWER_CUT_STRIDE, else the given one.
uint64_t StrideOr(uint64_t fallback) {
    const char* stride = std::getenv("VORIX_POWER_CUT_STRIDE");
    return stride == nullptr ? fallback : std::max<uint64_t>(1, std::strtoull(stride, nullptr, 10));
}

TEST(PowerCutSweepInVirtualTime, DataSetWrite) {
    Sweep(Procedure::DataSet, StrideOr(kDataSetStride));
}

TEST(PowerCutSweepInVirtualTime, AnimationArea) {
    Sweep(Procedure::Animation, StrideOr(kAnimationStride));
}

TEST(PowerCutSweepInVirtualTime, FirmwareUpdate) {
    Sweep(Procedure::Firmware, StrideOr(kFirmwareStride));
}

}  // namespace
}  // namespace vorix::testing
