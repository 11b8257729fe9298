#pragma once
// What a flash run needs from its surroundings, as small interfaces: the window and vorixctl
// each give their own, tests give recording ones. The run itself is plain C++.
#include <cstdint>
#include <string>

namespace vorix::maintenance {

enum class BoxIcon : uint8_t { Error, Information, Warning };

// Progress text and the message boxes of a run.
class FlashRunView {
  public:
    virtual ~FlashRunView() = default;
    // The whole progress text so far, shown at once (the caller's thread is blocked).
    virtual void ShowProgress(const std::string& text) = 0;
    // Bytes programmed of the bytes the plan programs.
    virtual void ShowBytes(uint64_t programmed, uint64_t planned) = 0;
    // A box with an OK button only; returns when the user closed it.
    virtual void ShowMessage(const std::string& text, const std::string& caption, BoxIcon icon) = 0;
    // The run turns DMX output off before it starts ("DMX active").
    virtual void UncheckDmxActive() = 0;
};

// Time: the run's waits and the bound of its state polls.
class FlashRunClock {
  public:
    virtual ~FlashRunClock() = default;
    virtual void SleepMs(uint32_t ms) = 0;
    virtual uint64_t NowMs() = 0;
};

// The FirmwareKind the device reports now (11111 boot loader, 22222 application), asked afresh
// on every call; 0 when it did not answer.
class FirmwareStatePoll {
  public:
    virtual ~FirmwareStatePoll() = default;
    virtual uint32_t FirmwareKindNow(int slotIndex) = 0;
};

// Told once after the final box of a run that programmed the device: the program ends once
// the running handler has returned.
class ProgramEnd {
  public:
    virtual ~ProgramEnd() = default;
    virtual void EndProgram() = 0;
};

// The steady clock and real sleeping.
class SystemFlashRunClock final : public FlashRunClock {
  public:
    void SleepMs(uint32_t ms) override;
    uint64_t NowMs() override;
};

// Asks the device's information (QueryDeviceInfo) and reads the kind it reported.
class DeviceStatePoll final : public FirmwareStatePoll {
  public:
    uint32_t FirmwareKindNow(int slotIndex) override;
};

}  // namespace vorix::maintenance
