#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "devsim/SimDeviceConfig.h"

namespace vorix::devsim {

// The device's configuration record as the firmware keeps it in flash: 512 little-endian words,
// word 0 the sum of words 1..510 and word 511 its complement.
inline constexpr size_t kDataSetLength = 2048;
inline constexpr uint32_t kDataSetCopyA = 0x08020000u;
inline constexpr uint32_t kDataSetCopyB = 0x0807F800u;

// Byte offsets of the fields the simulated firmware fills in.
namespace dataset {
inline constexpr size_t kWriteCounter = 8;  // u32, larger = newer copy
inline constexpr size_t kTimestamp = 12;    // u32 Unix seconds of the last write
inline constexpr size_t kMacFlags = 64;     // u32, bit 0: use the MAC address at 80
inline constexpr size_t kIpAddress = 68;    // u32, first octet in bits 24-31
inline constexpr size_t kGateway = 72;
inline constexpr size_t kNetmask = 76;
inline constexpr size_t kMacAddress = 80;  // 6 bytes
inline constexpr size_t kName = 272;       // 32 characters, zero-padded
inline constexpr size_t kNameLength = 32;
}  // namespace dataset

using DataSetBytes = std::array<uint8_t, kDataSetLength>;

// Sets words 0 and 511 so that the record passes the integrity rule.
void SealDataSet(DataSetBytes& image);

// The record a device of this configuration leaves the factory with: its name, its address
// as the fixed IP setting, the MAC address 02:02 followed by identity word 1 XOR word 3 (most
// significant byte first) marked as stored, the given write counter; sealed.
DataSetBytes FactoryDataSet(const SimDeviceConfig& config, uint32_t writeCounter);

}  // namespace vorix::devsim
