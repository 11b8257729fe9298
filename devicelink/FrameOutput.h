#pragma once
// Frame output: callers hand a whole frame to WriteFrame and ask WaitFrameDone whether the
// device took it before writing the next one. The transport worker compresses and streams the
// frame; these functions only fill the slot's frame buffer and read the worker's progress.
#include <cstdint>

#include "devicelink/DeviceTable.h"
#include "devicelink/LaserPoint.h"

namespace vorix {

inline constexpr uint32_t kBlankPointsPerSecond = 1000;

// BlankOutput results.
inline constexpr int kBlankAccepted = 0;
inline constexpr int kBlankRefused = 1;
// WaitFrameDone results.
inline constexpr int kWaitHandleValid = 0;
inline constexpr int kWaitNoDevice = 1;

// The point rate a frame is sent at: requested, limited to maxPointsPerSecond and raised to
// the lowest rate whose point period (deviceClockHz / rate) fits 16 bits, i.e. 367 at 24 MHz
// and 428 at 28 MHz; 0 and other too-slow rates are raised there rather than refused.
uint32_t FramePointRate(uint32_t requested, uint32_t deviceClockHz, uint32_t maxPointsPerSecond);

// Stores a frame for the device's worker to send. Returns the points accepted: count limited
// to 10,000, or 0 for an unusable handle, no points, a set holdFlag, or a device that is not
// running its application firmware. The rate goes through FramePointRate. Any thread; takes
// only the slot's frame mutex, never waits for the worker, never allocates. Trace kind 10.
uint32_t WriteFrame(DeviceHandle handle, const LaserPoint* points, uint32_t count,
                    uint32_t pointsPerSecond, int holdFlag);

// Writes one dark centred point at 1,000 points per second. kBlankAccepted when WriteFrame
// took it, else kBlankRefused. Trace kind 11 (besides WriteFrame's kind 10).
int BlankOutput(DeviceHandle handle);

// Whether the last written frame is done. In buffered stream mode it is done once the device
// plays it; otherwise once it is compressed and all its fragments went out. When it is not
// done and timeoutMs is not 0, waits once on the buffer-done event for up to timeoutMs and
// looks again. status (optional) gets 0 when done, else the device status word (points left
// in the playing buffer); done (optional) gets 1 or 0. Returns kWaitHandleValid, or
// kWaitNoDevice (outputs untouched) for an unusable handle. Reads worker-owned fields without
// a lock; never takes the frame mutex. Trace kind 12.
int WaitFrameDone(DeviceHandle handle, uint32_t timeoutMs, uint16_t* status, int* done);

}  // namespace vorix
