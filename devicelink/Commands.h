#pragma once
// The device command set in one include. Every command takes the slot index (callers map a
// DeviceHandle with SlotOfDevice first and skip the call on kNoDevice), holds the slot's command
// mutex for its whole exchange, hands each request to the slot's transport worker (Transact)
// and judges the reply by its length. Commands on different slots run in parallel; a command
// on a silent device blocks its caller for the class's time-out x retries per exchange.
// Nothing here shows a message or throws; results are the codes of CommandResults.h.
//
//   CommandResults.h      result codes (0, 1, 9999, 20, 21, -1..-3)
//   DeviceInfoCommand.h   QueryDeviceInfo          DeviceInfoRules.h  its pure decisions
//   MemoryCommands.h      ReadMemory, ReadMemoryTwice, WriteMemory, WriteMemoryVerified
//   SetupBlockCommands.h  ReadSetupBlock, WriteSetupBlock, ReadSetupByte
//   ControlCommand.h      SendControl
//   SystemCommands.h      RestartInto, SetReadProtection, FlashUnlock, FlashLock, FlashStatus,
//                         QueryFlashProtection
//   FlashProgramming.h    ErasePage, ProgramFlash  FlashLayout.h      page addresses and sizes
//   ConfigBlock.h         CheckConfigBlock, SealConfigBlock, copy choice
//   ConfigBlockCommand.h  ReadConfigBlock
//   FileCommands.h        FileCommand              SdCardCommands.h   the SD_ operations
//   DmxOutput.h           SetDmxOutput             UnixTime.h         UnixTimeNow
//   DiagnosticCommands.h  EchoTest, DeviceCipher
#include "devicelink/CommandResults.h"
#include "devicelink/ConfigBlock.h"
#include "devicelink/ConfigBlockCommand.h"
#include "devicelink/ControlCommand.h"
#include "devicelink/DeviceInfoCommand.h"
#include "devicelink/DeviceInfoRules.h"
#include "devicelink/DiagnosticCommands.h"
#include "devicelink/DmxOutput.h"
#include "devicelink/FileCommands.h"
#include "devicelink/FlashLayout.h"
#include "devicelink/FlashProgramming.h"
#include "devicelink/MemoryCommands.h"
#include "devicelink/SdCardCommands.h"
#include "devicelink/SdCardRules.h"
#include "devicelink/SetupBlockCommands.h"
#include "devicelink/SystemCommands.h"
#include "devicelink/UnixTime.h"
