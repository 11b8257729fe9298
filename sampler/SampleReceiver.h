#pragma once
// The sample receiver: a thread that takes the capture packets arriving on UDP port 41955 and
// hands them to the sampler. It listens on all local addresses unless the [Global] key
// "Sampler_Interface" names one.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/UdpSocket.h"

namespace vorix {
class IniFile;
}

namespace vorix::sampler {

class Sampler;

inline constexpr uint16_t kSampleReceivePort = 41955;
inline constexpr size_t kSampleReceiveLength = 1600;

// The address of "Sampler_Interface" in [Global] (network byte order); 0 = all addresses, also
// for a value that is no IPv4 address.
uint32_t SamplerInterfaceAddress(const IniFile& settings);

class SampleReceiver {
  public:
    explicit SampleReceiver(Sampler& sampler) : sampler_(sampler) {}
    ~SampleReceiver() { Stop(); }
    SampleReceiver(const SampleReceiver&) = delete;
    SampleReceiver& operator=(const SampleReceiver&) = delete;

    // Binds and starts the thread; false with the reason when the port cannot be bound.
    bool Start(uint32_t address, uint16_t port, std::string& error);
    // Sets the stop request and waits for the thread.
    void Stop();
    bool running() const { return thread_.joinable(); }

    uint64_t datagrams() const { return datagrams_.load(std::memory_order_relaxed); }

  private:
    void Loop();

    Sampler& sampler_;
    UdpSocket socket_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> datagrams_{0};
};

}  // namespace vorix::sampler
