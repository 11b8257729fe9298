#pragma once
// Network faults a simulated device can be switched into, to test how the computer copes:
// losing a share of datagrams in either direction, answering late, falling silent, and
// answering with a reply of the wrong length. Tests flip them while the host runs: every
// setter is a relaxed atomic store and may be called from any thread; the host thread alone
// draws the random numbers.
#include <atomic>
#include <cstdint>
#include <optional>
#include <random>

namespace vorix::devsim {

// Start values of the switches (from the command line); unset fields keep what is there.
struct FaultSettings {
    std::optional<double> dropIn;     // share 0..1 of arriving datagrams lost
    std::optional<double> dropOut;    // share 0..1 of answers lost
    std::optional<uint32_t> delayMs;  // every answer goes out this much later
    std::optional<int> lengthDelta;   // replies cut (negative) or padded with zeros (positive)
    // Capture packets (sent while the device captures):
    std::optional<double> sampleLoss;       // share 0..1 of capture packets lost
    std::optional<int> sampleRepeatMs;      // a lost packet is sent again as a repeat this
                                            // much later (-1: never)
    std::optional<uint32_t> sampleReorder;  // packets held back by up to this many periods
    std::optional<double> sampleBadFormat;  // share sent with unknown format bits
    std::optional<double> sampleShort;      // share cut short (half their samples missing)
    // Card faults (see SdFaults): the byte a write is cut short at, whether every time, and the
    // byte reads fail from.
    std::optional<int64_t> sdShortWriteAt;
    std::optional<bool> sdShortWriteAlways;
    std::optional<int64_t> sdReadFailsAt;
    // Setup block reads neither answered nor seen (see SimDevice::SetSilentSetupReads).
    std::optional<bool> silentSetupReads;
};

class FaultSwitches {
  public:
    explicit FaultSwitches(uint64_t seed = 1) : random_(seed) {}

    void Apply(const FaultSettings& settings);

    void SetDropIn(double share) { dropIn_.store(share, std::memory_order_relaxed); }
    void SetDropOut(double share) { dropOut_.store(share, std::memory_order_relaxed); }
    void SetDelayMs(uint32_t ms) { delayMs_.store(ms, std::memory_order_relaxed); }
    void SetLengthDelta(int delta) { lengthDelta_.store(delta, std::memory_order_relaxed); }
    void SetSampleLoss(double share) { sampleLoss_.store(share, std::memory_order_relaxed); }
    void SetSampleRepeatMs(int ms) { sampleRepeatMs_.store(ms, std::memory_order_relaxed); }
    void SetSampleReorder(uint32_t depth) {
        sampleReorder_.store(depth, std::memory_order_relaxed);
    }
    void SetSampleBadFormat(double share) {
        sampleBadFormat_.store(share, std::memory_order_relaxed);
    }
    void SetSampleShort(double share) { sampleShort_.store(share, std::memory_order_relaxed); }
    // Silent until switched back.
    void SetSilent(bool silent) { silent_.store(silent, std::memory_order_relaxed); }
    // Silent for ms from now (in addition to SetSilent).
    void SilentFor(uint32_t ms);

    double dropIn() const { return dropIn_.load(std::memory_order_relaxed); }
    double dropOut() const { return dropOut_.load(std::memory_order_relaxed); }
    uint32_t delayMs() const { return delayMs_.load(std::memory_order_relaxed); }
    int lengthDelta() const { return lengthDelta_.load(std::memory_order_relaxed); }
    double sampleLoss() const { return sampleLoss_.load(std::memory_order_relaxed); }
    int sampleRepeatMs() const { return sampleRepeatMs_.load(std::memory_order_relaxed); }
    uint32_t sampleReorder() const { return sampleReorder_.load(std::memory_order_relaxed); }
    double sampleBadFormat() const { return sampleBadFormat_.load(std::memory_order_relaxed); }
    double sampleShort() const { return sampleShort_.load(std::memory_order_relaxed); }
    bool Silent() const;

    // Host thread: decide the fate of one datagram (and count it when lost).
    bool LoseIncoming();
    bool LoseOutgoing();

    uint64_t lostIncoming() const { return lostIn_.load(std::memory_order_relaxed); }
    uint64_t lostOutgoing() const { return lostOut_.load(std::memory_order_relaxed); }

  private:
    bool Draw(double share);

    std::atomic<double> dropIn_{0.0};
    std::atomic<double> dropOut_{0.0};
    std::atomic<uint32_t> delayMs_{0};
    std::atomic<int> lengthDelta_{0};
    std::atomic<double> sampleLoss_{0.0};
    std::atomic<int> sampleRepeatMs_{-1};
    std::atomic<uint32_t> sampleReorder_{0};
    std::atomic<double> sampleBadFormat_{0.0};
    std::atomic<double> sampleShort_{0.0};
    std::atomic<bool> silent_{false};
    std::atomic<int64_t> silentUntilNs_{0};
    std::atomic<uint64_t> lostIn_{0};
    std::atomic<uint64_t> lostOut_{0};
    std::mt19937_64 random_;
};

}  // namespace vorix::devsim
