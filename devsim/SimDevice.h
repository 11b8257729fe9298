#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/Keystream.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/Packets.h"
#include "devicelink/Xtea.h"
#include "devsim/ControlState.h"
#include "devsim/DeviceMemory.h"
#include "devsim/DmxPort.h"
#include "devsim/FileCommandServer.h"
#include "devsim/FirmwareRestart.h"
#include "devsim/FlashController.h"
#include "devsim/MemoryCommands.h"
#include "devsim/SampleReceiver.h"
#include "devsim/SetupBlock.h"
#include "devsim/SimDeviceConfig.h"
#include "devsim/StoredAnimations.h"
#include "devsim/StreamReceiver.h"

namespace vorix::devsim {

// Snapshot of what a device has seen; readable from any thread while the device runs.
struct SimDeviceCounters {
    uint64_t received = 0;          // every datagram handed to the device
    uint64_t answered = 0;          // replies and discovery answers produced
    uint64_t discoveryAnswers = 0;  // of which discovery answers
    uint64_t ignored = 0;           // too short, too long or not unprotectable
    uint64_t unknownCommands = 0;   // unprotected fine but not a command this firmware knows
    uint64_t silent = 0;            // requests that did not ask for a reply
    // What the computer streamed, by kind (taken packets only; drops are not counted).
    uint64_t keepAlives = 0;          // command 0 without payload
    uint64_t emptyStreamPackets = 0;  // command 26, fragment index 31
    uint64_t streamFragments = 0;     // command 26 carrying point data
    uint64_t completeBuffers = 0;     // stream buffers whose fragments all arrived
    uint64_t dmxOutputWrites = 0;     // DMX output values taken
    int64_t lastDmxOutputAtUs = 0;    // steady clock when the latest of them arrived
    uint64_t sampleBlocks = 0;        // sample blocks taken
    uint8_t deviceState = 0;          // the state the device reports
};

// A request that asked for a reply, as the exchange log keeps it: command, and for a system
// command its sub-command and first two parameters (an erase's page, a program's destination).
struct ExchangeRecord {
    uint8_t command = 0;
    int sub = -1;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
};

// Where an answer goes: back to the sender's port, or (discovery) to the port the request names.
struct DeviceAnswer {
    size_t length = 0;  // 0 = nothing to send
    uint16_t port = 0;  // 0 = the sender's port
};

// One simulated interface: the firmware's datagram handling without any socket, so that the
// protocol can be exercised byte for byte. Not thread-safe except for the counters; a host
// drives one device from one thread.
class SimDevice {
  public:
    // Where the application image starts, and where in it its firmware number lies.
    static constexpr uint32_t kApplicationImageAddress = 0x08008000;
    static constexpr uint32_t kFirmwareNumberOffset = 392;
    // Receive buffer of the firmware; longer datagrams are dropped unread.
    static constexpr size_t kMaxDatagram = wire::kMaxDatagramLength;
    // Capacity HandleDatagram needs in its output buffer.
    static constexpr size_t kMaxAnswer = wire::kMaxDatagramLength;

    explicit SimDevice(SimDeviceConfig config);
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const SimDeviceConfig& config() const { return config_; }
    // Reply-header length this device's firmware uses (24 or 32).
    uint16_t replyHeaderLength() const { return headerLength_; }
    // True when the information reply carries the extended fields (232 bytes).
    bool extendedInfo() const;

    // Handles one datagram that arrived on the device port; out needs kMaxAnswer bytes.
    DeviceAnswer HandleDatagram(const uint8_t* in, size_t length, uint8_t* out);

    // Builds the discovery answer (88 or 152 bytes, as configured) into out; 0 (nothing to
    // send) while the device restarts.
    size_t BuildDiscoveryAnswer(uint8_t* out);

    SimDeviceCounters counters() const;

    // Requests that asked for a reply so far, and their log when the configuration asks for it.
    uint64_t exchanges() const { return exchanges_.load(std::memory_order_relaxed); }
    const std::vector<ExchangeRecord>& exchangeLog() const { return exchangeLog_; }
    bool poweredOff() const { return poweredOff_.load(std::memory_order_relaxed); }

    // Power-on after a cut of another device of this configuration: only its flash survives;
    // the boot loader starts when that flash changed since its last lock or application start.
    // Before the device serves anything.
    void PowerOnWithFlashOf(const SimDevice& cut);

