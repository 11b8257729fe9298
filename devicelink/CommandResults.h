#pragma once
// Result codes of the device command set. Most commands answer kCommandOk or kCommandFailed;
// file commands, the information query and flash programming have codes of their own.
#include <cstdint>

namespace vorix {

inline constexpr int kCommandOk = 0;
// No reply, or a reply of the wrong length, after the class's retries.
inline constexpr int kCommandFailed = 1;
// The slot index is outside 0..15: nothing was sent.
inline constexpr int kCommandNoSlot = 9999;

// QueryDeviceInfo.
inline constexpr int kInfoSupported = 0;
inline constexpr int kInfoNoAnswer = 1;
inline constexpr int kInfoUnsupportedFirmware = 2;

// FileCommand and the SD_ operations (other codes are the device's own and passed through).
inline constexpr int kFileSuccess = 0;
inline constexpr int kFileNoCard = 3;         // the device's code for "no card inserted"
inline constexpr int kFileNoReply = 20;       // no or malformed reply, or unexpected data length
inline constexpr int kFileStillRunning = 21;  // still running after the allowed polls

// ProgramFlash (besides 0 and a positive count of differing bytes).
inline constexpr int kProgramNoReply = -1;
inline constexpr int kProgramStagingFailed = -2;
inline constexpr int kProgramWrongLength = -3;

// SetDmxOutput.
inline constexpr int kDmxChanged = 0;
inline constexpr int kDmxUnchanged = 1;  // also: the handle is not usable

}  // namespace vorix
