// A power cut at any moment of a firmware update, a DataSet write or a write of the animation
// area leaves the device recoverable: after power-on it answers (in its boot loader when its
// flash changed), one of its stored copies is valid and holds the old or the new record, and a
// second run completes (the animation area's after a restart into the application).
// Here the device is served on loopback in real time; test_power_cut_inline.cpp runs the same
// check in virtual time. The table names the moments; the sweep below cuts at every exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/FlashedDevice.h"
#include "support/PowerCutCheck.h"

namespace vorix::testing {
namespace {

using namespace power_cut;

std::vector<Row> Rows() {
    const char* all = std::getenv("VORIX_POWER_CUT_ALL");
    const bool everyRow = all != nullptr && std::string(all) == "1";
    std::vector<Row> rows;
    for (Procedure procedure : {Procedure::Firmware, Procedure::DataSet, Procedure::Animation}) {
        for (int m = 0; m <= static_cast<int>(Moment::FirstPollAfterRestart); ++m) {
            const Moment moment = static_cast<Moment>(m);
            // Half done differs from done only for an erase or a program.
            const bool erasesOrPrograms = moment == Moment::FirstErase ||
                                          moment == Moment::InsideSector5 ||
                                          moment == Moment::InsideSector7;
            for (PowerCut cut :
                 {PowerCut::RequestLost, PowerCut::DoneUnanswered, PowerCut::HalfDone}) {
                if (cut == PowerCut::HalfDone && !erasesOrPrograms) {
                    continue;
                }
                if (procedure == Procedure::Firmware && !everyRow &&
                    !FirmwareRowByDefault(moment, cut)) {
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

class PowerCutTable : public ::testing::TestWithParam<Row> {};

TEST_P(PowerCutTable, DeviceRecovers) {
    const Row& row = GetParam();
    const uint64_t k = ExchangeAt(ReferenceOf<FlashedDevice>(row.procedure).log, row.moment);
    ASSERT_GT(k, 0u) << "the clean run has no such moment";
    CutAndRecover<FlashedDevice>(row.procedure, k, row.cut);
}

INSTANTIATE_TEST_SUITE_P(Moments, PowerCutTable, ::testing::ValuesIn(Rows()), RowName);

// Every exchange, or every VORIX_POWER_CUT_STRIDE-th, of both procedures with every kind of
// cut; run by scripts/power-cut-sweep.sh, skipped otherwise.
TEST(PowerCutSweep, EveryExchange) {
    const char* stride = std::getenv("VORIX_POWER_CUT_STRIDE");
    if (stride == nullptr) {
        GTEST_SKIP() << "set VORIX_POWER_CUT_STRIDE (1 = every exchange)";
    }
    const uint64_t step = std::max<uint64_t>(1, std::strtoull(stride, nullptr, 10));
    for (Procedure procedure : {Procedure::DataSet, Procedure::Animation, Procedure::Firmware}) {
        const uint64_t total = ReferenceOf<FlashedDevice>(procedure).log.size();
        for (uint64_t k = ReferenceOf<FlashedDevice>(procedure).firstOfRun; k <= total; k += step) {
            for (PowerCut cut :
                 {PowerCut::RequestLost, PowerCut::DoneUnanswered, PowerCut::HalfDone}) {
                SCOPED_TRACE("procedure " + std::to_string(static_cast<int>(procedure)) +
                             " exchange " + std::to_string(k) + " of " + std::to_string(total) +
                             " cut " + std::to_string(static_cast<int>(cut)));
                CutAndRecover<FlashedDevice>(procedure, k, cut);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vorix::testing
