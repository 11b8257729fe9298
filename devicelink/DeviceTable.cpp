#include "devicelink/DeviceTable.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>

#include "devicelink/FirmwareConstants.h"
#include "platform/Clock.h"

namespace vorix {
namespace {

std::mutex randomMutex;
std::minstd_rand randomGenerator;

// Put together once from the firmware's build constants; never rewritten, so running
// workers may read it without a lock.
const XteaKey packetKey = firmware::kPacketKeyWords;

void ResetSampleRing(SampleRing& ring) {
    std::memset(ring.samples, 0, sizeof ring.samples);
    ring.writeCounter.store(0, std::memory_order_relaxed);
    ring.readCounter.store(0, std::memory_order_relaxed);
    ring.writePosition = 0;
    ring.readPosition = 0;
    ring.start = 0;
    ring.end = kSampleRingCapacity;
    ring.writeIncrementPerBlock = 0;
    ring.elementSize = kPackedSampleSize;
}

// Clears every plain and atomic field. Locks, events, the socket object and the worker thread
// object keep their identity.
void ZeroSlot(DeviceSlot& slot) {
    slot.socket.Close();
    slot.ipAddress.store(0, std::memory_order_relaxed);
    std::memset(slot.hardwareAddress, 0, sizeof slot.hardwareAddress);
    std::memset(slot.infoRequest, 0, sizeof slot.infoRequest);
    slot.maxUdpPayload = 0;
    std::memset(slot.replyBuffer, 0, sizeof slot.replyBuffer);
    std::memset(slot.exchangeClasses, 0, sizeof slot.exchangeClasses);
    slot.packetCounter = 0;
    slot.replyHeaderLength = 0;
    slot.protocolVariant = 0;
    slot.workerStopRequest.store(0, std::memory_order_relaxed);
    slot.hardwareKind = 0;
    slot.companionValue = 0;
    slot.streamAreaAddress = 0;
    slot.cpuTemperature = 0;
    slot.configurationBytes[0] = slot.configurationBytes[1] = 0;
    slot.deviceClockHz = 0;
    slot.ready.store(0, std::memory_order_relaxed);
    slot.startUp.store(0, std::memory_order_relaxed);
    slot.statusNibbleA.store(0, std::memory_order_relaxed);
    slot.statusNibbleB.store(0, std::memory_order_relaxed);
    slot.deviceStatusWord.store(0, std::memory_order_relaxed);
    slot.statusByte.store(0, std::memory_order_relaxed);
    slot.secondStatusByte.store(0, std::memory_order_relaxed);
    std::fill(std::begin(slot.frame), std::end(slot.frame), LaserPoint{0, 0, 0, 0, 0, {}, 0});
    slot.framePointCount = 0;
    slot.framePointsPerSecond = 0;
    slot.newFrameFlag = 0;
    slot.streamBufferId = 0;
    ResetSampleRing(slot.recordingRing);
    ResetSampleRing(slot.outputRing);
    for (ReplyTimeBin& bin : slot.replyTimeHistogram) {
        bin.upperBoundMs = 0;
        bin.count.store(0, std::memory_order_relaxed);
    }
    slot.replyTimeAverage = 0;
    slot.replyTimeWeight = 0;
    slot.statSendCount.store(0, std::memory_order_relaxed);
    slot.statSendReplyRequests.store(0, std::memory_order_relaxed);
    slot.statReceiveCount.store(0, std::memory_order_relaxed);
    slot.statStartTime = 0;
    slot.statDeviceReceiveCount.store(0, std::memory_order_relaxed);
    slot.statDeviceSendCount.store(0, std::memory_order_relaxed);
    slot.statFrameRepetitions.store(0, std::memory_order_relaxed);
    slot.statDebug = 0;
    std::memset(slot.deviceValues, 0, sizeof slot.deviceValues);
    slot.sendingBuffer.store(0, std::memory_order_relaxed);
    slot.playingBuffer.store(0, std::memory_order_relaxed);
    std::memset(&slot.compressed, 0, sizeof slot.compressed);
    slot.frameNumber.store(0, std::memory_order_relaxed);
    slot.compressedPending.store(0, std::memory_order_relaxed);
    slot.workerFlags.store(0, std::memory_order_relaxed);
    for (StreamBuffer& buffer : slot.streamBuffers) {
        buffer.Clear();
    }
    slot.request = nullptr;
    slot.requestLength = 0;
    slot.replyLength = 0;
    slot.requestClass = 0;
    slot.streamMode.store(0, std::memory_order_relaxed);
    slot.samplePacingSelector.store(0, std::memory_order_relaxed);
    slot.sampleCatchUp.store(0, std::memory_order_relaxed);
    slot.sampleTick = 0;
    slot.dmxOutputChanged.store(0, std::memory_order_relaxed);
    slot.dmxInputLength = 0;
    slot.lastDmxOutputTime = 0;
    slot.open.store(0, std::memory_order_relaxed);
    std::memset(slot.identityText, 0, sizeof slot.identityText);
    std::memset(slot.ipText, 0, sizeof slot.ipText);
    std::memset(slot.nameText, 0, sizeof slot.nameText);
    slot.fileSystemVariant = 0;
    slot.deviceFlags.store(0, std::memory_order_relaxed);
    slot.deviceState.store(0, std::memory_order_relaxed);
    DeviceInformation& info = slot.info;
    info.bootLoaderDate = info.applicationDate = 0;
    info.firmwareKind.store(0, std::memory_order_relaxed);
    std::memset(info.copiedWords, 0, sizeof info.copiedWords);
    std::memset(info.identity, 0, sizeof info.identity);
    info.ramAddress = info.copiedWord40 = info.extraValue = 0;
    info.connectionKeyWord = info.copiedHalfWord46 = 0;
    info.hardwareId = 0;
    info.dmxPortMode = 0;
    slot.connectionKey = {};
    slot.keystream = {};
    slot.fullFormBytesPerPoint = 0;
    slot.compressedPointCapacity = 0;
    slot.maxPointsPerSecond = 0;
    std::memset(slot.dmxInput, 0, sizeof slot.dmxInput);
    std::memset(slot.dmxOutput, 0, sizeof slot.dmxOutput);
    slot.dmxAuxAddress = slot.dmxOutputAddress = 0;
    slot.dmxAuxSize = slot.dmxOutputSize = 0;
    slot.dmxChannel = 0;
    slot.replyOption.store(0, std::memory_order_relaxed);
    slot.samplerFlags = 0;
    slot.fileSequence = 0;
    slot.lastReplyTime.store(0, std::memory_order_relaxed);
    slot.outputMode.store(0, std::memory_order_relaxed);
    slot.recordingFlag.store(0, std::memory_order_relaxed);
    std::memset(slot.dataSet, 0, sizeof slot.dataSet);
    slot.dataSetAddress = 0;
    slot.dataSetStatus = 0;
    slot.dmxOutputSetSinceOpen = false;
    slot.readProtectionLevel = 0;
    slot.writeProtectionWord = 0;
    slot.correction = {};
}

}  // namespace

DeviceTable& Devices() {
    // Never destroyed: transport workers and the watchdog use it until the process ends.
    static DeviceTable* const table = new DeviceTable;
    return *table;
}

const XteaKey& PacketKey() {
    return packetKey;
}

int DeviceLinkRandom() {
    std::lock_guard<std::mutex> guard(randomMutex);
    return static_cast<int>(randomGenerator() % 32768u);
}

bool InitDeviceTable() {
    {
        std::lock_guard<std::mutex> guard(randomMutex);
        randomGenerator.seed(static_cast<unsigned>(std::time(nullptr)));
    }
    DeviceTable& table = Devices();
    if (table.initialised) {
        return false;
    }
    table.initialised = true;
    return true;
}

void ResetDeviceTable() {
    DeviceTable& table = Devices();
    table.globalMasterLevel = 1.0;
    for (int i = 0; i < kSlotCount; ++i) {
        table.slotMap[i].store(kNoDevice, std::memory_order_relaxed);
        table.selector[i].store(0, std::memory_order_relaxed);
        ResetSlot(i);
    }
    RebuildReverseMap();
}

void ResetDeviceReportedFields(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.replyHeaderLength = 24;
    slot.protocolVariant = 0;
    slot.hardwareKind = 1;
    slot.companionValue = 256;
    slot.streamAreaAddress = kDefaultStreamAreaAddress;
    slot.cpuTemperature = 0;
    slot.configurationBytes[0] = 4;
    slot.configurationBytes[1] = 2;
    slot.deviceClockHz = 24000000;
    std::memset(slot.hardwareAddress, 0, sizeof slot.hardwareAddress);
    slot.statusNibbleA.store(0, std::memory_order_relaxed);
    slot.statusNibbleB.store(0, std::memory_order_relaxed);
    slot.deviceStatusWord.store(0, std::memory_order_relaxed);
    slot.statusByte.store(0, std::memory_order_relaxed);
    slot.secondStatusByte.store(0, std::memory_order_relaxed);
    slot.deviceFlags.store(0, std::memory_order_relaxed);
    slot.deviceState.store(0, std::memory_order_relaxed);
    DeviceInformation& info = slot.info;
    info.bootLoaderDate = info.applicationDate = 0;
    info.firmwareKind.store(0, std::memory_order_relaxed);
    std::memset(info.copiedWords, 0, sizeof info.copiedWords);
    std::memset(info.identity, 0, sizeof info.identity);
    info.ramAddress = info.copiedWord40 = info.extraValue = 0;
    info.connectionKeyWord = info.copiedHalfWord46 = 0;
    info.hardwareId = -1;
    info.dmxPortMode = 0;
    std::memset(slot.deviceValues, 0, sizeof slot.deviceValues);
    slot.connectionKey = {};
    std::memset(slot.dataSet, 0, sizeof slot.dataSet);
    slot.dataSetAddress = 0;
    slot.dataSetStatus = 0;
    slot.samplerFlags = 0;
    slot.readProtectionLevel = 0;
    slot.writeProtectionWord = 0;
    std::memset(slot.dmxOutput, 0, sizeof slot.dmxOutput);
    slot.dmxOutputSetSinceOpen = false;
    slot.dmxOutputChanged.store(0, std::memory_order_relaxed);
}

void ResetSlot(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    ZeroSlot(slot);
    ResetDeviceReportedFields(slotIndex);
    slot.keystream.Reset();
    slot.maxUdpPayload = kDefaultMaxUdpPayload;
    slot.fileSequence = static_cast<uint16_t>(DeviceLinkRandom() * 65520 / 32767);
    slot.replyTimeAverage = 1.0;
    slot.replyTimeWeight = 0.01;
    slot.fileSystemVariant = 2;
    std::copy(kDefaultExchangeClasses.begin(), kDefaultExchangeClasses.end(), slot.exchangeClasses);
    slot.frame[0] = LaserPoint{};
    slot.framePointCount = 1;
    slot.framePointsPerSecond = 10000;
    slot.newFrameFlag = 0;
    // Leftover signals of an earlier life of the slot must not wake anybody.
    slot.requestEvent.Reset();
    slot.doneEvent.Reset();
    slot.newFrameEvent.Reset();
    slot.dmxEvent.Reset();
    slot.bufferDoneEvent.Reset();
    slot.maxPointsPerSecond = kDefaultMaxPointsPerSecond;
    const uint32_t now = MilliTime();
    slot.correction.colourChannelCount = 6;
    slot.correction.changedTime = now;
    slot.correction.loadedTime = now;
}

int SlotOfDevice(DeviceHandle handle) {
    if (handle < 1 || handle > kSlotCount) {
        return kNoDevice;
    }
    DeviceTable& table = Devices();
    const int32_t entry = table.slotMap[handle - 1].load(std::memory_order_acquire);
    if (entry == kNoDevice || entry <= 0 || entry > kSlotCount) {
        return kNoDevice;
    }
    const int index = entry - 1;
    const DeviceSlot& slot = table.slots[index];
    if (slot.ready.load(std::memory_order_acquire) == 1 ||
        slot.info.firmwareKind.load(std::memory_order_acquire) == kFirmwareBootLoader ||
        IsStandAloneState(slot.deviceState.load(std::memory_order_acquire))) {
        return index;
    }
    return kNoDevice;
}

DeviceSlot* SlotOf(DeviceHandle handle) {
    const int index = SlotOfDevice(handle);
    return index == kNoDevice ? nullptr : &Devices().slots[index];
}

DeviceHandle DeviceOfSlot(int slotIndex) {
    if (slotIndex < 0 || slotIndex >= kSlotCount) {
        return 0;
    }
    return Devices().reverseSlotMap[slotIndex].load(std::memory_order_acquire);
}

DeviceHandle DeviceOfListIndex(int listIndex) {
    if (listIndex < 0 || listIndex >= kSlotCount) {
        return 0;
    }
    return Devices().selector[listIndex].load(std::memory_order_acquire);
}

SlotState SlotStateOf(int slotIndex) {
    const DeviceHandle handle = DeviceOfSlot(slotIndex);
    return handle > 0 ? SlotState::kOpen : handle < 0 ? SlotState::kParked : SlotState::kFree;
}

SlotState HandleStateOf(DeviceHandle handle) {
    if (handle < 1 || handle > kSlotCount) {
        return SlotState::kFree;
    }
    const int32_t entry = Devices().slotMap[handle - 1].load(std::memory_order_acquire);
    return entry == handle    ? SlotState::kOpen
           : entry == -handle ? SlotState::kParked
                              : SlotState::kFree;
}

void RebuildReverseMap() {
    DeviceTable& table = Devices();
    for (int i = 0; i < kSlotCount; ++i) {
        int32_t entry = 0;
        for (int j = 0; j < kSlotCount; ++j) {
            const int32_t mapped = table.slotMap[j].load(std::memory_order_relaxed);
            if (mapped == i + 1) {
                entry = j + 1;
            } else if (mapped == -(i + 1)) {
                entry = -(j + 1);
            }
        }
        table.reverseSlotMap[i].store(entry, std::memory_order_release);
    }
}

int AbsValue(int value) {
    return value < 0 ? -value : value;
}

}  // namespace vorix
