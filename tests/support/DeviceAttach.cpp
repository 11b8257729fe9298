/*
 * Moves device slots in and out of the attached state over loopback sockets, and lets a gtest
 * fixture own the simulated host that answers them. Attaching goes from socket to transport worker
 * to information query, and only then publishes the address, the flags and the handle map;
 * detaching stops the worker first and closes the socket last. The fixture remembers the slots it
 * attached, so that TearDown detaches them before it stops the host.
 */
#include "support/DeviceAttach.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <utility>

#include "devicelink/DeviceInfoCommand.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/Transport.h"

namespace vorix::testing {
namespace {

constexpr uint32_t kFirstPacketCounter = 1000;
constexpr uint32_t kWorkerStopTimeoutMs = 3000;

}  // namespace

uint32_t LoopbackAddress(uint8_t lastByte) {
    return htonl(0x7F000000u | lastByte);
}

std::vector<devsim::SimDeviceConfig> LoopbackDevices(uint8_t firstByte, int count) {
    std::vector<devsim::SimDeviceConfig> configs;
    for (int d = 0; d < count; ++d) {
        // The cast wraps after 255, so firstByte + count must stay at 256 or below: 250 with count
        // 6 ends at 255, a seventh device would get 0.
        const uint8_t lastByte = static_cast<uint8_t>(firstByte + d);
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(lastByte);
        config.address = LoopbackAddress(lastByte);
        configs.push_back(config);
    }
    return configs;
}

int AttachSlot(int slotIndex, uint32_t address, uint32_t openOptions) {
    InitDeviceLink();
    ResetSlot(slotIndex);
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.connection.packetCounter = kFirstPacketCounter;
    if (!ConnectDeviceSocket(slotIndex, address)) {
        return -1;
    }
    if (!StartTransportWorker(slotIndex)) {
        slot.connection.socket.Close();
        return -1;
    }
    const int result = QueryDeviceInfo(slotIndex, openOptions);
    slot.connection.ipAddress.store(address, std::memory_order_relaxed);
    // The release store follows the relaxed address store, so a thread that reads ready with
    // acquire also sees the address.
    slot.connection.ready.store(1, std::memory_order_release);
    slot.device.open.store(1, std::memory_order_release);
    Devices().slotMap[slotIndex].store(slotIndex + 1, std::memory_order_release);
    RebuildReverseMap();
    return result;
}

void DetachSlot(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    StopTransportWorker(slotIndex, kWorkerStopTimeoutMs);
    Devices().slotMap[slotIndex].store(kNoDevice, std::memory_order_release);
    RebuildReverseMap();
    slot.device.open.store(0, std::memory_order_release);
    slot.connection.ready.store(0, std::memory_order_release);
    slot.connection.socket.Close();
}

void AttachedDeviceTest::TearDown() {
    for (int slotIndex : attached_) {
        // DetachSlot rather than Detach, which would erase from attached_ while this loop walks
        // it.
        DetachSlot(slotIndex);
    }
    attached_.clear();
    StopHost();
}

::testing::AssertionResult AttachedDeviceTest::StartHost(
    std::vector<devsim::SimDeviceConfig> devices) {
    StopHost();
    host_ = std::make_unique<devsim::SimHost>(std::move(devices));
    std::string error;
    if (!host_->Start(error)) {
        return ::testing::AssertionFailure() << "simulated host: " << error;
    }
    return ::testing::AssertionSuccess();
}

void AttachedDeviceTest::StopHost() {
    if (host_) {
        // The host object is kept after stopping, so host() can still be used.
        host_->Stop();
    }
}

int AttachedDeviceTest::Attach(int slotIndex, uint32_t address, uint32_t openOptions) {
    const int result = AttachSlot(slotIndex, address, openOptions);
    if (result >= 0 &&
        std::find(attached_.begin(), attached_.end(), slotIndex) == attached_.end()) {
        attached_.push_back(slotIndex);
    }
    return result;
}

void AttachedDeviceTest::Detach(int slotIndex) {
    DetachSlot(slotIndex);
    attached_.erase(std::remove(attached_.begin(), attached_.end(), slotIndex), attached_.end());
}

}  // namespace vorix::testing
