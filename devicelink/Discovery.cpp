/*
 * Finds devices by broadcasting a request on the network interfaces and turns the answers into a
 * sorted, filtered list. ListDevices takes the table lock, lets ScanInterfaces collect answers
 * from one BroadcastDiscovery per interface, and hands them to SelectDevices. The interfaces share
 * one array and one running count, which is how a device seen twice is recognised. Details absent
 * from an answer come from the reader installed with SetDetailReader, so that has to happen before
 * a listing that needs them.
 */
#include "devicelink/Discovery.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "devicelink/DeviceTable.h"
#include "devicelink/DiscoverySettings.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/NetTrace.h"
#include "platform/Clock.h"
#include "platform/Locks.h"
#include "platform/NetInterfaces.h"
#include "platform/UdpSocket.h"

namespace vorix {
namespace {

// Ten rounds with a 10 ms pause make about 100 ms per interface, whether or not anything answers.
constexpr int kDiscoveryRounds = 10;
constexpr uint32_t kRoundPauseMs = 10;
constexpr size_t kAnswerBufferSize = 1600;

std::atomic<DetailReader> detailReader{nullptr};

// The source address identifies a device here, since the same one may answer in several rounds or
// through a second interface.
bool AlreadyFound(const FoundDevice* found, int count, uint32_t address) {
    for (int i = 0; i < count; ++i) {
        if (found[i].address == address) {
            return true;
        }
    }
    return false;
}

// Folds the three identity words into one, e.g. 1, 2, 4 into 7. Different devices can share a key;
// they then stay in the order in which they were found.
uint32_t SortKey(const FoundDevice& device) {
    return device.identity[0] ^ device.identity[1] ^ device.identity[2];
}

// The flags only widen the list: an available device passes whatever they are. An unavailable one
// needs the flag of its state, and states without a case, such as 1, 13 and 14, pass only with
// kAll.
bool FlagsInclude(const FoundDevice& device, uint32_t flags) {
    if (device.available == 1 || (flags & list_flags::kAll) != 0) {
        return true;
    }
    switch (device.state) {
        case 0:
            return (flags & list_flags::kStateNone) != 0;
        case 2:
            return (flags & list_flags::kStateDmx) != 0;
        case 3:
            return (flags & list_flags::kStateSoundToLight) != 0;
        case 6:
            return (flags & list_flags::kStateDemo) != 0;
        case 8:
            return (flags & list_flags::kStateBridgeTransmitter) != 0;
        case 9:
            return (flags & list_flags::kStateBridgeReceiver) != 0;
        case 11:
            return (flags & list_flags::kStateIldaThru) != 0;
        default:
            return false;
    }
}

// A name of the full 32 bytes has no terminator, hence the bounded length.
std::string_view NameText(const char* name32) {
    return std::string_view(name32, strnlen(name32, 32));
}

}  // namespace

bool NamePatternMatches(const char* pattern32, const char* name32) {
    const std::string_view pattern = NameText(pattern32);
    const std::string_view name = NameText(name32);
    if (pattern.empty()) {
        return true;
    }
    // A star counts only at one end, and the leading one is tested first: "*lab" accepts
    // "stage-lab", and "*" alone leaves an empty suffix that accepts every name.
    if (pattern.front() == '*') {
        const std::string_view suffix = pattern.substr(1);
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    }
    if (pattern.back() == '*') {
        const std::string_view prefix = pattern.substr(0, pattern.size() - 1);
        // substr shortens itself to a name smaller than the prefix, so such a name compares
        // unequal without a length check.
        return name.substr(0, prefix.size()) == prefix;
    }
    return pattern == name;
}

// All set criteria must hold; a zero field or an empty name pattern asks for nothing. The version
// words are minimums, each compared on its own.
bool FilterMatches(const DeviceFilter& filter, const DeviceInfo& record) {
    if (filter.key != 0 && filter.key != record.key) {
        return false;
    }
    // Shifted by one because 0 means "any": 1 asks for records with available 0, and 2 for those
    // with available 1.
    if (filter.available != 0 && filter.available != record.available + 1) {
        return false;
    }
    if (filter.address != 0 && filter.address != record.address) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (filter.maskedIdentity[i] != 0 && filter.maskedIdentity[i] != record.maskedIdentity[i]) {
            return false;
        }
    }
    if (filter.hardwareId != 0 && filter.hardwareId != record.hardwareId) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (record.versionWords[i] < filter.versionWords[i]) {
            return false;
        }
    }
    return NamePatternMatches(filter.name, record.name);
}

DeviceInfo SelectionRecordOf(const FoundDevice& device) {
    DeviceInfo record;
    // Leaves hardwareId 0 and the name empty until SelectDevices fills in details.
    std::memset(&record, 0, sizeof record);
    record.key = device.identity[0] ^ device.identity[2] ^ firmware::kDeviceKeyConstant;
    record.available = device.available;
    record.address = device.address;
    for (int i = 0; i < 3; ++i) {
        record.maskedIdentity[i] = device.identity[i] ^ firmware::kIdentityMask;
    }
    record.versionWords[0] = device.versionWords[0];
    record.versionWords[1] = device.versionWords[1];
    return record;
}

