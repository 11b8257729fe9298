/*
 * Sets a projector's correction to its defaults and passes finished lookup tables from the thread
 * that builds them to the threads that read them. Two banks take turns: the builder fills the
 * spare one between BeginBuild and Publish, while readers hold the current one between Acquire and
 * Release. A reader count per bank keeps the builder waiting until the spare bank is free.
 */
#include "devicelink/ProjectorCorrection.h"

#include <algorithm>
#include <thread>

#include "devicelink/CorrectionTableRules.h"

namespace vorix {
namespace {

struct HsvNode {
    int x;
    int y;
};

// Default hue profiles: red, green and blue make the plain HSV reconstruction; the others are
// dark.
constexpr HsvNode kRedNodes[] = {{0, 255},  {600, 255},  {1200, 0},
                                 {2400, 0}, {3000, 255}, {3600, 255}};
// At x = 600, which is 60 degrees, red and green both stand at 255 while blue is still 0, giving
// yellow.
constexpr HsvNode kGreenNodes[] = {{0, 0}, {600, 255}, {1800, 255}, {2400, 0}, {3600, 0}};
constexpr HsvNode kBlueNodes[] = {{0, 0}, {1200, 0}, {1800, 255}, {3000, 255}, {3600, 0}};
constexpr HsvNode kDarkNodes[] = {{0, 0}, {3600, 0}};

// N comes from the array itself, so the stored count matches the nodes copied. Entries past N are
// not touched, which is why Reset clears both arrays first.
template <size_t N>
void SetHsvNodes(ChannelCorrection& channel, const HsvNode (&nodes)[N]) {
    channel.HSV_points = static_cast<int>(N);
    for (size_t i = 0; i < N; ++i) {
        channel.HSV_point_x[i] = nodes[i].x;
        channel.HSV_point_y[i] = nodes[i].y;
    }
}

}  // namespace

void ChannelCorrection::Reset(int channelIndex) {
    t_rise = 0.1;
    t_fall = 0.5;
    factor_fix = 1.0;
    factor_cor = 0.0;
    limit_cor = 10000.0;
    blankshift_on = 0.0;
    blankshift_off = 0.0;
    shift_filter_fac = 0.0;
    curve_points = 2;
    std::fill(std::begin(curve_point_x), std::end(curve_point_x), 0);
    std::fill(std::begin(curve_point_y), std::end(curve_point_y), 0);
    // Node 0 stays at (0, 0) from the fill above, so the two nodes span a straight line.
    curve_point_x[1] = 65535;
    curve_point_y[1] = 65535;
    mixing_mode = 0;
    for (int k = 0; k < kCorrectionChannels; ++k) {
        // Each channel takes its own source at full weight and nothing from the others.
        mapping_source[k] = k == channelIndex ? 1.0 : 0.0;
    }
    std::fill(std::begin(HSV_point_x), std::end(HSV_point_x), 0);
    std::fill(std::begin(HSV_point_y), std::end(HSV_point_y), 0);
    switch (channelIndex) {
        case 0:
            SetHsvNodes(*this, kRedNodes);
            break;
        case 1:
            SetHsvNodes(*this, kGreenNodes);
            break;
        case 2:
            SetHsvNodes(*this, kBlueNodes);
            break;
        default:
            SetHsvNodes(*this, kDarkNodes);
            break;
    }
    HSV_saturation_damping = 1.0;
}

int CorrectionTableBanks::Acquire() const {
    for (;;) {
        const int bank = current_.load(std::memory_order_seq_cst);
        // The count must go up before current_ is read again. In the single order of these
        // operations, either the builder sees the count and waits, or this reader sees that the
        // bank was replaced and backs off.
        readers_[bank].fetch_add(1, std::memory_order_seq_cst);
        // The builder may have started on this bank between the two lines; then it is no
        // longer current and the reader takes the new one.
        if (current_.load(std::memory_order_seq_cst) == bank) {
            return bank;
        }
        readers_[bank].fetch_sub(1, std::memory_order_release);
    }
}

// The release order makes the reader's last table reads happen before the builder, seeing a count
// of 0, starts to overwrite them.
void CorrectionTableBanks::Release(int bank) const {
    readers_[bank].fetch_sub(1, std::memory_order_release);
}

CorrectionTables& CorrectionTableBanks::BeginBuild() {
    const int spare = 1 - current_.load(std::memory_order_seq_cst);
    // A reader that took this bank before the last publish holds it for one block at most.
    while (readers_[spare].load(std::memory_order_seq_cst) != 0) {
        std::this_thread::yield();
    }
    return banks_[spare];
}

void CorrectionTableBanks::Publish() {
    // One counter shared by all objects of the class, which makes stamps unique across devices.
    // Adding 1 keeps 0 for a bank never published.
    static std::atomic<uint64_t> published{0};
    const int spare = 1 - current_.load(std::memory_order_relaxed);
    stamps_[spare] = published.fetch_add(1, std::memory_order_relaxed) + 1;
    // Must come last: a reader that sees the new index also sees the tables and stamp written
    // before it.
    current_.store(spare, std::memory_order_seq_cst);
}

void ProjectorCorrection::Reset() {
    geo_correction_enabled = 0;
    color_correction_mode = 0;
    Master_Level = 1.0;
    geo_swap_xy = 0;
    geo_size_x = 1.0;
    geo_size_y = 1.0;
    geo_shift_x = 0.0;
    geo_shift_y = 0.0;
    show_swap_xy = 0;
    show_size_x = 1.0;
    show_size_y = 1.0;
    for (int c = 0; c < kCorrectionChannels; ++c) {
        channel[c].Reset(c);
    }
    safety_action = 0;
    overload_action = 0;
    safety_minimum_speed = 100.0;
    safety_speed_increment_limit = 1000.0;
    safety_point_increment = 0.0;
    safety_point_decrement = 0.7;
    safety_zone_mode = 0;
    safety_zone_x1 = 0;
    safety_zone_x2 = 65535;
    safety_zone_y1 = 32768;
    safety_zone_y2 = 65535;
    overload_factor = 0.1;
    overload_limit = 500.0;
    DetectLdsStop = 0;
    showPlaying = 0;
    // Both banks, so that whichever is current holds working tables.
    RebuildCorrectionTables(*this);
    RebuildCorrectionTables(*this);
    changedTime = 0;
    loadedTime = 0;
    colourChannelCount = 6;
}

}  // namespace vorix
