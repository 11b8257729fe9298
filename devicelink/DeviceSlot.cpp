/*
 * Gives each resettable part of a device slot the defaults it has before a device is opened in it.
 * The parts are independent, so their Resets do not call one another; they mostly zero their
 * fields and set a few values that must not be zero. Several of these defaults are placeholders
 * that OpenDevice and InitializeDevice replace during an open. Plain fields are written next to
 * the atomics and most stores are relaxed, so a Reset orders nothing for other threads and needs
 * the slot to be out of use while it runs.
 */
#include "devicelink/DeviceSlot.h"

#include <algorithm>
#include <cstring>

#include "devicelink/ReplyHeader.h"

namespace vorix {
namespace {

constexpr uint16_t kDefaultFramePointsPerSecond = 10000;
constexpr uint16_t kDefaultCompanionValue = 256;
constexpr uint32_t kFirstGenerationClockHz = 24000000;
constexpr uint8_t kLargeFileRecords = 2;

// Serves the recording and the output ring alike. Equal counters and positions make the ring
// empty, and the bounds 0 to kSampleRingCapacity open it over its whole length.
void ResetSampleRing(SampleRing& ring) {
    std::memset(ring.samples, 0, sizeof ring.samples);
    ring.writeCounter.store(0, std::memory_order_relaxed);
    ring.readCounter.store(0, std::memory_order_relaxed);
    ring.writePosition.store(0, std::memory_order_relaxed);
    ring.readPosition.store(0, std::memory_order_relaxed);
    ring.start = 0;
    ring.end = kSampleRingCapacity;
    ring.writeIncrementPerBlock = 0;
    ring.elementSize = kPackedSampleSize;
    SampleCapture& capture = ring.capture;
    // Looping over pointers works because the listed fields share one type, std::atomic<uint32_t>;
    // a new capture counter of that type has to be added here to be cleared.
    for (std::atomic<uint32_t>* field :
         {&capture.expectedIndex, &capture.firstIndex, &capture.lastIndex, &capture.firstTime,
          &capture.lastTime, &capture.samplesReceived, &capture.packetsReceived, &capture.dropped,
          &capture.lossIndex, &capture.restored, &capture.lastSequence, &capture.refused,
          &capture.tooLate, &capture.runs}) {
        field->store(0, std::memory_order_relaxed);
    }
    capture.synchronised.store(0, std::memory_order_relaxed);
    capture.resyncAttempts.store(0, std::memory_order_relaxed);
    // The one capture flag that starts at 1; the other capture fields start at 0.
    capture.firstPacket.store(1, std::memory_order_relaxed);
    capture.holdElementSize.store(0, std::memory_order_relaxed);
    for (CaptureRun& run : capture.run) {
        run.counter.store(0, std::memory_order_relaxed);
        run.index.store(0, std::memory_order_relaxed);
    }
    for (std::atomic<uint64_t>& word : capture.filled) {
        word.store(0, std::memory_order_relaxed);
    }
}

}  // namespace

// The worker thread object, its generation and its wake event are left out on purpose: a worker
// abandoned earlier recognises its successor by the generation, which must therefore not fall
// back.
void SlotConnection::Reset() {
    socket.Close();
    ipAddress.store(0, std::memory_order_relaxed);
    maxUdpPayload = kDefaultMaxUdpPayload;
    // OpenDevice replaces this with 1000 before the first packet of an open.
    packetCounter = 0;
    std::copy(kDefaultExchangeClasses.begin(), kDefaultExchangeClasses.end(), exchangeClasses);
    connectionKey = {};
    keystream = {};
    // The assignment above only restores the object's initial values; this call then sets the
    // starting seed. InitializeDevice repeats it at every open.
    keystream.Reset();
    workerStopRequest.store(0, std::memory_order_relaxed);
    lastReplyTime.store(0, std::memory_order_relaxed);
    ready.store(0, std::memory_order_relaxed);
    // 0 is StartUp::kNotAsked, the first enumerator.
    startUp.store(0, std::memory_order_relaxed);
    outputMode.store(0, std::memory_order_relaxed);
    recordingFlag.store(0, std::memory_order_relaxed);
}

void RequestHandOff::Reset() {
    std::memset(infoRequest, 0, sizeof infoRequest);
    // The pointer is only dropped, not freed, as the hand-off does not own the request's bytes.
    request = nullptr;
    requestLength = 0;
    replyLength = 0;
    requestClass = 0;
    std::memset(replyBuffer, 0, sizeof replyBuffer);
    fileSequence = 0;
}

void SlotFrames::Reset() {
    std::fill(std::begin(frame), std::end(frame), LaserPoint{0, 0, 0, 0, 0, {}, 0});
    // Has to come after the fill, which also covers index 0: the first point takes LaserPoint's
    // own default values, the rest explicit zeros.
    frame[0] = LaserPoint{};
    // One point rather than none, so the current frame is not empty after a reset.
    framePointCount = 1;
    framePointsPerSecond = kDefaultFramePointsPerSecond;
    newFrameFlag = 0;
    streamBufferId = 0;
    std::memset(&compressed, 0, sizeof compressed);
    frameNumber.store(0, std::memory_order_relaxed);
    compressedPending.store(0, std::memory_order_relaxed);
    workerFlags.store(0, std::memory_order_relaxed);
    // Stays 0 until InitializeDevice knows the hardware kind and sets 7 or 9 along with the
    // matching point capacity.
    fullFormBytesPerPoint = 0;
    compressedPointCapacity = 0;
    maxPointsPerSecond = kDefaultMaxPointsPerSecond;
    streamMode.store(0, std::memory_order_relaxed);
}

void SlotStreamBuffers::Reset() {
    for (StreamBuffer& buffer : streamBuffers) {
        buffer.Clear();
    }
    // Both indices start at the same, just cleared buffer.
    sendingBuffer.store(0, std::memory_order_relaxed);
    playingBuffer.store(0, std::memory_order_relaxed);
    replyOption.store(0, std::memory_order_relaxed);
}

void SlotSampleRings::Reset() {
    ResetSampleRing(recordingRing);
    ResetSampleRing(outputRing);
    samplePacingSelector.store(0, std::memory_order_relaxed);
    sampleCatchUp.store(0, std::memory_order_relaxed);
    sampleTick = 0;
    for (std::atomic<uint32_t>& bin : blockLateness) {
        bin.store(0, std::memory_order_relaxed);
    }
    blockLatenessMaxUs.store(0, std::memory_order_relaxed);
    // With length 0 the output ring plays, so the old samples in pauseLoop are not read and need
    // no clearing.
    pauseLoopLength.store(0, std::memory_order_relaxed);
    pauseLoopPosition = 0;
}

void SlotStatistics::Reset() {
    for (ReplyTimeBin& bin : replyTimeHistogram) {
        // The bounds go with the counts, so the histogram has no usable bins until its bounds are
        // written again.
        bin.upperBoundMs = 0;
        bin.count.store(0, std::memory_order_relaxed);
    }
    // The average starts at 1.0 rather than 0. Plain assignment to an atomic, here and for
    // statStartTime, is a sequentially consistent store, stricter than the relaxed ones around it.
    replyTimeAverage = 1.0;
    replyTimeWeight = 0.01;
    statSendCount.store(0, std::memory_order_relaxed);
    statSendReplyRequests.store(0, std::memory_order_relaxed);
    statReceiveCount.store(0, std::memory_order_relaxed);
    statStartTime = 0;
    statDeviceReceiveCount.store(0, std::memory_order_relaxed);
    statDeviceSendCount.store(0, std::memory_order_relaxed);
    statFrameRepetitions.store(0, std::memory_order_relaxed);
    statDebug = 0;
    resetRequest.store(0, std::memory_order_relaxed);
}

void SlotDmx::Reset() {
    std::memset(dmxInput, 0, sizeof dmxInput);
    dmxInputLength = 0;
    std::memset(dmxOutput, 0, sizeof dmxOutput);
    // Makes the first DMX values after a reset count as new, even if they equal the zeros just
    // written.
    dmxOutputSetSinceOpen = false;
    dmxOutputChanged.store(0, std::memory_order_relaxed);
    lastDmxOutputTime = 0;
    dmxAuxAddress = 0;
    dmxOutputAddress = 0;
    dmxAuxSize = 0;
    dmxOutputSize = 0;
    dmxChannel = 0;
}

void DeviceReport::Reset() {
    std::memset(hardwareAddress, 0, sizeof hardwareAddress);
    replyHeaderLength = kReplyHeaderLengthVariant0;
    protocolVariant = 0;
    hardwareKind = 1;
    companionValue = kDefaultCompanionValue;
    streamAreaAddress = kDefaultStreamAreaAddress;
    cpuTemperature = 0;
    configurationBytes[0] = 4;
    configurationBytes[1] = 2;
    deviceClockHz = kFirstGenerationClockHz;
    statusNibbleA.store(0, std::memory_order_relaxed);
    statusNibbleB.store(0, std::memory_order_relaxed);
    deviceStatusWord.store(0, std::memory_order_relaxed);
    statusByte.store(0, std::memory_order_relaxed);
    secondStatusByte.store(0, std::memory_order_relaxed);
    deviceFlags.store(0, std::memory_order_relaxed);
    deviceState.store(0, std::memory_order_relaxed);
    // The members are reset one by one because the atomic firmwareKind rules out assigning a fresh
    // DeviceInformation as a whole.
    info.bootLoaderDate = info.applicationDate = 0;
    info.firmwareKind.store(0, std::memory_order_relaxed);
    std::memset(info.copiedWords, 0, sizeof info.copiedWords);
    std::memset(info.identity, 0, sizeof info.identity);
    info.ramAddress = info.copiedWord40 = info.extraValue = 0;
    info.connectionKeyWord = info.copiedHalfWord46 = 0;
    // Zero would look like a reported value; -1 stands for none.
    info.hardwareId = -1;
    info.dmxPortMode = 0;
    std::memset(deviceValues, 0, sizeof deviceValues);
    fileSystemVariant = kLargeFileRecords;
    // 0 means not yet learned, unlike fileSystemVariant, which starts with the assumption of large
    // records.
    learnedFileSystemVariant.store(0, std::memory_order_relaxed);
    readProtectionLevel = 0;
    writeProtectionWord = 0;
    open.store(0, std::memory_order_relaxed);
    std::memset(identityText, 0, sizeof identityText);
    std::memset(ipText, 0, sizeof ipText);
    std::memset(nameText, 0, sizeof nameText);
}

void StoredSettings::Reset() {
    std::memset(dataSet, 0, sizeof dataSet);
    dataSetAddress = 0;
    dataSetStatus = 0;
    // Both option bits are prohibitions, so 0 leaves sampler output and recorder allowed until the
    // DataSet has been read.
    samplerFlags = 0;
}

}  // namespace vorix
