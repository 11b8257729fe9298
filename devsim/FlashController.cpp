/*
 * Plays the flash side of the system command: Answer parses a request, runs the matching operation
 * and builds the reply, or returns 0 when nothing is to be sent. Erase, Program and SetProtection
 * all depend on the lock, so an unlock has to come first. Erase and Program also clear and set the
 * error flags that a later status request reads. The hardware kind decides how pages are named and
 * how protection values are read.
 */
#include "devsim/FlashController.h"

#include <algorithm>

#include "devicelink/FirmwareConstants.h"
#include "devicelink/SystemPackets.h"
#include "devicelink/Xtea.h"

namespace vorix::devsim {
namespace {

constexpr uint32_t kRefused = 1;
constexpr uint32_t kProgramWidth = 4;  // bytes per programming step (request offset 36)
// What a protection change answers on success, per hardware kind.
constexpr uint32_t kProtectionDoneKind1 = 4;
constexpr uint32_t kProtectionDoneKind2 = 8;
// Write-protection option words with no page or sector protected.
constexpr uint32_t kNoWriteProtectionKind1 = 0xFFFFFFFFu;
constexpr uint32_t kNoWriteProtectionKind2 = 0x0FFFu;
// Largest piece the XTEA routine takes at once; a multiple of the 8-byte block.
constexpr uint32_t kXteaPiece = 1600;

// Translates the stored level into the option byte that a protection query reports; a value other
// than 0 or 2 reads as level 1.
uint8_t ProtectionByte(uint8_t level) {
    switch (level) {
        case 0:
            return FlashController::kLevel0Byte;
        case 2:
            return FlashController::kLevel2Byte;
        default:
            return FlashController::kLevel1Byte;
    }
}

}  // namespace

FlashController::FlashController(DeviceMemory& memory, FirmwareRestart& restart,
                                 const SimDeviceConfig& config)
    : memory_(memory),
      restart_(restart),
      hardwareKind_(memory.flash().hardwareKind()),
      eraseBusyMs_(config.eraseBusyMs),
      silentSub_(config.silentSystemSub),
      protectionLevel_(std::min<uint8_t>(config.protectionLevel, 2)) {}

// Back to the state after a reset: locked, no errors, not busy. The protection level is left alone
// and so outlives a restart.
void FlashController::Restarted() {
    locked_ = true;
    errorFlags_ = 0;
    busyUntilMs_ = 0;
}

size_t FlashController::Answer(const ReplyHeader& replyHeader, uint16_t headerLength,
                               const uint8_t* request, size_t length, uint64_t nowMs,
                               uint8_t* out) {
    wire::SystemRequest command;
    // A command the configuration silences is dropped before it runs, so it has no effect on the
    // flash either.
    if (!wire::ParseSystemRequest(request, length, command) || command.sub == silentSub_) {
        return 0;
    }
    wire::SystemReply reply;
    switch (command.sub) {
        case wire::kFlashUnlock:
            locked_ = false;
            break;
        case wire::kFlashLock:
            locked_ = true;
            memory_.FlashSettled();
            break;
        case wire::kPageErase:
            reply.result = Erase(command.p2, nowMs);
            break;
        case wire::kProgramFlash:
            reply.result =
                Program(command.p1, command.p2, command.p3, command.guard, command.word36);
            break;
        case wire::kRestart:
            if (RequestRestart(command.p1, nowMs)) {
                return 0;  // gone before it could answer
            }
            reply.result = kRefused;
            break;
        case wire::kSetReadProtection:
            reply.result = SetProtection(command.p1);
            break;
        case wire::kReadProtectionLevel:
            reply.result = ProtectionByte(protectionLevel_);
            break;
        case wire::kWriteProtectionWord:
            reply.result = hardwareKind_ == 1 ? kNoWriteProtectionKind1 : kNoWriteProtectionKind2;
            break;
        case wire::kEncipherMemory:
        case wire::kDecipherMemory:
            reply.result = Xtea(command.p1, command.p2, command.sub == wire::kEncipherMemory);
            break;
        case wire::kFlashStatus:
            // The argument selects what is asked: 1 for busy, 8 for the error flags of the last
            // erase or program. Other values leave the reply's default result.
            if (command.p1 == 1) {
                reply.result = Busy(nowMs) ? 1 : 0;
            } else if (command.p1 == 8) {
                reply.result = errorFlags_;
            }
            break;
        default:
            return 0;
    }
    return wire::BuildSystemReply(out, replyHeader, headerLength, reply);
}

uint32_t FlashController::Erase(uint32_t pageArgument, uint64_t nowMs) {
    errorFlags_ = 0;
    // Kind 1 names the page by an address inside it; kind 2 names sector n as n x 8.
    std::optional<FlashUnit> unit;
    if (hardwareKind_ == 1) {
        unit = memory_.flash().PageAt(pageArgument);
    } else if (pageArgument % 8 == 0) {
        // Argument 24 selects sector 3, while 20 is no multiple of 8 and leaves the unit empty,
        // which ends as an address error once the flash is unlocked.
        unit = memory_.flash().Sector(pageArgument / 8);
    }
    if (locked_) {
        errorFlags_ = kErrorLocked;
        return kRefused;
    }
    if (!unit) {
        errorFlags_ = kErrorAddress;
        return kRefused;
    }
    // Used up only by an operation that has passed its checks, so a refused erase or program
    // leaves the simulated power failure armed for the next one.
    if (halfNext_) {
        unit->size /= 2;  // the power failed half-way
        halfNext_ = false;
    }
    memory_.Erase(*unit);
    // The contents are already erased at this point; only the busy status lasts on, until
    // eraseBusyMs_ has passed.
    busyUntilMs_ = nowMs + eraseBusyMs_;
    return 0;
}

uint32_t FlashController::Program(uint32_t source, uint32_t destination, uint32_t words,
                                  uint32_t guard, uint32_t width) {
    // The result is the flash address reached: the destination itself when nothing was done.
    errorFlags_ = 0;
    // A wrong guard or width leaves the error flags at zero, so the unchanged destination is the
    // only sign that nothing was written.
    if (guard != firmware::kProgramGuard || width != kProgramWidth) {
        return destination;
    }
    if (locked_) {
        errorFlags_ = kErrorLocked;
        return destination;
    }
    uint32_t bytes = words * 4;
    const uint8_t* data = memory_.RamAt(source);
    if (destination % 4 != 0 || !memory_.InRam(source, bytes) ||
        !memory_.InFlash(destination, bytes)) {
        errorFlags_ = kErrorAddress;
        return destination;
    }
    if (halfNext_) {
        // Halved in whole words to keep the 4-byte step: 5 words become 2, so 8 bytes are written
        // and the result is destination + 8.
        bytes = (words / 2) * 4;  // the power failed half-way
        halfNext_ = false;
    }
    if (!memory_.Program(destination, data, bytes)) {
        errorFlags_ = kErrorProgram;
    }
    // A failed programming pass also returns this end address, so the computer has to read the
    // error flags to notice it.
    return destination + bytes;
}

// Kind 1 takes the level itself, 0 to 2, while kind 2 takes an option byte, where any unknown
// value means level 1. A refusal answers 0, which differs from both success values.
uint32_t FlashController::SetProtection(uint32_t value) {
    // Option bytes need the unlock that precedes this command; level 2 is for good.
    if (locked_ || protectionLevel_ == 2) {
        return 0;
    }
    if (hardwareKind_ == 1) {
        if (value > 2) {
            return 0;
        }
        protectionLevel_ = static_cast<uint8_t>(value);
        return kProtectionDoneKind1;
    }
    // As the option byte of the part: 0xAA is level 0, 0xCC level 2, anything else level 1.
    protectionLevel_ = value == kLevel0Byte ? 0 : value == kLevel2Byte ? 2 : 1;
    return kProtectionDoneKind2;
}

uint32_t FlashController::Xtea(uint32_t address, uint32_t count, bool encipher) {
    if (count == 0 || !memory_.InRam(address, count)) {
        return kRefused;
    }
    const XteaKey key = firmware::kPacketKeyWords;
    uint8_t* data = memory_.RamAt(address);
    for (uint32_t done = 0; done < count; done += kXteaPiece) {
        // A count of 4000 runs as pieces of 1600, 1600 and 800 bytes.
        const int piece = static_cast<int>(std::min(kXteaPiece, count - done));
        if (encipher) {
            XteaEncrypt(data + done, nullptr, key, piece);
        } else {
            XteaDecrypt(data + done, nullptr, key, piece);
        }
    }
    return 0;
}

// Each target has its own guard value. Any other leaves the restart state untouched, and false
// makes Answer send a refusal instead of falling silent.
bool FlashController::RequestRestart(uint32_t guard, uint64_t nowMs) {
    if (guard == firmware::kRestartBootLoaderGuard) {
        restart_.Begin(RunningFirmware::BootLoader, nowMs);
    } else if (guard == firmware::kRestartApplicationGuard) {
        restart_.Begin(RunningFirmware::Application, nowMs);
    } else {
        return false;
    }
    return true;
}

}  // namespace vorix::devsim
