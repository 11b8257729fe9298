#pragma once
// The record of one open (or parked) device, in named parts. Sixteen of them exist for the whole
// run; nothing in a slot is allocated after start-up, so the streaming paths never allocate.
// Fields read by other threads without a lock are atomics; everything else is owned by one side
// as noted. Each part's Reset gives it the defaults of a fresh slot; locks, events, the socket
// object and the worker thread object keep their identity.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "devicelink/ExchangeClass.h"
#include "devicelink/Keystream.h"
#include "devicelink/LaserPoint.h"
#include "devicelink/PackedSample.h"
#include "devicelink/ProjectorCorrection.h"
#include "devicelink/SampleRing.h"
#include "devicelink/StreamBuffer.h"
#include "devicelink/Xtea.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/UdpSocket.h"

namespace vorix {

inline constexpr int kSlotCount = 16;
inline constexpr int kMaxFramePoints = 10000;
inline constexpr uint16_t kDefaultMaxUdpPayload = 1472;
inline constexpr size_t kReplyBufferSize = 1600;
inline constexpr int kStreamBufferCount = 32;
inline constexpr int kHistogramBins = 15;
inline constexpr size_t kDataSetSize = 2048;
inline constexpr size_t kDmxOutputSize = 513;
inline constexpr size_t kDmxInputCapacity = 1024;
inline constexpr uint32_t kDefaultStreamAreaAddress = 0x20005C90u;
inline constexpr uint32_t kDefaultMaxPointsPerSecond = 655350;

struct ReplyTimeBin {
    uint32_t upperBoundMs;
    std::atomic<uint32_t> count;
};

// The device-information reply as kept in the slot.
struct DeviceInformation {
    uint32_t bootLoaderDate;
    uint32_t applicationDate;
    std::atomic<uint32_t> firmwareKind;  // read by SlotOfDevice in any thread
    uint32_t copiedWords[3];             // payload 12, 16, 20
    uint32_t identity[3];                // unmasked
    uint32_t ramAddress;                 // staging and stream parameter area
    uint32_t copiedWord40;
    uint16_t connectionKeyWord;
    uint16_t copiedHalfWord46;
    uint32_t extraValue;  // payload 68, newer firmware
    int32_t hardwareId;   // -1 = not reported
    uint8_t dmxPortMode;
};

// The connection to the device and the worker that owns it. The socket and the worker's thread,
// generation and wake event keep their identity over Reset (the socket is closed).
struct SlotConnection {
    UdpSocket socket;
    std::atomic<uint32_t> ipAddress;  // network byte order, set when the open succeeds
    uint16_t maxUdpPayload;           // 1,472 by default
    uint32_t packetCounter;           // 1,000 after every open; wraps to 0 after 0x7FFFFFFF
    ExchangeClass exchangeClasses[kExchangeClassCount];
    XteaKey connectionKey;
    KeystreamGenerator keystream;
    std::atomic<uint8_t> workerStopRequest;  // 1 = the worker must end; it clears it on exit
    Thread worker;
    // Raised by every worker start: a worker abandoned by a close that outlives its time-out ends
    // as soon as it sees a newer generation instead of sharing the slot with its successor.
    std::atomic<uint32_t> workerGeneration;
    Event workerWakeEvent;  // wakes a sleeping worker to see its stop request
    std::atomic<uint32_t> lastReplyTime;
    // Set once the device finished its start-up in network, DMX or bridge mode.
    std::atomic<uint8_t> ready;
    std::atomic<uint8_t> startUp;  // a StartUp (DeviceOpen.h), written by the open
    std::atomic<uint8_t> outputMode;
    std::atomic<uint8_t> recordingFlag;

