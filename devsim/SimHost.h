#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/FirmwareConstants.h"
#include "devsim/CaptureStream.h"
#include "devsim/DelayedSends.h"
#include "devsim/FaultSwitches.h"
#include "devsim/SimDevice.h"
#include "platform/Poller.h"

namespace vorix::devsim {

struct SimHostOptions {
    // Address of the shared discovery socket (network byte order); 0 = any address, which is
    // what receives directed broadcasts.
    uint32_t discoveryAddress = 0;
    uint16_t port = firmware::kDevicePort;
    // Fault switches every device starts with (a device's own settings win), and the seed of
    // the first device's loss draws (the N-th device uses faultSeed + N - 1).
    FaultSettings faults;
    uint64_t faultSeed = 1;
};

// Runs simulated devices in one process on one thread: every device owns a UDP socket bound to
// its own address and the device port, and one shared discovery socket takes the broadcasts.
// All sockets use SO_REUSEADDR so that several hosts (processes) can share the port; unicast
// still reaches the socket bound to the exact device address.
class SimHost {
  public:
    explicit SimHost(std::vector<SimDeviceConfig> devices, SimHostOptions options = {});
    ~SimHost();  // stops a running loop
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Creates and binds every socket; false with a readable reason when one cannot be bound.
    bool Open(std::string& error);
    // Serves datagrams on the calling thread until RequestStop. Open must have succeeded.
    void Run();
    // Open, then Run on a thread of its own.
    bool Start(std::string& error);
    // Asks the loop to end; safe from a signal handler.
    void RequestStop();
    // RequestStop and wait for the thread of Start.
    void Stop();

    size_t deviceCount() const { return devices_.size(); }
    // Counters may be read while the loop runs; anything else only while it is stopped.
    const SimDevice& device(size_t index) const { return *devices_[index].device; }
    // Only while the loop is stopped (Stop joins it): the device's state without a race.
    SimDevice& stoppedDevice(size_t index) { return *devices_[index].device; }
    // Fault switches of a device; may be flipped from any thread while the loop runs.
    FaultSwitches& faults(size_t index) { return *devices_[index].faults; }
    // The device's capture stream: its counters and lost-sample log may be read while the loop
    // runs.
    const CaptureStream& capture(size_t index) const { return *devices_[index].capture; }
    // Card fault switches of a device; may be flipped from any thread while the loop runs.
    SdFaults& sdFaults(size_t index) { return devices_[index].device->files().card().faults(); }
    // Silences a device's setup block reads; may be flipped from any thread while the loop runs.
    void SetSilentSetupReads(size_t index, bool on) {
        devices_[index].device->SetSilentSetupReads(on);
    }

  private:
    struct DeviceEntry {
        std::unique_ptr<SimDevice> device;
        std::unique_ptr<FaultSwitches> faults;
        int fd = -1;
        // Subnet of the interface carrying the device address; a netmask of 0 answers every
        // discovery request (address not found on any interface).
        uint32_t netmask = 0;
        std::unique_ptr<CaptureStream> capture;
        uint64_t captureStartsSeen = 0;
    };

    bool OpenDeviceSocket(DeviceEntry& entry, std::string& error);
    void ServeDevice(DeviceEntry& entry);
    void ServeDiscovery();
    // Sends an answer now or, with the delay switch on, when it is due.
    void Dispatch(DeviceEntry& entry, size_t length, uint32_t address, uint16_t port);
    void SendDueAnswers();
    // Starts or stops the device's capture stream as its control state asks (a start goes to
    // the sender of the record), and sends what is due.
    void FollowCapture(DeviceEntry& entry, uint32_t sender);
    void PumpCaptures();
    uint64_t NextDueNs() const;
    void CloseAll();

    std::vector<DeviceEntry> devices_;
    SimHostOptions options_;
    int discoveryFd_ = -1;
    std::unique_ptr<Poller> poller_;  // set while open
    int wakeFd_ = -1;
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
    // A datagram may be up to 64 KiB; the devices themselves drop anything above their limit.
    std::vector<uint8_t> receiveBuffer_;
    uint8_t answerBuffer_[SimDevice::kMaxAnswer];
    DelayedSends delayed_;
};

}  // namespace vorix::devsim
