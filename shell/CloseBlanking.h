#pragma once
// Dark on close: when the window closes, every device the program may have lit gets a blank
// frame and the program waits until the device plays it. The device stays open: closing it
// would switch its mode, and the device link ends with the process.
#include <cstdint>
#include <vector>

#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceTable.h"

namespace vorix::shell {

// Longest wait for one device's blank frame.
inline constexpr uint32_t kCloseBlankWaitMs = 1000;

// What decides whether a device may show something the program lit.
struct OutputAtClose {
    bool applicationRuns = false;  // not the boot loader
    uint8_t outputMode = 0;        // OutputMode of the slot
    uint8_t deviceState = 0;       // DeviceState of the slot
};

OutputAtClose OutputOf(const DeviceSlot& slot);

// A device streamed to by the program (OutputMode 1 or 4) with its application running; not a
// recording source (OutputMode 3), and not an ILDA bridge (states 8 and 9), whose output is the
// bridge's own: the same devices the open blanks.
bool MayHaveLit(const OutputAtClose& output);

// Blanks the device and waits up to timeoutMs in all until the blank frame itself is done
// (a wait can end early on the frame before it). False when the blank was refused or the
// device did not play it in time.
bool BlankAndWait(DeviceHandle handle, uint32_t timeoutMs);

// Blanks every open device that MayHaveLit, one after the other, each with kCloseBlankWaitMs.
// Returns the handles it blanked. Window thread, after the pages stopped.
std::vector<DeviceHandle> DarkenLitDevices();

}  // namespace vorix::shell
