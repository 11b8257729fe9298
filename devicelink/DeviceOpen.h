#pragma once
// Opening devices into slots: socket, transport worker, information, stream set-up and the
// mode the caller asks for.
#include <cstdint>

#include "devicelink/DeviceInfo.h"
#include "devicelink/DeviceTable.h"

namespace vorix {

// OpenDevice options.
namespace open_options {
inline constexpr uint32_t kInfoByteZero = 1u << 0;     // information request byte 26 = 0
inline constexpr uint32_t kEvenWhenBusy = 1u << 1;     // open a device showing the busy pattern
inline constexpr uint32_t kRequestsOnly = 1u << 2;     // OutputMode 0
inline constexpr uint32_t kBatchStreaming = 1u << 3;   // OutputMode 4
inline constexpr uint32_t kRecordingSource = 1u << 4;  // OutputMode 3
inline constexpr uint32_t kSampleOutput = 1u << 5;     // ask for sample output, not network mode
// Bits 8-15: reopen the slot parked under this handle (0 = take a free slot).
constexpr uint32_t Reopen(DeviceHandle handle) {
    return static_cast<uint32_t>(handle) << 8;
}
}  // namespace open_options

// InitializeDevice results.
inline constexpr int kInitOk = 0;
inline constexpr int kInitUnsupportedMode = 1;
inline constexpr int kInitNoAnswerOrBusy = 2;

inline constexpr uint32_t kStreamParameterBlockSize = 128;
inline constexpr uint32_t kCompressedAreaCapacity = 32768;

// What became of the control record that puts a device into network mode (or sample output) at
// its open. A device that did not confirm it stays open but is not usable (SlotOfDevice gives
// kNoDevice) until it is closed; callers say why with StartUpOf.
enum class StartUp : uint8_t {
    kNotAsked,      // boot loader, bridge or stand-alone state: no control record at open
    kConfirmed,     // the device confirmed the mode: ready
    kNotConfirmed,  // the device did not confirm the mode
};

// The start-up outcome of the device open under handle; kNotAsked for a handle that is not
// open. Never blocks.
StartUp StartUpOf(DeviceHandle handle);

// Opens the device at record.address: returns its DeviceHandle, or 0 when no slot is free, the
// socket cannot connect, the device does not answer, is busy (without kEvenWhenBusy), the
// stream set-up cannot be written or the device runs an unsupported mode. Holds the device
// table lock (5,000 ms wait, then goes on). Blanks the output of a device it opened for
// streaming.
DeviceHandle OpenDevice(const DeviceInfo& record, int reserved, uint32_t options);

// The start-up exchange of a freshly connected slot (worker running): 0, 1 unsupported device
// mode, 2 no usable answer or device busy; a failed stream set-up write returns its error.
int InitializeDevice(int slotIndex, uint32_t options);

// The 128-byte stream parameter block for a device whose stream area starts at ramAddress.
void BuildStreamParameterBlock(uint32_t ramAddress, uint8_t* block128);

}  // namespace vorix
