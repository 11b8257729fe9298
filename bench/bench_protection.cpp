// Throughput of the packet protection on a full-size datagram.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "devicelink/FirmwareConstants.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/Xtea.h"

namespace {

constexpr size_t kPacketLength = 1472;

// A repeatable pattern, the low byte of i * 7 + 3: byte 36 is 255 and byte 37 wraps to 6.
void FillPacket(uint8_t* packet) {
    for (size_t i = 0; i < kPacketLength; ++i) {
        packet[i] = static_cast<uint8_t>(i * 7 + 3);
    }
}

void BM_XteaEncrypt1472(benchmark::State& state) {
    uint8_t packet[kPacketLength];
    FillPacket(packet);
    const vorix::XteaKey key = vorix::firmware::kPacketKeyWords;
    for (auto _ : state) {
        // The length is 184 whole XTEA blocks of 8 bytes. The packet is not refilled between
        // iterations, because the cipher does the same work for any content.
        vorix::XteaEncrypt(packet, nullptr, key, static_cast<int>(kPacketLength));
        benchmark::DoNotOptimize(packet);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketLength);
}
BENCHMARK(BM_XteaEncrypt1472);

void BM_ProtectPacket1472(benchmark::State& state) {
    const uint32_t classFlags = static_cast<uint32_t>(state.range(0));
    vorix::KeystreamGenerator keystream;
    // Done once before the loop and not for each packet, so the set-up of the keystream is left
    // out of the time.
    keystream.Reset();
    const vorix::XteaKey packetKey = vorix::firmware::kPacketKeyWords;
    // Any fixed key will do for timing; it only has to be the same on each run.
    const vorix::XteaKey connectionKey = {1, 2, 3, 4};
    const vorix::ProtectionContext context{keystream, packetKey, connectionKey};
    uint8_t packet[kPacketLength];
    FillPacket(packet);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorix::ProtectPacket(packet, kPacketLength, classFlags, context));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketLength);
}
BENCHMARK(BM_ProtectPacket1472)->Arg(0x47)->Arg(0xCF);

}  // namespace
