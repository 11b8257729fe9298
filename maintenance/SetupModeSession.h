#pragma once
// Setup mode on one device: the setup block as read on entering (saved) and as edited
// (current), and the exchanges of entering, editing, saving and leaving.
//
// Block writes go only to a device whose block was read in this session: after a failed read
// the current block is not that device's, and writing it would move its safety zone and
// intensity. The control records of entering and leaving are sent either way.
#include <cstdint>

#include "devicelink/ControlRecord.h"
#include "maintenance/SetupGeometry.h"

namespace vorix::maintenance {

// Operating state 2 (DMX) with setup mode on.
ControlRecord EnterSetupModeRecord();
// Network mode request, follow the DIP switches, setup mode off.
ControlRecord LeaveSetupModeRecord();
// Wait after the leave record before the device is used again.
inline constexpr uint32_t kLeaveSetupModeWaitMs = 100;
// ReadSetupByte index that makes the device store its setup block.
inline constexpr uint8_t kStoreSetupBlockIndex = 11;

class SetupModeSession {
  public:
    // Reads the block into current and saved. True when it was read; otherwise block writes
    // stay withheld until a read succeeds.
    bool ReadBlock(int slotIndex);
    // Switches setup mode on (after the block was read and shown).
    static void SwitchOn(int slotIndex);
    // Writes the saved block back (when it was read), then switches setup mode off and waits.
    void Leave(int slotIndex);
    // Writes the current block; false (nothing sent) while the block is not read.
    bool WriteCurrent(int slotIndex);
    // Makes the device store its block; the current block becomes the saved one. False (nothing
    // sent) while the block is not read.
    bool Save(int slotIndex);

    // Neutral values into bytes 0..15 of the current block, all or one.
    void ResetAll();
    void ResetValue(int index);

    bool blockRead() const { return blockRead_; }
    SetupBlock& current() { return current_; }
    const SetupBlock& current() const { return current_; }
    const SetupBlock& saved() const { return saved_; }

  private:
    SetupBlock current_{};
    SetupBlock saved_{};
    bool blockRead_ = false;
};

}  // namespace vorix::maintenance
