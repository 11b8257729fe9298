#pragma once
#include <cstddef>
#include <cstdint>

#include "devicelink/ReplyHeader.h"
#include "devsim/DeviceMemory.h"
#include "devsim/FirmwareRestart.h"
#include "devsim/SimDeviceConfig.h"

namespace vorix::devsim {

// The system commands (command 16): flash unlock, erase, program and lock, restart, read-out
// protection, write-protection word, the XTEA test on RAM and the flash status. Both firmwares
// answer all of them: the computer flashes firmware in the boot loader but writes the
// animation area between the DataSet copies while the application runs.
//
// Every reply is header + 20 bytes with the result word first. Results where the computer
// gives none: unlock, lock and a done XTEA pass answer 0; an erase answers 0 when done and 1
// when refused (flash locked, no such page); a refused XTEA pass, restart or protection change
// answers 1, 1 and 0. Unknown sub-commands and malformed requests get no reply.
class FlashController {
  public:
    // Error flags (status selector 8) of the last erase or program; cleared when one starts.
    static constexpr uint32_t kErrorLocked = 0x10;   // the flash was locked
    static constexpr uint32_t kErrorAddress = 0x20;  // outside flash or RAM, or misaligned
    static constexpr uint32_t kErrorProgram = 0x40;  // a bit would have had to go from 0 to 1
    // Read-out protection option byte values, as sub 10 reports them.
    static constexpr uint8_t kLevel0Byte = 0xAA;
    static constexpr uint8_t kLevel1Byte = 0x55;
    static constexpr uint8_t kLevel2Byte = 0xCC;

    FlashController(DeviceMemory& memory, FirmwareRestart& restart, const SimDeviceConfig& config);

    size_t Answer(const ReplyHeader& replyHeader, uint16_t headerLength, const uint8_t* request,
                  size_t length, uint64_t nowMs, uint8_t* out);

    // State after a restart: locked, idle, no errors. Protection survives (option bytes).
    void Restarted();

    bool locked() const { return locked_; }
    uint8_t protectionLevel() const { return protectionLevel_; }
    uint32_t errorFlags() const { return errorFlags_; }
    bool Busy(uint64_t nowMs) const { return nowMs < busyUntilMs_; }

    // The next erase or program stops half-way (the power fails during it).
    void HalfDoneNext() { halfNext_ = true; }

  private:
    uint32_t Erase(uint32_t pageArgument, uint64_t nowMs);
    uint32_t Program(uint32_t source, uint32_t destination, uint32_t words, uint32_t guard,
                     uint32_t width);
    uint32_t SetProtection(uint32_t value);
    uint32_t Xtea(uint32_t address, uint32_t count, bool encipher);
    bool RequestRestart(uint32_t guard, uint64_t nowMs);

    DeviceMemory& memory_;
    FirmwareRestart& restart_;
    uint8_t hardwareKind_;
    uint32_t eraseBusyMs_;
    int silentSub_;  // a sub-command the device ignores, -1 = none
    bool locked_ = true;
    uint8_t protectionLevel_;
    uint32_t errorFlags_ = 0;
    uint64_t busyUntilMs_ = 0;
    bool halfNext_ = false;
};

}  // namespace vorix::devsim
