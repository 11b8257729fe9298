#pragma once
// The record of one open (or parked) device. Sixteen of them exist for the whole run; nothing
// in a slot is allocated after start-up, so the streaming paths never allocate. Fields read by
// other threads without a lock are atomics; everything else is owned by one side as noted.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "devicelink/ExchangeClass.h"
#include "devicelink/Keystream.h"
#include "devicelink/LaserPoint.h"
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

struct DeviceSlot {
    // 1. Connection.
    UdpSocket socket;
    std::atomic<uint32_t> ipAddress;  // network byte order
    uint8_t hardwareAddress[6];
    // 2. Information request buffer.
    uint8_t infoRequest[32];
    // 3.
    uint16_t maxUdpPayload;
    // 4. Last reply to a request, header included (written by the worker before "done").
    uint8_t replyBuffer[kReplyBufferSize];
    // 5.
    ExchangeClass exchangeClasses[kExchangeClassCount];
    // 6. 1,000 after every open; wraps to 0 after 0x7FFFFFFF.
    uint32_t packetCounter;
    // 7.
    uint16_t replyHeaderLength;  // 24 or 32
    uint16_t protocolVariant;    // 0 or 1
    // 8. 1 = the worker must end; the worker clears it on exit.
    std::atomic<uint8_t> workerStopRequest;
    // 9.
    uint8_t hardwareKind;  // 1 first generation, 2 second
    uint16_t companionValue;
    uint32_t streamAreaAddress;
    int16_t cpuTemperature;  // tenths of a degree Celsius
    uint8_t configurationBytes[2];
    uint32_t deviceClockHz;
    // 10. Set once the device finished its start-up in network, DMX or bridge mode.
    std::atomic<uint8_t> ready;
    // 11. Reply status fields of the last request reply.
    std::atomic<uint8_t> statusNibbleA;
    std::atomic<uint8_t> statusNibbleB;
    std::atomic<uint16_t> deviceStatusWord;  // returned by WaitFrameDone
    std::atomic<uint8_t> statusByte;
    std::atomic<uint8_t> secondStatusByte;
    // 12. The current frame (guarded by frameMutex).
    LaserPoint frame[kMaxFramePoints];
    // 13.
    uint16_t framePointCount;
    uint32_t framePointsPerSecond;
    uint16_t newFrameFlag;
    uint16_t streamBufferId;  // 11 bits
    // 14. Recording ring and output ring.
    SampleRing recordingRing;
    SampleRing outputRing;
    // 15. Statistics (worker-owned, read without locks).
    ReplyTimeBin replyTimeHistogram[kHistogramBins];
    std::atomic<double> replyTimeAverage;  // worker writes, monitors read
    double replyTimeWeight;
    std::atomic<uint32_t> statSendCount;
    std::atomic<uint32_t> statSendReplyRequests;
    std::atomic<uint32_t> statReceiveCount;
    uint32_t statStartTime;
    std::atomic<uint32_t> statDeviceReceiveCount;
    std::atomic<uint32_t> statDeviceSendCount;
    std::atomic<uint32_t> statFrameRepetitions;
    uint32_t statDebug;  // never written
    uint16_t deviceValues[16];
    // 16. Buffer being sent and buffer the device plays (indices into streamBuffers).
    std::atomic<uint8_t> sendingBuffer;
    std::atomic<uint8_t> playingBuffer;
    // 17.
    CompressedFrame compressed;
    // 18.
    std::atomic<uint32_t> frameNumber;
    std::atomic<uint8_t> compressedPending;
    std::atomic<uint16_t> workerFlags;  // published by the worker, derived from its states
    // 19.
    StreamBuffer streamBuffers[kStreamBufferCount];
    // 20. Hand-off to the worker (ordered by the request and done events).
    Event requestEvent;
    Event doneEvent;
    const uint8_t* request;
    uint16_t requestLength;
    uint16_t replyLength;
    uint8_t requestClass;
    // 21.
    std::atomic<uint8_t> streamMode;  // 0 plain frames, 1 buffered, 2 sample ring
    // Sample-ring pacing (see SampleOutput.h): the sampler threads set the selector and the
    // catch-up request, the worker counts the ticks.
    std::atomic<uint16_t> samplePacingSelector;  // 0 = 500 blocks/s (+ catch-up), 1 = 800/s
    std::atomic<uint16_t> sampleCatchUp;         // 1 = one extra block wanted
    uint16_t sampleTick;
    std::atomic<uint8_t> dmxOutputChanged;
    uint16_t dmxInputLength;
    uint32_t lastDmxOutputTime;
    // 22. Display fields written by OpenDevice.
    std::atomic<uint8_t> open;
    char identityText[32];
    char ipText[20];
    char nameText[32];
    // 23.
    uint8_t fileSystemVariant;  // 1 small records, 2 large records
    std::atomic<uint16_t> deviceFlags;
    std::atomic<uint8_t> deviceState;
    DeviceInformation info;
    // 24.
    XteaKey connectionKey;
    KeystreamGenerator keystream;
    uint16_t fullFormBytesPerPoint;  // 7 or 9
    uint32_t compressedPointCapacity;
    uint32_t maxPointsPerSecond;
    // 25. Locks and events (auto-reset, created non-signalled).
    std::timed_mutex commandMutex;
    std::mutex frameMutex;
    Event newFrameEvent;
    Event dmxEvent;
    Event bufferDoneEvent;
    Event workerWakeEvent;  // wakes a sleeping worker to see its stop request
    // 26. DMX data.
    uint8_t dmxInput[kDmxInputCapacity];
    uint8_t dmxOutput[kDmxOutputSize];
    uint32_t dmxAuxAddress;
    uint32_t dmxOutputAddress;
    uint16_t dmxAuxSize;
    uint16_t dmxOutputSize;
    uint8_t dmxChannel;
    std::atomic<uint8_t> replyOption;  // set at open while the worker runs
    uint16_t samplerFlags;  // DataSet option flags: bit 0 no sampler output, bit 1 no recorder
    // 27.
    uint16_t fileSequence;
    std::atomic<uint32_t> lastReplyTime;
    std::atomic<uint8_t> outputMode;
    std::atomic<uint8_t> recordingFlag;
    Thread worker;
    // Raised by every worker start: a worker abandoned by a close that outlives its time-out ends
    // as soon as it sees a newer generation instead of sharing the slot with its successor.
    std::atomic<uint32_t> workerGeneration;
    // 28.
    uint8_t dataSet[kDataSetSize];
    uint32_t dataSetAddress;  // flash address of the copy in use, 0 = none
    uint16_t dataSetStatus;
    // Flash protection status as last queried: read-out protection level 0..2 (-1 = the query
    // failed) and the write-protection word (-1 as a word when that query failed).
    int32_t readProtectionLevel;
    uint32_t writeProtectionWord;
    // 29.
    ProjectorCorrection correction;
};

}  // namespace vorix
