#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "devicelink/ConfigBlock.h"
#include "devsim/SimDeviceConfig.h"

namespace vorix::devsim {

// The device's configuration record as the firmware keeps it in flash (size, copy addresses,
// write counter, stored-address flag and the integrity rule: devicelink/ConfigBlock.h).

// Byte offsets of the further fields the simulated firmware fills in.
namespace dataset {
inline constexpr size_t kTimestamp = 12;       // u32 Unix seconds of the last write
inline constexpr size_t kArtNetUniverse = 38;  // u16, the device's own Art-Net universe
inline constexpr size_t kOptionFlags = 40;     // u16, sampler roles
inline constexpr size_t kIpAddress = 68;       // u32, first octet in bits 24-31
inline constexpr size_t kNetmask = 76;         // u32, as above
inline constexpr size_t kName = 272;           // 32 characters, zero-padded
inline constexpr size_t kNameLength = 32;
inline constexpr size_t kLockFlags = 354;  // u8, shown by the computer, never written by it
}  // namespace dataset

using DataSetBytes = std::array<uint8_t, kConfigBlockSize>;

// The record a device of this configuration leaves the factory with: its name, its address
// as the fixed IP setting, the MAC address 02:02 followed by identity word 1 XOR word 3 (most
// significant byte first) marked as stored, the given write counter; sealed.
DataSetBytes FactoryDataSet(const SimDeviceConfig& config, uint32_t writeCounter);

}  // namespace vorix::devsim