    // Memory, flash, setup block and control state, for tests and tools; not thread-safe.
    DeviceMemory& memory() { return memory_; }
    const DeviceMemory& memory() const { return memory_; }
    const FlashController& flash() const { return flash_; }
    const FirmwareRestart& restart() const { return restart_; }
    const SetupBlock& setupBlock() const { return setupBlock_; }
    // Setup block reads (sub 2) are neither answered nor seen while on; any thread.
    void SetSilentSetupReads(bool on) { silentSetupReads_.store(on, std::memory_order_relaxed); }
    bool silentSetupReads() const { return silentSetupReads_.load(std::memory_order_relaxed); }
    const ControlState& control() const { return control_; }
    // What the stand-alone player would play from the animation area now; not thread-safe.
    StoredAnimations storedAnimations() const { return ReadStoredAnimations(memory_); }

    // Point stream and play-out, sample stream, DMX line and SD card; not thread-safe.
    StreamReceiver& stream() { return stream_; }
    FramePlayer& player() { return stream_.player(); }
    const SampleReceiver& samples() const { return samples_; }
    DmxPort& dmx() { return dmx_; }
    FileCommandServer& files() { return files_; }

  private:
    // Runs the command of an unprotected request; writes the complete reply (header included)
    // and returns its length, 0 when the command has no reply.
    size_t ExecuteRequest(const wire::CommonHeader& header, const uint8_t* request, size_t length,
                          uint8_t* out);
    size_t AnswerDeviceInfo(const ReplyHeader& replyHeader, const uint8_t* request, size_t length,
                            uint8_t* out);
    size_t AnswerKeepAlive(const ReplyHeader& replyHeader, const uint8_t* request, size_t length,
                           uint8_t* out);
    size_t AnswerControl(uint32_t counter, const uint8_t* request, size_t length, uint8_t* out);
    // SimDeviceStreams.cpp: point stream, sample blocks, DMX output, file commands.
    size_t AnswerStream(const wire::CommonHeader& header, const uint8_t* request, size_t length,
                        uint8_t* out);
    size_t TakeSampleBlock(const uint8_t* request, size_t length);
    size_t AnswerDmxOutput(const wire::CommonHeader& header, const ReplyHeader& replyHeader,
                           const uint8_t* request, size_t length, uint8_t* out);
    size_t AnswerFileCommand(const ReplyHeader& replyHeader, const uint8_t* request, size_t length,
                             uint8_t* out);
    // A bare reply, or one with the DMX input section when the reply option asks for it.
    size_t AnswerWithDmxInput(uint8_t replyOption, const ReplyHeader& replyHeader, uint8_t* out);
    // Lets a pending restart run its course; false while the device is restarting.
    bool Awake();
    // The application's firmware number from offset 392 of the flashed image, when there is one.
    void TakeFirmwareNumberFromFlash();
    // Which firmware a power-on starts, from the flash.
    void PowerOn();
    DeviceAnswer CutPower(const wire::CommonHeader& header, size_t length, uint8_t* out);
    void RecordExchange(const wire::CommonHeader& header, size_t length);
    uint64_t NowMs() const;
    ReplyHeader MakeReplyHeader(uint32_t counter);
    uint16_t StatusHigh() const;
    ProtectionContext Protection() { return {keystream_, packetKey_, connectionKey_}; }

    SimDeviceConfig config_;
    uint16_t headerLength_;
    KeystreamGenerator keystream_;
    XteaKey packetKey_;
    // Zero until the first information exchange, as on the computer's freshly reset slot.
    XteaKey connectionKey_{};
    uint8_t scratch_[kMaxDatagram];

    DeviceMemory memory_;
    MemoryCommands memoryCommands_{memory_};
    FirmwareRestart restart_;
    FlashController flash_;
    SetupBlock setupBlock_;
    ControlState control_;

    StreamReceiver stream_;
    SampleReceiver samples_;
    DmxPort dmx_;
    FileCommandServer files_;

    std::atomic<uint64_t> exchanges_{0};
    std::atomic<bool> poweredOff_{false};
    std::vector<ExchangeRecord> exchangeLog_;
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> answered_{0};
    std::atomic<uint64_t> discoveryAnswers_{0};
    std::atomic<uint64_t> ignored_{0};
    std::atomic<bool> silentSetupReads_{false};
    std::atomic<uint64_t> unknownCommands_{0};
    std::atomic<uint64_t> silent_{0};
    std::atomic<uint64_t> keepAlives_{0};
    std::atomic<uint64_t> emptyStreamPackets_{0};
    std::atomic<uint64_t> streamFragments_{0};
    std::atomic<uint64_t> completeBuffers_{0};
    std::atomic<uint64_t> dmxOutputWrites_{0};
    std::atomic<int64_t> lastDmxOutputAtUs_{0};
    std::atomic<uint64_t> sampleBlocks_{0};
    std::atomic<uint8_t> deviceState_{0};
};

}  // namespace vorix::devsim
