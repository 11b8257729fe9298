/*
 * Turns each traced call into a 40-byte header plus data and writes it to a file, a UDP peer or
 * both. One process-wide state holds the outputs and the queue, and its mutex covers all use of
 * them; only the enabled flag is read without it. File output is written at once, while peer
 * output passes through a queue that TraceRecord drains as far as the socket allows.
 * ReadNetDebugSettings must open an output before records go anywhere, and CloseNetTrace returns
 * the state to empty.
 */
#include "devicelink/NetTrace.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/NetInterfaces.h"
#include "platform/UdpSocket.h"

namespace vorix {
namespace {

constexpr size_t kHeaderWords = 10;
// Largest UDP payload over IPv4: 65,535 less 20 bytes of IP header and 8 of UDP header.
constexpr size_t kMaxPeerDatagram = 65507;
constexpr uint32_t kPumpPauseThreshold = 500;

struct QueuedRecord {
    std::vector<uint8_t> bytes;
    bool sent = false;
};

struct TraceState {
    std::mutex mutex;
    std::atomic<bool> enabled{false};  // a file or a peer is configured
    std::FILE* file = nullptr;
    UdpSocket peer;
    std::list<QueuedRecord> queue;  // doubly linked, at most kTraceQueueLimit records
    uint32_t sequence = 0;
};

TraceState& State() {
    static TraceState state;
    return state;
}

// The caller must hold the state's mutex. Records leave in order from the front: one is marked
// sent, then removed on the next pass, so the reference to its bytes stays valid during the send.
void PumpQueue(TraceState& state) {
    while (!state.queue.empty()) {
        if (state.queue.front().sent) {
            state.queue.pop_front();
            continue;
        }
        const std::vector<uint8_t>& bytes = state.queue.front().bytes;
        const size_t length = std::min(bytes.size(), kMaxPeerDatagram);
        const int result = state.peer.Send(bytes.data(), length);
        if (result == UdpSocket::kWouldBlock) {
            return;  // the socket is busy; the next record pumps again
        }
        // A failed send drops the record: trace failures are silent.
        state.queue.front().sent = true;
        // With a long backlog the loop pauses 1 ms after each datagram to spread the burst. The
        // tracing caller waits here, still holding the mutex.
        if (state.queue.size() > kPumpPauseThreshold) {
            SleepMs(1);
        }
    }
}

}  // namespace

void ReadNetDebugSettings(const std::string& path) {
    TraceState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    const IniFile ini(path);
    std::string fileName = ini.ReadString("Global", "FN");
    // A relative trace file lies beside the settings file that names it.
    const size_t folderEnd = path.rfind('/');
    if (!fileName.empty() && fileName[0] != '/' && folderEnd != std::string::npos) {
        fileName = path.substr(0, folderEnd + 1) + fileName;
    }
    if (!fileName.empty() && state.file == nullptr) {
        state.file = std::fopen(fileName.c_str(), "wb");
    }
    const std::string peerAddress = ini.ReadString("Global", "IP");
    int peerPort = 0;
    const bool portIsNumber = ParseIniInt(ini.ReadString("Global", "PO"), peerPort);
    const std::optional<uint32_t> address = ParseIpv4(peerAddress);
    // An output that is already open is kept, so a second call can add a missing one but not
    // replace one. The socket is set up as a local and moved into the state only when every step
    // worked; otherwise its partial setup never reaches the state.
    if (address && portIsNumber && peerPort > 0 && peerPort <= 65535 && !state.peer.IsOpen()) {
        UdpSocket socket;
        if (socket.Open() && socket.SetReuseAddress(true) && socket.SetReceiveBuffer(2048) &&
            socket.Bind(0, 0) && socket.Connect(*address, static_cast<uint16_t>(peerPort))) {
            state.peer = std::move(socket);
        }
    }
    state.enabled.store(state.file != nullptr || state.peer.IsOpen(), std::memory_order_release);
}

void TraceRecord(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                 const void* data, uint32_t length) {
    TraceState& state = State();
    if (!state.enabled.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> guard(state.mutex);
    // The enabled flag was read without the lock, so CloseNetTrace may have run since; file and
    // peer are checked again here.
    const bool peerAccepts = state.peer.IsOpen() && state.queue.size() < kTraceQueueLimit;
    if (state.file == nullptr && !peerAccepts) {
        return;
    }
    // A null pointer counts as no data, so the length word in the header agrees with what follows
    // it.
    if (data == nullptr) {
        length = 0;
    }
    uint8_t header[kHeaderWords * 4];
    const uint32_t words[kHeaderWords] = {1, MilliTime(), state.sequence, kind, a, b, c,
                                          d, e,           length};
    for (size_t i = 0; i < kHeaderWords; ++i) {
        PutU32(header + 4 * i, words[i]);
    }
    if (state.file != nullptr) {
        std::fwrite(header, 1, sizeof header, state.file);
        if (length > 0) {
            std::fwrite(data, 1, length, state.file);
        }
        // Flushed per record, so the C library's buffer holds nothing back if the program stops
        // abruptly.
        std::fflush(state.file);
    }
    if (!peerAccepts) {
        return;
    }
    QueuedRecord record;
    record.bytes.resize(sizeof header + length);
    std::memcpy(record.bytes.data(), header, sizeof header);
    if (length > 0) {
        std::memcpy(record.bytes.data() + sizeof header, data, length);
    }
    state.queue.push_back(std::move(record));
    ++state.sequence;
    PumpQueue(state);
}

void CloseNetTrace() {
    TraceState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    // Cleared first so new callers turn back early; those already past that test wait for the
    // mutex and then find both outputs closed.
    state.enabled.store(false, std::memory_order_release);
    if (state.file != nullptr) {
        std::fclose(state.file);
        state.file = nullptr;
    }
    state.peer.Close();
    state.queue.clear();
    state.sequence = 0;
}

uint32_t TraceQueueLength() {
    TraceState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    return static_cast<uint32_t>(state.queue.size());
}

}  // namespace vorix