int SelectDevices(const FoundDevice* found, int foundCount, DeviceInfo* out, int capacity,
                  const DeviceFilter* filters, int filterCount, uint32_t flags,
                  DetailReader readDetails) {
    int order[kMaxFoundDevices];
    // Keeps the indices within order[], whatever count the caller passes.
    foundCount = std::min(foundCount, kMaxFoundDevices);
    for (int i = 0; i < foundCount; ++i) {
        order[i] = i;
    }
    // Stable bubble sort by identity key, ascending.
    for (int pass = 0; pass + 1 < foundCount; ++pass) {
        for (int i = 0; i + 1 < foundCount - pass; ++i) {
            if (SortKey(found[order[i]]) > SortKey(found[order[i + 1]])) {
                std::swap(order[i], order[i + 1]);
            }
        }
    }
    int written = 0;
    for (int n = 0; n < foundCount && written < capacity; ++n) {
        const FoundDevice& device = found[order[n]];
        if (!FlagsInclude(device, flags)) {
            continue;
        }
        // The candidate is built directly in the output and kept only by advancing written. A
        // rejected one is overwritten by the next, or remains beyond the returned count, where
        // callers must not read.
        DeviceInfo& record = out[written];
        record = SelectionRecordOf(device);
        // Runs before the filters because they test these fields. Without kDetails the hardware id
        // stays 0, so a filter that names one rejects every record.
        if ((flags & list_flags::kDetails) != 0) {
            // -1 marks an answer that brought no details; only then is the reader asked, and -1 is
            // also what the record shows if that fails.
            if (device.hardwareId != -1) {
                record.hardwareId = device.hardwareId;
                std::memcpy(record.name, device.name, sizeof record.name);
            } else if (readDetails == nullptr ||
                       !readDetails(record, record.hardwareId, record.name)) {
                record.hardwareId = -1;
            }
        }
        // One matching filter is enough. A null list keeps everything, whereas a non-null list
        // with filterCount 0 keeps nothing.
        bool keep = filters == nullptr;
        for (int f = 0; f < filterCount && !keep; ++f) {
            keep = FilterMatches(filters[f], record);
        }
        if (keep) {
            ++written;
        }
    }
    return written;
}

void SetDetailReader(DetailReader reader) {
    // Pairs with the acquire load in ListDevices, so whatever was set up before the reader was
    // installed is visible to the thread that calls it.
    detailReader.store(reader, std::memory_order_release);
}

void BroadcastDiscovery(uint32_t interfaceAddress, uint32_t broadcastAddress, int& count,
                        FoundDevice found[kMaxFoundDevices]) {
    UdpSocket sender;
    UdpSocket receiver;
    // Address reuse lets discovery share the device port with a simulated interface on the
    // same host, and two programs share the answer port.
    if (!sender.Open() || !sender.SetReuseAddress(true) || !sender.SetBroadcast(true) ||
        !sender.Bind(interfaceAddress, firmware::kDevicePort)) {
        return;
    }
    // Bound before the first request goes out, so that quick answers find an open port. Any
    // failure to set up a socket returns with count unchanged, and the scan moves on to the next
    // interface.
    if (!receiver.Open() || !receiver.SetReuseAddress(true) ||
        !receiver.Bind(0, firmware::kDiscoveryAnswerPort)) {
        return;
    }
    uint8_t request[kDiscoveryRequestLength];
    BuildDiscoveryRequest(request);
    uint8_t answer[kAnswerBufferSize];
    for (int round = 0; round < kDiscoveryRounds; ++round) {
        sender.SendTo(request, sizeof request, broadcastAddress, firmware::kDevicePort);
        SleepMs(kRoundPauseMs);
        // Drains all waiting answers; only a negative length ends the loop, so ReceiveFrom has to
        // report an empty queue that way.
        for (;;) {
            uint32_t source = 0;
            uint16_t sourcePort = 0;
            const int length = receiver.ReceiveFrom(answer, sizeof answer, source, sourcePort);
            if (length < 0) {
                break;
            }
            // Surplus and repeated answers are still read, to empty the queue, but not parsed.
            // This test also guarantees that found[count] exists for the parser.
            if (count >= kMaxFoundDevices || AlreadyFound(found, count, source)) {
                continue;
            }
            if (ParseDiscoveryAnswer(answer, static_cast<size_t>(length), source, found[count])) {
                ++count;
            }
        }
    }
}

int ScanInterfaces(FoundDevice found[kMaxFoundDevices]) {
    for (int i = 0; i < kMaxFoundDevices; ++i) {
        found[i] = FoundDevice{};
        found[i].address = 0;
    }
    int count = 0;
    // A configured list replaces the system's interfaces entirely: its entries are not checked for
    // loopback or link state, and an empty list finds nothing.
    if (const auto named = DiscoveryInterfaces()) {
        for (const DiscoveryInterface& net : *named) {
            BroadcastDiscovery(net.address, DirectedBroadcast(net.address, net.netmask), count,
                               found);
        }
        return count;
    }
    for (const NetInterface& net : ListIpv4Interfaces()) {
        if (net.loopback || !net.up) {
            continue;
        }
        BroadcastDiscovery(net.address, DirectedBroadcast(net.address, net.netmask), count, found);
    }
    return count;
}

int ListDevices(DeviceInfo* out, int capacity, const DeviceFilter* filters, int filterCount,
                uint32_t flags) {
    DeviceTable& table = Devices();
    const bool locked = WaitLock(table.lock, kDeviceTableLockTimeoutMs);
    FoundDevice found[kMaxFoundDevices];
    const int foundCount = ScanInterfaces(found);
    const int result = SelectDevices(found, foundCount, out, capacity, filters, filterCount, flags,
                                     detailReader.load(std::memory_order_acquire));
    if (locked) {
        ReleaseLock(table.lock);
    }
    // Traced after the lock is released, so that writing the record does not hold up other users
    // of the table.
    TraceRecord(
        5, static_cast<uint32_t>(capacity), static_cast<uint32_t>(filterCount), flags, 0,
        static_cast<uint32_t>(result), filters,
        filters == nullptr ? 0u : static_cast<uint32_t>(filterCount) * sizeof(DeviceFilter));
    return result;
}

}  // namespace vorix