    void Reset();  // zero, 1,472-byte payload, default exchange classes, keystream seed
};

// A command's request handed to the worker and the reply it gets back. The command mutex keeps
// one request in flight; the request and done events order the hand-off.
struct RequestHandOff {
    std::timed_mutex commandMutex;
    Event requestEvent;
    Event doneEvent;
    uint8_t infoRequest[32];  // the device-information request being sent
    const uint8_t* request;
    uint16_t requestLength;
    uint16_t replyLength;
    uint8_t requestClass;
    // Last reply to a request, header included (written by the worker before "done").
    uint8_t replyBuffer[kReplyBufferSize];
    uint16_t fileSequence;  // file-command sequence number

    void Reset();  // zero; the mutex and the events stay (ResetSlot clears the events)
};

// The current frame and its compressed form. frameMutex guards the frame, the sample ring
// bounds and the DMX values.
struct SlotFrames {
    std::mutex frameMutex;
    Event newFrameEvent;
    LaserPoint frame[kMaxFramePoints];
    uint16_t framePointCount;
    uint32_t framePointsPerSecond;
    uint16_t newFrameFlag;
    uint16_t streamBufferId;  // 11 bits
    CompressedFrame compressed;
    std::atomic<uint32_t> frameNumber;  // +1 per accepted WriteFrame
    std::atomic<uint8_t> compressedPending;
    std::atomic<uint16_t> workerFlags;  // published by the worker, derived from its states
    uint16_t fullFormBytesPerPoint;     // 7 or 9
    uint32_t compressedPointCapacity;
    uint32_t maxPointsPerSecond;
    std::atomic<uint8_t> streamMode;  // 0 plain frames, 1 buffered, 2 sample ring

    void Reset();  // one dark centred point at 10,000 points per second
};

// The frames on their way to the device and the one it plays.
struct SlotStreamBuffers {
    StreamBuffer streamBuffers[kStreamBufferCount];
    std::atomic<uint8_t> sendingBuffer;  // indices into streamBuffers
    std::atomic<uint8_t> playingBuffer;
    std::atomic<uint8_t> replyOption;  // set at open while the worker runs
    Event bufferDoneEvent;

    void Reset();
};

// Recording ring and output ring with the worker's pacing of sample blocks. The sampler threads
// set the selector and the catch-up request, the worker counts the ticks.
struct SlotSampleRings {
    SampleRing recordingRing;
    SampleRing outputRing;
    std::atomic<uint16_t> samplePacingSelector;  // 0 = 500 blocks/s (+ catch-up), 1 = 800/s
    std::atomic<uint16_t> sampleCatchUp;         // 1 = one extra block wanted
    uint16_t sampleTick;
    // How late each sample block left against the 1 ms tick that made it due, written by the
    // worker for the load programs: bin i counts blocks i * kLatenessBinUs .. (i + 1) *
    // kLatenessBinUs - 1 us late, the last bin every later one; the largest lateness apart.
    static constexpr int kLatenessBins = 400;
    static constexpr uint32_t kLatenessBinUs = 50;
    std::atomic<uint32_t> blockLateness[kLatenessBins];
    std::atomic<uint32_t> blockLatenessMaxUs;
    // A paused show repeats this loop of samples, already corrected, instead of draining the
    // output ring (whose counters then stand still). The length is set and cleared under
    // frameMutex; 0 = the ring plays. The loop holds at least one block when set.
    static constexpr uint32_t kPauseLoopCapacity = 30000;
    PackedSample pauseLoop[kPauseLoopCapacity];
    std::atomic<uint32_t> pauseLoopLength;
    uint32_t pauseLoopPosition;  // next sample of the loop to send, under frameMutex

    void Reset();  // empty rings over the whole capacity, 6-byte elements
};

// Link statistics: the worker writes them, monitors read them without a lock.
struct SlotStatistics {
    ReplyTimeBin replyTimeHistogram[kHistogramBins];
    std::atomic<double> replyTimeAverage;
    double replyTimeWeight;
    std::atomic<uint32_t> statSendCount;
    std::atomic<uint32_t> statSendReplyRequests;
    std::atomic<uint32_t> statReceiveCount;
    std::atomic<uint32_t> statStartTime;
    std::atomic<uint32_t> statDeviceReceiveCount;
    std::atomic<uint32_t> statDeviceSendCount;
    std::atomic<uint32_t> statFrameRepetitions;
    uint32_t statDebug;  // never written
    // Set by a monitor ("Reset Statistic"); the worker, the statistics' only writer, zeroes its
    // counters and the start time at its next wake and clears it.
    std::atomic<uint8_t> resetRequest;

