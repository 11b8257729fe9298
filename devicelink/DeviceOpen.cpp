/*
 * Takes a device from its network address to a published handle. OpenDevice picks a slot, connects
 * its socket and starts the transport worker; InitializeDevice then queries the device, writes the
 * stream set-up where the device's state calls for it, reads the stored settings and sends the
 * control record. The order matters, because requests travel through the running worker and the
 * device memory addresses come from the query's answer. The steps share one DeviceSlot, which
 * reaches other callers through slotMap only on success; otherwise the worker is stopped and the
 * socket closed again.
 */
#include "devicelink/DeviceOpen.h"

#include <cstdio>
#include <cstring>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/ControlRecord.h"
#include "devicelink/DataSetName.h"
#include "devicelink/DiscoveryPacket.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/Transport.h"
#include "platform/Locks.h"
#include "platform/NetInterfaces.h"

namespace vorix {
namespace {

constexpr uint32_t kWorkerStopTimeoutMs = 3000;
constexpr uint32_t kStreamAreaOffset = 64;
constexpr uint32_t kStreamAreaSize = 65536;
// An offset of 520 leaves room for the 513 output bytes in front of the aux area, so the two do
// not overlap.
constexpr uint32_t kDmxAuxOffset = 520;
constexpr uint16_t kDmxAuxSize = 516;
constexpr uint16_t kDmxOutputValues = 513;
constexpr uint8_t kDefaultReplyOption = 2;
constexpr size_t kDataSetOptionFlags = 40;

// First slot whose reverse-map entry, as an absolute value, is `wanted` (0 = a free slot).
int ChooseSlot(int32_t wanted) {
    for (int i = 0; i < kSlotCount; ++i) {
        // The absolute value lets a negative entry match its handle too: Reopen(3) puts 0x300 into
        // the options, wanted becomes 3, and an entry of 3 or -3 is accepted.
        if (AbsValue(DeviceOfSlot(i)) == wanted) {
            return i;
        }
    }
    return kNoDevice;
}

// The first matching option wins: kRequestsOnly together with kBatchStreaming gives
// kOutputRequestsOnly. The running firmware decides only when none of the three is set.
uint8_t ChooseOutputMode(uint32_t options, bool applicationRuns) {
    if (options & open_options::kRequestsOnly) {
        return kOutputRequestsOnly;
    }
    if (options & open_options::kBatchStreaming) {
        return kOutputBatchStreaming;
    }
    if (options & open_options::kRecordingSource) {
        return kOutputRecordingSource;
    }
    return applicationRuns ? kOutputNetworkStreaming : kOutputBootLoader;
}

void WriteDisplayFields(DeviceSlot& slot) {
    // Three words of eight hex digits and two colons make 26 characters, which fit the 32 bytes
    // with their terminator.
    std::snprintf(slot.device.identityText, sizeof slot.device.identityText, "%08X:%08X:%08X",
                  slot.device.info.identity[0], slot.device.info.identity[1], slot.device.info.identity[2]);
    std::snprintf(slot.device.ipText, sizeof slot.device.ipText, "%s", FormatIpv4(slot.connection.ipAddress).c_str());
    // The last byte stays 0 so that the name is always a terminated text.
    CopyDataSetName(slot.settings.dataSet, slot.device.nameText, sizeof slot.device.nameText - 1);
}

// The worker uses the socket, so it gets up to 3,000 ms to end before the socket is closed.
void StopWorkerAndCloseSocket(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    StopTransportWorker(slotIndex, kWorkerStopTimeoutMs);
    slot.connection.socket.Close();
}

}  // namespace

// The block must have room for all 128 bytes, since the gaps between the fields are zeroed as
// well. Its first word is the address 64 bytes into the area, where offset 64 of this block itself
// lands once written to ramAddress: 0x20005C90 gives 0x20005CD0.
void BuildStreamParameterBlock(uint32_t ramAddress, uint8_t* block) {
    std::memset(block, 0, kStreamParameterBlockSize);
    PutU32(block + 0, ramAddress + kStreamAreaOffset);
    PutU32(block + 4, 0x10000000u);
    PutU32(block + 8, 0x10008000u);
    PutU32(block + 64, 0);
    PutU16(block + 68, 10000);
    PutU16(block + 70, 1);
    PutU16(block + 72, 0);
    block[74] = 0x88;
}

int InitializeDevice(int slotIndex, uint32_t options) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.connection.keystream.Reset();
    if (QueryDeviceInfo(slotIndex, options) != 0) {
        return kInitNoAnswerOrBusy;
    }
    if (IsBusyPattern(slot.device.deviceFlags.load()) && (options & open_options::kEvenWhenBusy) == 0) {
        return kInitNoAnswerOrBusy;
    }
    const uint32_t ram = slot.device.info.ramAddress;
    slot.frames.fullFormBytesPerPoint = slot.device.hardwareKind == 2 ? 9 : 7;
    // Both point sizes divide the 32,760 bytes left after the 8 exactly: 7 bytes give 4,680
    // points, 9 bytes give 3,640.
    slot.frames.compressedPointCapacity = (kCompressedAreaCapacity - 8) / slot.frames.fullFormBytesPerPoint;
    // The DMX values follow the stream area: output at ram + 65,600, aux at ram + 66,120.
    slot.dmx.dmxOutputAddress = ram + kStreamAreaOffset + kStreamAreaSize;
    slot.dmx.dmxAuxAddress = slot.dmx.dmxOutputAddress + kDmxAuxOffset;
    slot.dmx.dmxAuxSize = kDmxAuxSize;
    slot.dmx.dmxOutputSize = kDmxOutputValues;
    slot.streams.replyOption = kDefaultReplyOption;

