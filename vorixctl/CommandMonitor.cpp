// vorixctl monitor: opens every device and prints its link statistics once a second.
#include <cstdio>
#include <memory>

#include "devicelink/DeviceTable.h"
#include "platform/Clock.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/DiscoveredDevices.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/LinkStatistics.h"
#include "vorixctl/OpenedDevice.h"
#include "vorixctl/StopSignal.h"
#include "vorixctl/WatchdogCounters.h"

namespace vorix::ctl {
namespace {

// Discovers the devices, opens those to be watched and then prints a block of counters for them
// once per period until the time is up or a stop signal comes. RunMonitor owns the open devices
// for the whole loop; PrintStatistics only reads, taking the watchdog counts once per block and
// the link statistics by device handle.
constexpr uint32_t kPeriodMs = 1000;

void PrintStatistics(const std::vector<std::unique_ptr<OpenedDevice>>& devices,
                     uint32_t elapsedMs) {
    const WatchdogCounts watchdog = ReadWatchdogCounts();
    std::printf("[%u s] watchdog: parks %u, reopens %u, parked now %u\n", elapsedMs / 1000,
                watchdog.parks, watchdog.reopens, watchdog.parkedNow);
    std::printf("  %-36s %9s %9s %9s %8s %9s %8s  %s\n", "device", "sent", "received", "requests",
                "missing", "reply ms", "repeats", "state");
    for (const auto& device : devices) {
        const LinkStatistics s = ReadLinkStatistics(device->handle());
        // The widths match those of the heading above and must be changed together. A link that is
        // not usable shows "parked" in place of its state.
        std::printf("  %-36s %9u %9u %9u %8u %9.2f %8u  %s\n", device->label().c_str(), s.sent,
                    s.received, s.replyRequests, s.missingReplies, s.replyTimeAverageMs,
                    s.frameRepetitions, s.usable ? StateName(s.state).c_str() : "parked");
    }
    // Without the flush, a pipe or file would get the blocks late and in bursts.
    std::fflush(stdout);
}

}  // namespace

int RunMonitor(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("monitor", arguments, {.all = true, .force = true, .seconds = true}, 0, 0,
                       parsed)) {
        return kExitUsage;
    }
    const std::vector<DiscoveredDevice> discovered = DiscoverDevices();
    if (discovered.empty()) {
        std::fprintf(stderr, "vorixctl: no device found\n");
        return kExitUnknownDevice;
    }
    // One device that cannot be opened does not stop the others from being watched. The
    // devices `list` hides (busy, expert mode, ...) are watched only with --all, as listed.
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    int firstFailure = kExitOk;
    for (const DiscoveredDevice& device : discovered) {
        if (!parsed.all && !device.listedByDefault) {
            continue;
        }
        std::unique_ptr<OpenedDevice> one;
        const int status = OpenDiscoveredDevice(device, parsed.force, 0, one);
        if (status == kExitOk) {
            opened.push_back(std::move(one));
        } else if (firstFailure == kExitOk) {
            // Only the first failure is kept, and it is returned only if no device at all could be
            // opened.
            firstFailure = status;
        }
    }
    if (opened.empty()) {
        return firstFailure;
    }
    const uint32_t start = MilliTime();
    const uint32_t duration = parsed.durationMs.value_or(0);
    for (uint32_t tick = 1;; ++tick) {
        // Due times are counted from the start, so the time spent printing does not add up. If
        // tick 3 begins at 2040 ms, it waits 960 ms; a tick that is already late waits 0.
        const uint32_t due = tick * kPeriodMs;
        const uint32_t elapsed = MilliTime() - start;
        if (!SleepUnlessStopped(due > elapsed ? due - elapsed : 0)) {
            break;
        }
        PrintStatistics(opened, MilliTime() - start);
        // A duration of 0 means no limit. The test comes after the printing, so a limit of 2500 ms
        // ends after the block at about 3000 ms.
        if (duration != 0 && MilliTime() - start >= duration) {
            break;
        }
    }
    return kExitOk;
}

}  // namespace vorix::ctl
