#pragma once
// What every load program reports besides its own figures: the client's CPU share of one core,
// the kernel's part of it, and the CPU it paid per 1,000 datagrams sent (so that runs with
// different packet rates compare), plus the lateness of sample blocks against their 1 ms ticks.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "CpuMeter.h"
#include "devicelink/DeviceSlot.h"

namespace vorix::bench {

// Datagrams a slot's worker sent: protected packets plus sample blocks (these go out without
// the protected path's counter).
inline uint64_t DatagramsSent(const DeviceSlot& slot) {
    uint64_t blocks = 0;
    for (const std::atomic<uint32_t>& bin : slot.samples.blockLateness) {
        blocks += bin.load();
    }
    return slot.statistics.statSendCount.load() + blocks;
}

inline void PrintCpuFigures(const CpuMeter& meter, uint64_t datagrams) {
    const double wall = meter.wallSeconds();
    const double cpu = meter.cpuSeconds();
    const double system = meter.systemSeconds();
    std::printf(
        "  client CPU %.2f%% of one core, %.0f%% of it in the kernel; %.1f ms of CPU per 1,000 "
        "datagrams (%.0f datagrams/s)\n",
        100.0 * cpu / wall, cpu > 0 ? 100.0 * system / cpu : 0.0,
        datagrams > 0 ? 1000.0 * 1000.0 * cpu / static_cast<double>(datagrams) : 0.0,
        static_cast<double>(datagrams) / wall);
}

// Lateness of a slot's sample blocks: the bins counted since a snapshot.
class BlockLateness {
  public:
    void Snapshot(const DeviceSlot& slot) {
        for (int i = 0; i < SlotSampleRings::kLatenessBins; ++i) {
            before_[i] = slot.samples.blockLateness[i].load();
        }
    }
    // The 99.9th percentile and the largest lateness since the snapshot, in microseconds
    // (upper bounds of their bins), and the number of blocks.
    void Measure(const DeviceSlot& slot, double& p999Us, double& maxUs, uint64_t& blocks) const {
        uint64_t counts[SlotSampleRings::kLatenessBins];
        blocks = 0;
        for (int i = 0; i < SlotSampleRings::kLatenessBins; ++i) {
            counts[i] = slot.samples.blockLateness[i].load() - before_[i];
            blocks += counts[i];
        }
        p999Us = maxUs = 0;
        uint64_t seen = 0;
        bool p999Found = false;
        for (int i = 0; i < SlotSampleRings::kLatenessBins; ++i) {
            if (counts[i] == 0) {
                continue;
            }
            seen += counts[i];
            const double upper = (i + 1.0) * SlotSampleRings::kLatenessBinUs;
            if (!p999Found && static_cast<double>(seen) >= 0.999 * static_cast<double>(blocks)) {
                p999Us = upper;
                p999Found = true;
            }
            maxUs = upper;
        }
        if (counts[SlotSampleRings::kLatenessBins - 1] != 0) {
            maxUs = std::max<double>(maxUs, slot.samples.blockLatenessMaxUs.load());
        }
    }

  private:
    uint32_t before_[SlotSampleRings::kLatenessBins] = {};
};

}  // namespace vorix::bench
