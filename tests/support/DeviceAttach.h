#pragma once
// Test fixture: simulated devices served in-process on 127.0.0.x and attached to device slots
// the way opening a device does (socket, transport worker, information query, ready and open,
// handle mapped), so that commands can be run against them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "devsim/SimDeviceConfig.h"
#include "devsim/SimHost.h"

namespace vorix::testing {

// 127.0.0.lastByte in network byte order.
uint32_t LoopbackAddress(uint8_t lastByte);

// count default devices on 127.0.0.firstByte and up, each with an identity of its own address,
// so that the process-wide watchdog never takes one for a device another test parked.
std::vector<devsim::SimDeviceConfig> LoopbackDevices(uint8_t firstByte, int count);

// Attaches slotIndex to the device at address: InitDeviceLink, ResetSlot, packet counter 1,000,
// ConnectDeviceSocket, StartTransportWorker, QueryDeviceInfo(openOptions), then ready 1, open 1
// and handle slotIndex + 1 mapped whatever the query answered. Returns the query's result, or
// -1 when the socket or the worker could not start (nothing is attached then).
int AttachSlot(int slotIndex, uint32_t address, uint32_t openOptions = 0);

// Stops the slot's worker (3,000 ms at most), unmaps its handle and closes its socket.
void DetachSlot(int slotIndex);

class AttachedDeviceTest : public ::testing::Test {
  protected:
    void TearDown() override;

    // Starts a host serving these devices (replacing a running one).
    ::testing::AssertionResult StartHost(std::vector<devsim::SimDeviceConfig> devices);
    // Stops the host: its devices fall silent, attached slots stay attached.
    void StopHost();
    devsim::SimHost& host() { return *host_; }

    // AttachSlot, remembered for TearDown.
    int Attach(int slotIndex, uint32_t address, uint32_t openOptions = 0);
    void Detach(int slotIndex);

  private:
    std::unique_ptr<devsim::SimHost> host_;
    std::vector<int> attached_;
};

}  // namespace vorix::testing
