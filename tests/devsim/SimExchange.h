#pragma once
// The computer's end of an exchange with a SimDevice, for the memory, flash and control tests:
// requests built with the computer-side builders, protected as the transport worker protects
// them, handed to HandleDatagram, and the reply unprotected again.
#include <cstdint>
#include <optional>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/ControlPackets.h"
#include "devicelink/DiscoveryPacket.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/Keystream.h"
#include "devicelink/MemoryPackets.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/SystemPackets.h"
#include "devsim/SimDevice.h"

namespace vorix::devsim::simtest {

// A device whose clock the test moves by hand.
struct ClockedDevice {
    uint64_t nowMs = 1000;
    SimDevice device;

    explicit ClockedDevice(SimDeviceConfig config) : device(WithClock(std::move(config), nowMs)) {}

    static SimDeviceConfig WithClock(SimDeviceConfig config, uint64_t& now) {
        config.clock = [&now] { return now; };
        return config;
    }
};

inline SimDeviceConfig TestConfig(uint8_t hardwareKind = 2) {
    SimDeviceConfig config = DefaultDeviceConfig(1);
    config.name = "Bench-Unit";
    config.hardwareKind = hardwareKind;
    return config;
}

class Client {
  public:
    explicit Client(SimDevice& device, uint32_t classFlags = 0x47)
        : device_(device), classFlags_(classFlags) {
        keystream_.Reset();
    }

    // Sends the request; the unprotected reply, or nothing when the device stays silent.
    std::optional<std::vector<uint8_t>> Send(std::vector<uint8_t> request) {
        PutU32(request.data() + 8, counter_++);
        const ProtectionContext context{keystream_, packetKey_, connectionKey_};
        const uint32_t replyBits =
            ProtectPacket(request.data(), request.size(), classFlags_, context);
        std::vector<uint8_t> reply(SimDevice::kMaxAnswer);
        const DeviceAnswer answer =
            device_.HandleDatagram(request.data(), request.size(), reply.data());
        if (answer.length == 0) {
            return std::nullopt;
        }
        reply.resize(answer.length);
        UnprotectReply(reply.data(), reply.size(), replyBits, context);
        return reply;
    }

    uint16_t headerLength() const { return device_.replyHeaderLength(); }

    // Reply payload (behind the header), or nothing without a reply.
    std::optional<std::vector<uint8_t>> Payload(std::vector<uint8_t> request) {
        auto reply = Send(std::move(request));
        if (!reply) {
            return std::nullopt;
        }
        return std::vector<uint8_t>(reply->begin() + headerLength(), reply->end());
    }

    std::optional<std::vector<uint8_t>> Read(uint32_t address, uint16_t count) {
        std::vector<uint8_t> request(wire::kMemoryReadRequestLength);
        request.resize(wire::BuildMemoryReadRequest(request.data(), address, count));
        return Payload(request);
    }

    // Reads any length in chunks of 1,024 bytes; nothing when a chunk goes unanswered or
    // comes back with the wrong length.
    std::optional<std::vector<uint8_t>> ReadAll(uint32_t address, uint32_t count) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count) {
            const auto chunk = static_cast<uint16_t>(
                std::min<size_t>(wire::kMaxMemoryChunk, count - bytes.size()));
            const auto part = Read(address + static_cast<uint32_t>(bytes.size()), chunk);
            if (!part || part->size() != chunk) {
                return std::nullopt;
            }
            bytes.insert(bytes.end(), part->begin(), part->end());
        }
        return bytes;
    }

    // True when the device answered with a bare header.
    bool Write(uint32_t address, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> request(wire::kMemoryWriteHeaderLength + data.size());
        request.resize(
            wire::BuildMemoryWriteRequest(request.data(), address, data.data(), data.size()));
        const auto payload = Payload(request);
        return payload && payload->empty();
    }

    std::optional<wire::SystemReply> System(uint16_t sub, uint32_t p1 = 0, uint32_t p2 = 0,
                                            uint16_t p3 = 0) {
        std::vector<uint8_t> request(wire::kSystemRequestLength);
        wire::BuildSystemRequest(request.data(), sub, p1, p2, p3);
        return SystemExchange(request);
    }

    std::optional<wire::SystemReply> Program(uint32_t source, uint32_t destination, uint16_t words,
                                             uint32_t guard = firmware::kProgramGuard) {
        std::vector<uint8_t> request(wire::kProgramFlashRequestLength);
        wire::BuildProgramFlashRequest(request.data(), source, destination, words);
        PutU32(request.data() + 32, guard);
        return SystemExchange(request);
    }

    std::optional<std::vector<uint8_t>> Control(const ControlRecord& record) {
        std::vector<uint8_t> request(wire::kControlRequestLength);
        wire::BuildControlRequest(request.data(), record);
        return Send(request);
    }

    // FirmwareKind of the information reply, or nothing when the device stays silent.
    std::optional<uint32_t> FirmwareKind() {
        std::vector<uint8_t> request(wire::kInfoRequestLength);
        wire::BuildInfoRequest(request.data(), 0x1FFFF, wire::kInfoOptionDefault);
        const auto reply = Send(request);
        wire::InfoReply info;
        if (!reply || !wire::ParseInfoReply(reply->data(), reply->size(), info)) {
            return std::nullopt;
        }
        return info.firmwareKind;
    }

  private:
    std::optional<wire::SystemReply> SystemExchange(std::vector<uint8_t> request) {
        const auto reply = Send(std::move(request));
        wire::SystemReply parsed;
        if (!reply ||
            !wire::ParseSystemReply(reply->data(), reply->size(), headerLength(), parsed)) {
            return std::nullopt;
        }
        return parsed;
    }

    SimDevice& device_;
    uint32_t classFlags_;
    KeystreamGenerator keystream_;
    XteaKey packetKey_ = firmware::kPacketKeyWords;
    XteaKey connectionKey_{};
    uint32_t counter_ = 1000;
};

}  // namespace vorix::devsim::simtest
