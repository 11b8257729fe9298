#pragma once
// Command steps that other commands compose (a page erase reads memory, programming writes and
// verifies it, the SD card operations run file exchanges). Each runs inside a command session:
// the caller already holds the slot's command mutex and passes a valid slot index. The public
// commands of the same names take the mutex themselves and call these.
#include <cstddef>
#include <cstdint>

#include "devicelink/ControlRecord.h"
#include "devicelink/FilePackets.h"

namespace vorix::held {

int ReadMemory(int slotIndex, uint32_t address, uint8_t* destination, size_t length, int tries);
int ReadMemoryTwice(int slotIndex, uint32_t address, uint8_t* destination, size_t length,
                    int repeats);
int WriteMemory(int slotIndex, uint32_t address, const uint8_t* source, size_t length);
int WriteMemoryVerified(int slotIndex, uint32_t address, const uint8_t* source, size_t length);
int SendControl(int slotIndex, const ControlRecord& record);
int FlashStatus(int slotIndex, uint32_t& status, uint32_t selector);

// One file-system exchange with its polls. request holds the 52-byte block and dataLength bytes
// of data; the sequence number is written into it. Returns what FileCommand returns; reply
// describes the returned data (which stays in slot.handOff.replyBuffer until the next exchange), and is
// all zero after kFileNoReply and kFileStillRunning.
int FileExchange(int slotIndex, uint8_t* request, size_t dataLength, uint32_t polls,
                 wire::FileReply& reply);

}  // namespace vorix::held
