#pragma once
// The request hand-off to a slot's transport worker, and the worker's life.
#include <cstdint>

#include "platform/UdpSocket.h"

namespace vorix {

// OutputMode: what the worker sends on its own.
enum OutputMode : uint8_t {
    kOutputRequestsOnly = 0,
    kOutputNetworkStreaming = 1,  // fragments, empty stream packets, DMX, keep-alives
    kOutputBootLoader = 2,        // a keep-alive every 20 ms
    kOutputRecordingSource = 3,   // an empty stream packet every 240 ms while recording
    kOutputBatchStreaming = 4,    // fragments and empty stream packets only
};

// StreamMode: how frames or samples reach the device.
enum StreamMode : uint8_t {
    kStreamPlainFrames = 0,
    kStreamBufferedFrames = 1,  // play-out tracked through the 32-byte reply header
    kStreamSampleRing = 2,
};

// Worker flag bits (slot.frames.workerFlags).
namespace worker_flags {
inline constexpr uint16_t kSendIdle = 1u << 0;
inline constexpr uint16_t kTickPermission = 1u << 1;
inline constexpr uint16_t kBufferSending = 1u << 2;
inline constexpr uint16_t kFragmentsUnacknowledged = 1u << 3;
inline constexpr uint16_t kRequestWaiting = 1u << 4;
inline constexpr uint16_t kRequestToSend = 1u << 5;
inline constexpr uint16_t kRequestSent = 1u << 6;
}  // namespace worker_flags

// Hands request (length bytes, common header included) to the slot's worker and waits for the
// reply or for the class's retries to run out. Returns the reply length (0 = no reply); the
// reply, header included, is in slot.handOff.replyBuffer. The caller holds the slot's command mutex,
// so at most one request per slot is in flight. Blocks at most time-out x (retries + 1) of the
// class, plus one tick.
uint16_t Transact(int slotIndex, const uint8_t* request, uint16_t length, uint8_t exchangeClass);

// Connects the slot's socket to address:port (address in network byte order): receive buffer
// 2,048 bytes, address reuse, any local address and port. False when anything fails.
bool ConnectDeviceSocket(int slotIndex, uint32_t address, uint16_t port = 41855);

// Starts the slot's worker at time-critical priority where permitted (the stop request is
// cleared first). False when it cannot start.
bool StartTransportWorker(int slotIndex);

// Sets the stop request, wakes the worker and waits up to timeoutMs for it to end; a worker
// that does not end in time is abandoned. True when it ended.
bool StopTransportWorker(int slotIndex, uint32_t timeoutMs);

// The worker's thread body.
void TransportWorker(int slotIndex);

}  // namespace vorix
