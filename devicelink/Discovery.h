#pragma once
// Finding devices: a broadcast on each IPv4 network, the answers sorted and filtered.
#include <cstdint>

#include "devicelink/DeviceInfo.h"
#include "devicelink/DiscoveryPacket.h"

namespace vorix {

inline constexpr int kMaxFoundDevices = 16;

// ListDevices flags.
namespace list_flags {
inline constexpr uint32_t kAll = 1u << 0;
inline constexpr uint32_t kStateNone = 1u << 1;
inline constexpr uint32_t kDetails = 1u << 2;
inline constexpr uint32_t kStateDmx = 1u << 3;
inline constexpr uint32_t kStateBridgeTransmitter = 1u << 4;
inline constexpr uint32_t kStateBridgeReceiver = 1u << 5;
inline constexpr uint32_t kStateSoundToLight = 1u << 6;
inline constexpr uint32_t kStateDemo = 1u << 7;
inline constexpr uint32_t kStateIldaThru = 1u << 8;
inline constexpr uint32_t kStartup = 510;  // every state and the details, not "all"
}  // namespace list_flags

// Broadcasts on every interface discovery may use (see DiscoverySettings) and collects the
// answers; returns how many devices answered (at most 16). Blocks about 100 ms per interface.
int ScanInterfaces(FoundDevice found[kMaxFoundDevices]);

// Ten rounds of request and 10 ms listening on one interface; adds answers from addresses not
// yet in found while fewer than 16 are there.
void BroadcastDiscovery(uint32_t interfaceAddress, uint32_t broadcastAddress, int& count,
                        FoundDevice found[kMaxFoundDevices]);

// Scans, sorts by identity, keeps the devices the flags include and at least one filter
// matches (all when filters is null), and writes at most capacity records. Holds the device
// table lock (5,000 ms wait, then goes on) for the whole scan.
int ListDevices(DeviceInfo* out, int capacity, const DeviceFilter* filters, int filterCount,
                uint32_t flags);

// The decision part of ListDevices without the network: found devices in, records out.
// readDetails is called for a device that gave the short answer when details are asked for.
using DetailReader = bool (*)(const DeviceInfo& record, int32_t& hardwareId, char* name32);
int SelectDevices(const FoundDevice* found, int foundCount, DeviceInfo* out, int capacity,
                  const DeviceFilter* filters, int filterCount, uint32_t flags,
                  DetailReader readDetails);

// The record of a found device as the selection writes it, before details: key, availability,
// address, masked identity and version words; HardwareId and name left zero.
DeviceInfo SelectionRecordOf(const FoundDevice& device);

// The opener of devices installs this so that details of short-answer devices can be read by
// opening them briefly; without it such devices keep HardwareId -1 and an empty name.
void SetDetailReader(DetailReader reader);

bool FilterMatches(const DeviceFilter& filter, const DeviceInfo& record);
// Name patterns: empty matches all; "*abc" matches names ending in abc; "abc*" names starting
// with abc; anything else must equal the name (at most 32 characters each).
bool NamePatternMatches(const char* pattern32, const char* name32);

}  // namespace vorix
