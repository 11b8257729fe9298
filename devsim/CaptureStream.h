#pragma once
// What a capturing device sends: capture packets at the configured rate to the computer that
// started the capture, with the capture fault switches applied (loss with optional repeats,
// reordering, unknown format bits, short datagrams). Driven by the host thread through Pump;
// the counters and the log of samples lost for good may be read from any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "devicelink/CapturePackets.h"
#include "devsim/CaptureSignal.h"
#include "devsim/FaultSwitches.h"
#include "devsim/SimDeviceConfig.h"

namespace vorix::devsim {

// A run of stream indices that never reached the computer in a usable packet.
struct LostSamples {
    uint32_t firstIndex = 0;
    uint32_t count = 0;
    bool operator==(const LostSamples&) const = default;
};

class CaptureStream {
  public:
    using Send = std::function<void(const uint8_t* datagram, size_t length)>;

    CaptureStream(const CaptureSettings& settings, uint64_t seed);

    // Starts sending to address (network byte order) at the configured port. A stream that
    // ran before goes on with the index the time since it stopped has reached.
    void Start(uint32_t address, uint64_t nowNs, uint32_t deviceMs);
    void Stop(uint64_t nowNs);
    bool running() const { return running_; }
    uint32_t address() const { return address_; }
    uint16_t port() const { return settings_.port; }
    const CaptureSignal& signal() const { return signal_; }
    uint16_t samplesPerPacket() const { return perPacket_; }

    // When something is next due (steady ns); 0 when stopped and nothing is held back.
    uint64_t NextDueNs() const;
    // Sends every packet due by nowNs (and every held-back one now due) through send.
    void Pump(uint64_t nowNs, const FaultSwitches& faults, const Send& send);

    uint64_t packetsSent() const { return packetsSent_.load(std::memory_order_relaxed); }
    uint64_t samplesProduced() const { return samplesProduced_.load(std::memory_order_relaxed); }
    // Index of the next sample to be produced.
    uint32_t nextIndex() const { return nextIndex_.load(std::memory_order_relaxed); }
    std::vector<LostSamples> lostForGood() const;

  private:
    struct Held {
        bool repeat = false;  // a repeat of a lost packet: may itself be lost
        uint32_t firstIndex = 0;
        uint16_t count = 0;
        std::vector<uint8_t> bytes;
    };

    uint64_t PacketDueNs(uint64_t packet) const;
    void Produce(uint64_t dueNs, const FaultSwitches& faults, const Send& send);
    void Lose(uint32_t firstIndex, uint16_t count);
    bool Draw(double share);

    CaptureSettings settings_;
    CaptureSignal signal_;
    uint16_t perPacket_;
    std::mt19937_64 random_;
    bool running_ = false;
    bool started_ = false;
    uint32_t address_ = 0;
    uint64_t startNs_ = 0;
    uint64_t stoppedNs_ = 0;
    uint32_t startDeviceMs_ = 0;
    uint64_t packetsSinceStart_ = 0;
    uint32_t sequence_ = 0;
    std::atomic<uint32_t> nextIndex_{0};
    std::multimap<uint64_t, Held> held_;  // by release time
    std::vector<uint8_t> plain_;
    std::vector<uint8_t> packet_;
    std::atomic<uint64_t> packetsSent_{0};
    std::atomic<uint64_t> samplesProduced_{0};
    mutable std::mutex lostMutex_;
    std::vector<LostSamples> lost_;
};

}  // namespace vorix::devsim
