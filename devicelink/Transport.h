#pragma once
// The request hand-off to a slot's transport worker, and the worker's life.
#include <cstdint>

#include "platform/Event.h"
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

// Worker flag bits (slot.frames.workerFlags): the worker publishes them after each wake, derived
// from its request and stream-buffer states (WorkerFlagWord in TransportWorkerCore.h), for other
// threads and diagnostics.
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
// reply, header included, is in slot.handOff.replyBuffer. The caller holds the slot's command
// mutex, so at most one request per slot is in flight. Blocks at most time-out x (retries + 1) of
// the class, plus one tick.
uint16_t Transact(int slotIndex, const uint8_t* request, uint16_t length, uint8_t exchangeClass);

// A slot's worker run on the thread that waits for it, in the time of a clock of its own: tests
// install one to run whole command sequences (a flash run) against an in-process device in
// virtual time. The waits of the commands on the worker (a reply, a frame's play-out, the busy
// polls of an erase or a file command) go to it.
class InlineWorker {
  public:
    virtual ~InlineWorker() = default;
    // Runs the worker until event is set (true, the event consumed) or timeoutMs of the
    // worker's time passed (false); Event::kInfinite waits for the event only.
    virtual bool WaitFor(Event& event, uint32_t timeoutMs) = 0;
    // Runs the worker for ms of its time.
    virtual void Sleep(uint32_t ms) = 0;
};

// Installs (or with null removes) the slot's inline worker; no worker thread may run for the
// slot meanwhile.
void SetInlineWorker(int slotIndex, InlineWorker* worker);

// What a command does while the slot's worker works: waits for event with a time-out, or sleeps;
// with an inline worker installed, that worker runs instead.
bool WaitOnWorker(int slotIndex, Event& event, uint32_t timeoutMs);
void SleepBesideWorker(int slotIndex, uint32_t ms);

// Connects the slot's socket to address:port (address in network byte order): receive buffer
// 2,048 bytes, address reuse, any local address and port. False when anything fails.
bool ConnectDeviceSocket(int slotIndex, uint32_t address, uint16_t port = 41855);

// Starts the slot's worker at time-critical priority where permitted (the stop request is
// cleared first). False when it cannot start.
bool StartTransportWorker(int slotIndex);

// Sets the stop request, wakes the worker and waits up to timeoutMs for it to end; a worker
// that does not end in time is abandoned. True when it ended.
bool StopTransportWorker(int slotIndex, uint32_t timeoutMs);

// The worker's thread body: waits on the slot's socket and events and on the next wake time
// of a TransportWorkerCore, which does the work.
void TransportWorker(int slotIndex);

}  // namespace vorix