    void Reset();  // zero, average 1.0 with weight 0.01
};

// DMX input as the device reports it and DMX output as the program sets it.
struct SlotDmx {
    Event dmxEvent;
    uint8_t dmxInput[kDmxInputCapacity];
    uint16_t dmxInputLength;
    uint8_t dmxOutput[kDmxOutputSize];
    // Guarded by frameMutex. False after every open, so that the first values set for a device
    // always go out, whatever an earlier occupant of the slot was sent.
    bool dmxOutputSetSinceOpen;
    std::atomic<uint8_t> dmxOutputChanged;
    uint32_t lastDmxOutputTime;
    uint32_t dmxAuxAddress;
    uint32_t dmxOutputAddress;
    uint16_t dmxAuxSize;
    uint16_t dmxOutputSize;
    uint8_t dmxChannel;

    void Reset();  // zero; the event stays
};

// What the device told the program about itself (information reply, reply headers, flash
// protection) and the texts shown for it. Every open starts it afresh.
struct DeviceReport {
    uint8_t hardwareAddress[6];
    // 24 or 32, and 0 or 1: written by every information query, also while the worker reads
    // them for the replies it receives.
    std::atomic<uint16_t> replyHeaderLength;
    std::atomic<uint16_t> protocolVariant;
    uint8_t hardwareKind;  // 1 first generation, 2 second
    uint16_t companionValue;
    uint32_t streamAreaAddress;
    int16_t cpuTemperature;  // tenths of a degree Celsius
    uint8_t configurationBytes[2];
    uint32_t deviceClockHz;
    // Reply status fields of the last request reply.
    std::atomic<uint8_t> statusNibbleA;
    std::atomic<uint8_t> statusNibbleB;
    std::atomic<uint16_t> deviceStatusWord;  // returned by WaitFrameDone
    std::atomic<uint8_t> statusByte;
    std::atomic<uint8_t> secondStatusByte;
    std::atomic<uint16_t> deviceFlags;
    std::atomic<uint8_t> deviceState;
    DeviceInformation info;
    uint16_t deviceValues[16];
    uint8_t fileSystemVariant;  // 1 small records, 2 large records
    // The variant the device's answer to opening the root folder showed (1 or 2); 0 until one
    // did. It belongs to this open: a reused slot starts unknown again.
    std::atomic<uint8_t> learnedFileSystemVariant;
    // Flash protection status as last queried: read-out protection level 0..2 (-1 = the query
    // failed) and the write-protection word (-1 as a word when that query failed).
    int32_t readProtectionLevel;
    uint32_t writeProtectionWord;
    // Display fields written by OpenDevice before the handle is published.
    std::atomic<uint8_t> open;
    char identityText[32];
    char ipText[20];
    char nameText[32];

    void Reset();  // 24-byte header, kind 1, 24 MHz, HardwareId -1, file-system variant 2
};

// The device's stored settings (DataSet) as read at the open.
struct StoredSettings {
    uint8_t dataSet[kDataSetSize];
    uint32_t dataSetAddress;  // flash address of the copy in use, 0 = none
    uint16_t dataSetStatus;
    uint16_t samplerFlags;  // DataSet option flags: bit 0 no sampler output, bit 1 no recorder

    void Reset();
};

// The record of one open (or parked) device.
struct DeviceSlot {
    SlotConnection connection;
    RequestHandOff handOff;
    SlotFrames frames;
    SlotStreamBuffers streams;
    SlotSampleRings samples;
    SlotStatistics statistics;
    SlotDmx dmx;
    DeviceReport device;
    StoredSettings settings;
    ProjectorCorrection correction;  // kept over close and reopen
};

}  // namespace vorix
