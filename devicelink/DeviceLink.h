#pragma once
// The device link: everything the program needs to find Vorix interfaces and drive them.
//
// Order of use
//   1. InitDeviceLink() once, on the window thread, before anything else (a second call does
//      nothing and returns 1).
//   2. ListDevices (Discovery.h): broadcast discovery on the configured networks; DeviceInfo
//      records, sorted and filtered.
//   3. OpenDevice (DeviceOpen.h): connects the device's socket, starts its transport worker,
//      asks the device who it is and puts it into the mode asked for. Returns a DeviceHandle
//      1..16 (0 = failed). StartUpOf tells whether the device confirmed network mode.
//   4. Drive it: WriteFrame / BlankOutput / WaitFrameDone (FrameOutput.h), SetDmxOutput
//      (DmxOutput.h), the sample rings (SampleOutput.h) and the command set (Commands.h: memory,
//      flash, DataSet, setup block, control record, SD card). Every caller first resolves the
//      handle with SlotOfDevice (DeviceTable.h) and does nothing when it gives kNoDevice.
//   5. CloseDevice (DeviceClose.h): blanks, hands the device back, stops the worker.
//   Meanwhile the reconnect watchdog (ReconnectWatchdog.h) parks devices that fell silent while
//   streaming and reopens them under the same handle.
//
// Result codes (CommandResults.h): 0 success and 1 failure for most commands, kNoDevice (9999)
// for a handle or slot that is not usable, 20/21 for SD card file commands, -1..-3 for
// ProgramFlash. Nothing throws.
//
// Threads
//   - Window thread (or one controlling thread per device, as vorixctl and batch programming
//     use): init, discovery, open, close, commands. Commands on one slot are serialised by the
//     slot's command mutex; one thread should not hold two slots' commands at once.
//   - One transport worker core per open device owns its socket and sends everything on the
//     wire. Event-loop threads serve several slots each, as many threads as the cores allow
//     (TransportLoop.h; VORIXNET_SLOTS_PER_THREAD=1 gives a thread per device), each slot with
//     its own worker core, socket and order of handling; the loop only tries the frame mutex,
//     so no slot ever holds up another.
//   - The reconnect watchdog calls close, discovery and open like any other caller.
//   - SlotOfDevice, the statistics and the display fields may be read from any thread.
//
// Layers, bottom to top (a unit includes only its own layer or those below it):
//   wire       packet layouts, protection, XTEA, keystream, compression, trace, constants
//   table      DeviceSlot, DeviceTable (handles and slots), DeviceInfoRules
//   transport  Transport, TransportWorker, TransportLoop, SentTable, SampleOutput, CommandSession
//   commands   the command set, FrameOutput, DmxOutput
//   link       Discovery, DeviceOpen, DeviceClose, DeviceDetails, ReconnectWatchdog, DeviceLink
#include "devicelink/DeviceTable.h"

namespace vorix {

// Start-up of the layer, in this order: seeds the pseudo-random generator, returns 1 when
// already initialised, starts the reconnect watchdog, sets GlobalMasterLevel 1.0, clears and
// resets the 16 slots and maps, reads netdbg.ini and the discovery settings (VorixNET.ini or
// the environment), wires discovery's detail reader to a brief open, writes trace record 1.
// Returns 0. Window thread, before any other device-link call.
int InitDeviceLink();

}  // namespace vorix
