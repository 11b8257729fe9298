/*
 * Carries out setup mode exchanges with a device while holding an edited and a saved copy of its
 * setup block. A successful ReadBlock fills both and enables the block writes; Leave disables them
 * again, so the next session has to start with a read.
 */
#include "maintenance/SetupModeSession.h"

#include <cstddef>

#include "devicelink/CommandResults.h"
#include "devicelink/ControlCommand.h"
#include "devicelink/SetupBlockCommands.h"
#include "platform/Clock.h"

namespace vorix::maintenance {
namespace {

constexpr uint16_t kDmxOperatingState = 2;

}  // namespace

ControlRecord EnterSetupModeRecord() {
    ControlRecord record;
    record.targetState = kDmxOperatingState;
    record.setupMode = control::kSetupModeEnter;
    return record;
}

ControlRecord LeaveSetupModeRecord() {
    ControlRecord record;
    record.networkMode = control::kEnterNetworkMode;
    record.targetState = control::kFollowDipSwitches;
    record.setupMode = control::kSetupModeLeave;
    return record;
}

bool SetupModeSession::ReadBlock(int slotIndex) {
    SetupBlock read{};
    // Reading into a local keeps both copies intact on failure, but the flag drops even if an
    // earlier read had succeeded.
    blockRead_ = ReadSetupBlock(slotIndex, read.data()) == kCommandOk;
    if (blockRead_) {
        current_ = read;
        saved_ = read;
    }
    return blockRead_;
}

void SetupModeSession::SwitchOn(int slotIndex) {
    SendControl(slotIndex, EnterSetupModeRecord());
}

void SetupModeSession::Leave(int slotIndex) {
    // Takes back edits sent by WriteCurrent but not saved, before the leave record goes out.
    if (blockRead_) {
        WriteSetupBlock(slotIndex, saved_.data());
    }
    SendControl(slotIndex, LeaveSetupModeRecord());
    SleepMs(kLeaveSetupModeWaitMs);
    blockRead_ = false;
}

bool SetupModeSession::WriteCurrent(int slotIndex) {
    return blockRead_ && WriteSetupBlock(slotIndex, current_.data()) == kCommandOk;
}

bool SetupModeSession::Save(int slotIndex) {
    if (!blockRead_) {
        return false;
    }
    // The request carries no block data, so edits must have gone out through WriteCurrent before
    // they can be stored.
    uint8_t indexAndValue = kStoreSetupBlockIndex;
    ReadSetupByte(slotIndex, indexAndValue);
    saved_ = current_;
    return true;
}

void SetupModeSession::ResetAll() {
    for (int i = 0; i < kSetupValueCount; ++i) {
        ResetValue(i);
    }
}

void SetupModeSession::ResetValue(int index) {
    current_[static_cast<size_t>(index)] = kNeutralSetupValues[static_cast<size_t>(index)];
}

}  // namespace vorix::maintenance