    // Read once, so that the stream set-up and the switch below decide on the same state even if
    // the worker stores a newer one meanwhile.
    const uint8_t state = slot.device.deviceState.load();
    if (state == kStateNetwork || state == kStateDmx || state == kStateIldaBridgeTransmitter ||
        state == kStateIldaBridgeReceiver) {
        uint8_t block[kStreamParameterBlockSize];
        BuildStreamParameterBlock(ram, block);
        const int written = WriteMemoryVerified(slotIndex, ram, block, sizeof block);
        if (written != 0) {
            return written;
        }
    }
    ReadConfigBlock(slotIndex, slot.settings.dataSet);
    // Must follow ReadConfigBlock, which fills the buffer these flags are taken from.
    slot.settings.samplerFlags = GetU16(slot.settings.dataSet + kDataSetOptionFlags);

    const uint32_t kind = slot.device.info.firmwareKind.load();
    if (kind == kFirmwareApplication) {
        switch (state) {
            case kStateNetwork:
            case kStateDmx: {
                ControlRecord record;
                // Only one of the two modes is requested; the DMX addresses and sizes go along in
                // either case.
                if (options & open_options::kSampleOutput) {
                    record.sampleMode = control::kSampleOutput;
                } else {
                    record.networkMode = control::kEnterNetworkMode;
                }
                record.dmxAuxAddress = slot.dmx.dmxAuxAddress;
                record.dmxOutputAddress = slot.dmx.dmxOutputAddress;
                record.dmxAuxSize = kDmxAuxSize;
                record.dmxOutputSize = kDmxOutputValues;
                record.field16 = slot.device.hardwareKind == 2 ? 254 : 0;
                record.shutter = control::kShutterStartUp;
                record.field24 = 468;
                // A refused record still returns kInitOk: the device stays open, but ready keeps
                // the 0 that OpenDevice stored, so the outcome shows there and not in the result.
                if (SendControl(slotIndex, record) == 0) {
                    slot.connection.ready.store(1, std::memory_order_release);
                }
                return kInitOk;
            }
            // Bridge states need no control record, so the slot is ready at once.
            case kStateIldaBridgeTransmitter:
            case kStateIldaBridgeReceiver:
                slot.connection.ready.store(1, std::memory_order_release);
                return kInitOk;
            // These states open successfully without becoming ready, because nothing here asks the
            // device to leave them.
            case kStateNone:
            case kStateSoundToLight:
            case kStateDemo:
            case kStateIldaThru:
                return kInitOk;
            default:
                return kInitUnsupportedMode;
        }
    }
    // The boot loader is accepted without a control record and without ready; other firmware kinds
    // are turned down.
    return kind == kFirmwareBootLoader ? kInitOk : kInitUnsupportedMode;
}

DeviceHandle OpenDevice(const DeviceInfo& record, int /*reserved*/, uint32_t options) {
    DeviceTable& table = Devices();
    const bool locked = WaitLock(table.lock, kDeviceTableLockTimeoutMs);
    DeviceHandle handle = 0;
    const int slotIndex = ChooseSlot(static_cast<int32_t>((options >> 8) & 0xFF));
    if (slotIndex != kNoDevice) {
        DeviceSlot& slot = table.slots[slotIndex];
        slot.connection.packetCounter = 1000;
        slot.frames.maxPointsPerSecond = kDefaultMaxPointsPerSecond;
        // What an earlier device left in the slot must not decide how this one is driven.
        slot.connection.ready.store(0, std::memory_order_release);
        slot.connection.outputMode.store(kOutputRequestsOnly);
        slot.frames.streamMode.store(kStreamPlainFrames);
        slot.connection.recordingFlag.store(0);
        if (ConnectDeviceSocket(slotIndex, record.address) && StartTransportWorker(slotIndex)) {
            if (InitializeDevice(slotIndex, options) == kInitOk) {
                // Stored before WriteDisplayFields, which formats the address text from it.
                slot.connection.ipAddress.store(record.address);
                const bool applicationRuns = slot.device.info.firmwareKind.load() == kFirmwareApplication;
                // Until this store the slot is in requests-only mode, so the start-up exchange
                // runs before a streaming mode is in force.
                slot.connection.outputMode.store(ChooseOutputMode(options, applicationRuns));
                // Written before the handle is published: readers of the handle read them.
                WriteDisplayFields(slot);
                // The handle is the slot index plus one, which keeps 0 free to mean failure: slot
                // 0 becomes handle 1, slot 15 handle 16.
                table.slotMap[slotIndex].store(slotIndex + 1, std::memory_order_release);
                handle = slotIndex + 1;
            } else {
                StopWorkerAndCloseSocket(slotIndex);
            }
        } else {
            StopWorkerAndCloseSocket(slotIndex);
        }
    }
    RebuildReverseMap();
    if (locked) {
        ReleaseLock(table.lock);
    }
    if (handle != 0) {
        DeviceSlot& slot = table.slots[handle - 1];
        const uint8_t state = slot.device.deviceState.load();
        // BlankOutput takes a handle, so it has to wait until the slot is published. Recording
        // sources and both bridge states are left unblanked.
        if (slot.connection.outputMode.load() != kOutputRecordingSource &&
            state != kStateIldaBridgeTransmitter && state != kStateIldaBridgeReceiver) {
            BlankOutput(handle);
        }
        // Set last; a thread that reads 1 with acquire order also sees the display texts written
        // above.
        slot.device.open.store(1, std::memory_order_release);
    }
    return handle;
}

}  // namespace vorix
