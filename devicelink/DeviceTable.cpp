#include "devicelink/DeviceTable.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>

#include "devicelink/DeviceDetails.h"
#include "devicelink/Discovery.h"
#include "devicelink/DiscoverySettings.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/NetTrace.h"
#include "devicelink/ReconnectWatchdog.h"
#include "platform/Clock.h"

namespace vorix {
namespace {

std::mutex randomMutex;
std::minstd_rand randomGenerator;

XteaKey packetKey{};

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
    slot.connection.socket.Close();
    slot.connection.ipAddress.store(0, std::memory_order_relaxed);
    std::memset(slot.device.hardwareAddress, 0, sizeof slot.device.hardwareAddress);
    std::memset(slot.handOff.infoRequest, 0, sizeof slot.handOff.infoRequest);
    slot.connection.maxUdpPayload = 0;
    std::memset(slot.handOff.replyBuffer, 0, sizeof slot.handOff.replyBuffer);
    std::memset(slot.connection.exchangeClasses, 0, sizeof slot.connection.exchangeClasses);
    slot.connection.packetCounter = 0;
    slot.device.replyHeaderLength = 0;
    slot.device.protocolVariant = 0;
    slot.connection.workerStopRequest.store(0, std::memory_order_relaxed);
    slot.device.hardwareKind = 0;
    slot.device.companionValue = 0;
    slot.device.streamAreaAddress = 0;
    slot.device.cpuTemperature = 0;
    slot.device.configurationBytes[0] = slot.device.configurationBytes[1] = 0;
    slot.device.deviceClockHz = 0;
    slot.connection.ready.store(0, std::memory_order_relaxed);
    slot.device.statusNibbleA.store(0, std::memory_order_relaxed);
    slot.device.statusNibbleB.store(0, std::memory_order_relaxed);
    slot.device.deviceStatusWord.store(0, std::memory_order_relaxed);
    slot.device.statusByte.store(0, std::memory_order_relaxed);
    slot.device.secondStatusByte.store(0, std::memory_order_relaxed);
    std::fill(std::begin(slot.frames.frame), std::end(slot.frames.frame), LaserPoint{0, 0, 0, 0, 0, {}, 0});
    slot.frames.framePointCount = 0;
    slot.frames.framePointsPerSecond = 0;
    slot.frames.newFrameFlag = 0;
    slot.frames.streamBufferId = 0;
    ResetSampleRing(slot.samples.recordingRing);
    ResetSampleRing(slot.samples.outputRing);
    for (ReplyTimeBin& bin : slot.statistics.replyTimeHistogram) {
        bin.upperBoundMs = 0;
        bin.count.store(0, std::memory_order_relaxed);
    }
    slot.statistics.replyTimeAverage = 0;
    slot.statistics.replyTimeWeight = 0;
    slot.statistics.statSendCount.store(0, std::memory_order_relaxed);
    slot.statistics.statSendReplyRequests.store(0, std::memory_order_relaxed);
    slot.statistics.statReceiveCount.store(0, std::memory_order_relaxed);
    slot.statistics.statStartTime = 0;
    slot.statistics.statDeviceReceiveCount.store(0, std::memory_order_relaxed);
    slot.statistics.statDeviceSendCount.store(0, std::memory_order_relaxed);
    slot.statistics.statFrameRepetitions.store(0, std::memory_order_relaxed);
    slot.statistics.statDebug = 0;
    std::memset(slot.device.deviceValues, 0, sizeof slot.device.deviceValues);
    slot.streams.sendingBuffer.store(0, std::memory_order_relaxed);
    slot.streams.playingBuffer.store(0, std::memory_order_relaxed);
    std::memset(&slot.frames.compressed, 0, sizeof slot.frames.compressed);
    slot.frames.frameNumber.store(0, std::memory_order_relaxed);
    slot.frames.compressedPending.store(0, std::memory_order_relaxed);
    slot.frames.workerFlags.store(0, std::memory_order_relaxed);
    for (StreamBuffer& buffer : slot.streams.streamBuffers) {
        buffer.Clear();
    }
    slot.handOff.request = nullptr;
    slot.handOff.requestLength = 0;
    slot.handOff.replyLength = 0;
    slot.handOff.requestClass = 0;
    slot.frames.streamMode.store(0, std::memory_order_relaxed);
    slot.samples.samplePacingSelector.store(0, std::memory_order_relaxed);
    slot.samples.sampleCatchUp.store(0, std::memory_order_relaxed);
    slot.samples.sampleTick = 0;
    slot.dmx.dmxOutputChanged.store(0, std::memory_order_relaxed);
    slot.dmx.dmxInputLength = 0;
    slot.dmx.lastDmxOutputTime = 0;
    slot.device.open.store(0, std::memory_order_relaxed);
    std::memset(slot.device.identityText, 0, sizeof slot.device.identityText);
    std::memset(slot.device.ipText, 0, sizeof slot.device.ipText);
    std::memset(slot.device.nameText, 0, sizeof slot.device.nameText);
    slot.device.fileSystemVariant = 0;
    slot.device.deviceFlags.store(0, std::memory_order_relaxed);
    slot.device.deviceState.store(0, std::memory_order_relaxed);
    DeviceInformation& info = slot.device.info;
    info.bootLoaderDate = info.applicationDate = 0;
    info.firmwareKind.store(0, std::memory_order_relaxed);
    std::memset(info.copiedWords, 0, sizeof info.copiedWords);
    std::memset(info.identity, 0, sizeof info.identity);
    info.ramAddress = info.copiedWord40 = info.extraValue = 0;
    info.connectionKeyWord = info.copiedHalfWord46 = 0;
    info.hardwareId = 0;
    info.dmxPortMode = 0;
    slot.connection.connectionKey = {};
    slot.connection.keystream = {};
    slot.frames.fullFormBytesPerPoint = 0;
    slot.frames.compressedPointCapacity = 0;
    slot.frames.maxPointsPerSecond = 0;
    std::memset(slot.dmx.dmxInput, 0, sizeof slot.dmx.dmxInput);
    std::memset(slot.dmx.dmxOutput, 0, sizeof slot.dmx.dmxOutput);
    slot.dmx.dmxAuxAddress = slot.dmx.dmxOutputAddress = 0;
    slot.dmx.dmxAuxSize = slot.dmx.dmxOutputSize = 0;
    slot.dmx.dmxChannel = 0;
    slot.streams.replyOption.store(0, std::memory_order_relaxed);
    slot.settings.samplerFlags = 0;
    slot.handOff.fileSequence = 0;
    slot.connection.lastReplyTime.store(0, std::memory_order_relaxed);
    slot.connection.outputMode.store(0, std::memory_order_relaxed);
    slot.connection.recordingFlag.store(0, std::memory_order_relaxed);
    std::memset(slot.settings.dataSet, 0, sizeof slot.settings.dataSet);
    slot.settings.dataSetAddress = 0;
    slot.settings.dataSetStatus = 0;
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

int InitDeviceLink() {
    {
        std::lock_guard<std::mutex> guard(randomMutex);
        randomGenerator.seed(static_cast<unsigned>(std::time(nullptr)));
    }
    packetKey = firmware::kPacketKeyWords;
    DeviceTable& table = Devices();
    if (table.initialised) {
        return 1;
    }
    table.initialised = true;
    // Timer resolution and the socket library need no set-up here: timerfd and POSIX sockets
    // are ready to use.
    table.watchdogRunning.store(1, std::memory_order_relaxed);
    StartReconnectWatchdog();
    table.globalMasterLevel = 1.0;
    for (int i = 0; i < kSlotCount; ++i) {
        table.slotMap[i].store(kNoDevice, std::memory_order_relaxed);
        table.selector[i].store(0, std::memory_order_relaxed);
        ResetSlot(i);
    }
    RebuildReverseMap();
    ReadNetDebugSettings();
    ReadDiscoverySettings();
    SetDetailReader(ReadDetailsByOpening);
    TraceRecord(1, 0, 0, 0, 0, 0, nullptr, 0);
    return 0;
}

void ResetSlot(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    ZeroSlot(slot);
    slot.connection.keystream.Reset();
    slot.device.replyHeaderLength = 24;
    slot.device.protocolVariant = 0;
    slot.connection.maxUdpPayload = kDefaultMaxUdpPayload;
    slot.handOff.fileSequence = static_cast<uint16_t>(DeviceLinkRandom() * 65520 / 32767);
    slot.statistics.replyTimeAverage = 1.0;
    slot.statistics.replyTimeWeight = 0.01;
    slot.device.fileSystemVariant = 2;
    std::copy(kDefaultExchangeClasses.begin(), kDefaultExchangeClasses.end(), slot.connection.exchangeClasses);
    slot.frames.frame[0] = LaserPoint{};
    slot.frames.framePointCount = 1;
    slot.frames.framePointsPerSecond = 10000;
    slot.frames.newFrameFlag = 0;
    // Leftover signals of an earlier life of the slot must not wake anybody.
    slot.handOff.requestEvent.Reset();
    slot.handOff.doneEvent.Reset();
    slot.frames.newFrameEvent.Reset();
    slot.dmx.dmxEvent.Reset();
    slot.streams.bufferDoneEvent.Reset();
    slot.device.hardwareKind = 1;
    slot.device.companionValue = 256;
    slot.device.streamAreaAddress = kDefaultStreamAreaAddress;
    slot.device.configurationBytes[0] = 4;
    slot.device.configurationBytes[1] = 2;
    slot.device.deviceClockHz = 24000000;
    slot.frames.maxPointsPerSecond = kDefaultMaxPointsPerSecond;
    slot.device.info.hardwareId = -1;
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
    if (slot.connection.ready.load(std::memory_order_acquire) == 1 ||
        slot.device.info.firmwareKind.load(std::memory_order_acquire) == kFirmwareBootLoader ||
        IsStandAloneState(slot.device.deviceState.load(std::memory_order_acquire))) {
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
