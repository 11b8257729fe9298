// The commands that drive laser output: blank, point and test-pattern. Every way out blanks
// before the devices are closed (and closing blanks once more), Ctrl-C and SIGTERM included.
#include <cstdio>
#include <memory>

#include "devicelink/FrameOutput.h"
#include "platform/Clock.h"
#include "vorixctl/Commands.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"
#include "vorixctl/StopSignal.h"
#include "vorixctl/TestFigure.h"

namespace vorix::ctl {
namespace {

using OpenedDevices = std::vector<std::unique_ptr<OpenedDevice>>;

// Implements three commands that share one shape: check the arguments, open the named devices,
// send frames, then finish through BlankAll. BlankAll runs BlankAndWait on each device and folds
// the results into the exit code. RunPoint writes a single frame and then only waits, while
// RunTestPattern builds and writes a new frame in each round; both use KeepRunning as their clock
// and stop check. Once a device has been sent a frame, a return must go through BlankAll.
constexpr uint32_t kBlankWaitMs = 1000;
constexpr uint32_t kPointRate = 1000;  // a one-point frame, as the manual point is sent
constexpr uint32_t kPatternFrameMs = 40;
constexpr double kWheelTurnPerFrame = 0.01;
constexpr uint32_t kUntilStopped = 0;

// Dark output now; true when the device took it in time. WaitFrameDone waits for one
// buffer-done signal only, and an earlier frame may give that one, so look until the deadline.
bool BlankAndWait(const OpenedDevice& device) {
    if (BlankOutput(device.handle()) != kBlankAccepted) {
        return false;
    }
    const uint32_t start = MilliTime();
    for (;;) {
        // Unsigned subtraction keeps the elapsed time right even when the millisecond counter
        // wraps.
        const uint32_t waited = MilliTime() - start;
        // Stops at 0 instead of wrapping to a huge wait: 990 ms waited leave 10, 1200 ms leave 0.
        // With 0 left the loop still looks once more, so a signal that has just come in counts.
        const uint32_t left = waited < kBlankWaitMs ? kBlankWaitMs - waited : 0;
        int done = 0;
        if (WaitFrameDone(device.handle(), left, nullptr, &done) != kWaitHandleValid) {
            return false;
        }
        if (done == 1) {
            return true;
        }
        if (left == 0) {
            return false;
        }
    }
}

// Goes on after a failure, so that one silent device does not keep the rest from being blanked. A
// failure code passed in as status is kept; only kExitOk is replaced by kExitFailed.
int BlankAll(const OpenedDevices& devices, int status) {
    for (const auto& device : devices) {
        if (!BlankAndWait(*device)) {
            std::fprintf(stderr, "vorixctl: device %s did not confirm the blanking\n",
                         device->label().c_str());
            status = status == kExitOk ? kExitFailed : status;
        }
    }
    return status;
}

// Waits for the end of --seconds or for Ctrl-C / SIGTERM; false once it is time to stop.
bool KeepRunning(uint32_t startMs, uint32_t durationMs, uint32_t stepMs) {
    if (durationMs == kUntilStopped) {
        return SleepUnlessStopped(stepMs);
    }
    const uint32_t elapsed = MilliTime() - startMs;
    // Must come before the subtraction below, which would wrap once the time is over.
    if (elapsed >= durationMs) {
        return false;
    }
    // The last sleep is cut to the time left: with a 1000 ms limit, 980 ms elapsed and a 40 ms
    // step, it sleeps 20 ms.
    return SleepUnlessStopped(std::min(stepMs, durationMs - elapsed));
}

// Returns the exit code so that callers can pass it straight into BlankAll, which blanks and keeps
// it.
int RefusedFrame(const OpenedDevice& device) {
    std::fprintf(stderr,
                 "vorixctl: device %s takes no frames (its application firmware is not "
                 "running)\n",
                 device.label().c_str());
    return kExitFailed;
}

}  // namespace

int RunBlank(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("blank", arguments, {.force = true}, 1, 1, parsed)) {
        return kExitUsage;
    }
    OpenedDevices opened;
    const int status = OpenNamedDevices({parsed.positional, parsed.force, 0}, opened);
    if (status != kExitOk) {
        return status;
    }
    const int result = BlankAll(opened, kExitOk);
    if (result == kExitOk) {
        std::printf("blanked %s\n", opened[0]->label().c_str());
    }
    return result;
}

