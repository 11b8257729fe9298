#pragma once
// The flash run: takes a device into its boot loader, erases and programs flash pages (a
// firmware image with the device's DataSet carried into it, or a DataSet alone), sets the
// read-out protection and returns the device to its application. Blocks its caller (the
// window's thread or vorixctl) for the whole run; progress and boxes go through the ports.
#include <cstdint>

#include "devicelink/DeviceTable.h"
#include "maintenance/FirmwareFile.h"
#include "maintenance/FlashRunPorts.h"

namespace vorix::maintenance {

// Run results besides the failing device operation's own result.
inline constexpr int kFlashDone = 0;              // also "Dataset unchanged, no need to flash!"
inline constexpr int kFlashNoSlot = 1;            // nothing done
inline constexpr int kFlashEmptyDevice = 2;       // "Cannot program empty device."
inline constexpr int kFlashStateTimeout = 8;      // boot loader or application did not come
inline constexpr int kFlashVerifyFailed = -2;     // also a chunk that read back different
inline constexpr int kFlashWrongLength = -3;      // the device programmed another length
inline constexpr int kFlashReadFailed = 9;        // a stored DataSet sector could not be read
inline constexpr int kFlashUnsupportedKind = 10;  // hardware kind 1: nothing sent

// FirmwareKind values.
inline constexpr uint32_t kFirmwareBootLoader = 11111;
inline constexpr uint32_t kFirmwareApplication = 22222;

// Options bit 0: count the write (RW errors, number of writes, timestamp) before storing.
inline constexpr uint32_t kFlashCountWrite = 1u << 0;

// Polls of the device's state while it restarts, one every 100 ms, and their bound in time.
inline constexpr int kStatePolls = 400;
inline constexpr uint32_t kStatePollIntervalMs = 100;
inline constexpr uint64_t kStatePollLimitMs = 40000;

// The surroundings of a run.
struct FlashRunContext {
    FlashRunView& view;
    FlashRunClock& clock;
    FirmwareStatePoll& poll;
    ProgramEnd& end;
    const ChangeMask& mask;            // of the last loaded file
    uint32_t readProtectionLevel = 1;  // 0..2, given to the flash at the end
};

// image: the firmware image (in the load buffer, at least 491,520 + its offset in the buffer
// bytes long; the DataSet is written into it) or null with dataSet (the 2,048-byte record to
// store; counted when options has kFlashCountWrite, sealed in place). length: image bytes to
// program. loadAddress: flash address of image byte 0, 0 = 0x08008000. Returns one of the
// results above or the failing operation's result (RestartInto, FlashUnlock, ErasePage,
// ProgramFlash -1, SetReadProtection).
int Vorix_Flash_Firmware(FlashRunContext& context, DeviceHandle dev, uint8_t* image,
                         uint32_t options, uint8_t* dataSet, uint32_t length, uint32_t loadAddress);

// Whether a firmware number suits a boot loader: the newer family (2015052200, 2016081100,
// 2018100100) takes only numbers ending in 02, every other boot loader only the others.
bool FirmwareSuitsBootLoader(uint32_t firmwareNumber, uint32_t bootLoader);

// "Firmware %d is not suitable for device with bootloader %d !"
std::string UnsuitableFirmwareText(uint32_t firmwareNumber, uint32_t bootLoader);

// Text of the refusal for hardware kind 1 (2 KiB pages), for runs and DataSet writes.
inline constexpr char kUnsupportedKindText[] =
    "This interface stores its data in 2 KiB pages and cannot be updated by this program.";

}  // namespace vorix::maintenance