int RunPoint(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("point", arguments, {.force = true, .seconds = true}, 6, 6, parsed)) {
        return kExitUsage;
    }
    uint16_t values[5];
    const char* names[5] = {"X", "Y", "R", "G", "B"};
    for (int i = 0; i < 5; ++i) {
        // Entry 0 is the device, so value i is at i + 1. The limit of 65535 makes the cast to 16
        // bits lossless, and since this runs before the opening, a bad number never reaches a
        // device.
        const std::optional<uint32_t> value = ParseUnsigned(parsed.positional[i + 1], 65535);
        if (!value) {
            return UsageError("point", std::string("bad ") + names[i] + " value '" +
                                           parsed.positional[i + 1] + "' (0..65535)");
        }
        values[i] = static_cast<uint16_t>(*value);
    }
    LaserPoint point;
    point.x = values[0];
    point.y = values[1];
    point.red = values[2];
    point.green = values[3];
    point.blue = values[4];

    OpenedDevices opened;
    const int status = OpenNamedDevices({{parsed.positional[0]}, parsed.force, 0}, opened);
    if (status != kExitOk) {
        return status;
    }
    // WriteFrame returns the number of points taken, so 1 means that the whole frame was accepted.
    if (WriteFrame(opened[0]->handle(), &point, 1, kPointRate, 0) != 1) {
        return BlankAll(opened, RefusedFrame(*opened[0]));
    }
    std::printf("holding the point on %s; Ctrl-C stops\n", opened[0]->label().c_str());
    std::fflush(stdout);
    const uint32_t start = MilliTime();
    // The body is empty because KeepRunning does the sleeping, in steps of at most 100 ms. Without
    // --seconds the limit is kUntilStopped.
    while (KeepRunning(start, parsed.durationMs.value_or(kUntilStopped), 100)) {
    }
    return BlankAll(opened, kExitOk);
}

int RunTestPattern(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("test-pattern", arguments, {.force = true, .seconds = true}, 1, -1,
                       parsed)) {
        return kExitUsage;
    }
    OpenedDevices opened;
    const int status = OpenNamedDevices({parsed.positional, parsed.force, 0}, opened);
    if (status != kExitOk) {
        return status;
    }
    // Static storage keeps the array off the stack; it is filled anew for each frame.
    static LaserPoint figure[kTestFigurePoints];
    double turn = 0;
    bool first = true;
    std::printf("streaming the test pattern to %zu device(s); Ctrl-C stops\n", opened.size());
    std::fflush(stdout);
    const uint32_t start = MilliTime();
    // The test at the bottom means that at least one frame goes out before time or a stop signal
    // is looked at.
    do {
        BuildTestFigure(figure, turn);
        // 100 frames add up to 1.0, which takes about 4 s at 40 ms per frame.
        turn += kWheelTurnPerFrame;
        for (const auto& device : opened) {
            const uint32_t taken = WriteFrame(device->handle(), figure, kTestFigurePoints,
                                              kTestFigurePointsPerSecond, 0);
            // Only the first round treats a short count as a refusal. Later the count is ignored,
            // so a frame that is not taken is passed over and the stream goes on. The return
            // blanks all devices, including those that already took this frame.
            if (first && taken != kTestFigurePoints) {
                return BlankAll(opened, RefusedFrame(*device));
            }
        }
        first = false;
    } while (KeepRunning(start, parsed.durationMs.value_or(kUntilStopped), kPatternFrameMs));
    return BlankAll(opened, kExitOk);
}

}  // namespace vorix::ctl
