#pragma once
// The Art-Net receiver thread: binds UDP port 6454 (no address reuse, so a second receiver on
// the machine is refused) and runs ReceiverCore passes, each taking every waiting datagram,
// waiting at most 1 ms for the next. Scanning and recording share it; a recording owns its file
// until Stop. All members but the counters and the sender table are for the owner thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "artnet/ReceiverCore.h"
#include "artnet/SenderTable.h"
#include "artnet/VapFile.h"
#include "platform/UdpSocket.h"

namespace vorix::artnet {

// The address the receiver binds (network byte order, 0 = any): VORIXNET_ARTNET_INTERFACE when
// set, else "ArtNet_Interface" in [Global]; a value that is no IPv4 address reads as any.
uint32_t ArtNetBindAddress(const std::string& iniValue);

enum class StartResult { Started, FileFailed, BindFailed };

struct RecordingSetup {
    std::string path;
    uint32_t sender = 0;       // 0 = only the DMX source
    uint32_t destination = 0;  // written into every record
    std::unique_ptr<DmxSource> dmx;
};

class ArtNetReceiver {
  public:
    explicit ArtNetReceiver(const MonotonicClock& clock = SystemClock());
    ~ArtNetReceiver() { Stop(); }
    ArtNetReceiver(const ArtNetReceiver&) = delete;
    ArtNetReceiver& operator=(const ArtNetReceiver&) = delete;

    // Empties the sender table and starts scanning; BindFailed when the port is taken.
    StartResult StartScan(uint32_t bindAddress, uint16_t port = kArtNetPort);
    // Creates the file (FileFailed), writes its header, binds (BindFailed: the file stays) and
    // starts recording. A running scan or recording is stopped first.
    StartResult StartRecording(uint32_t bindAddress, RecordingSetup setup,
                               uint16_t port = kArtNetPort);
    // Sets the stop request, waits for the thread without time-out, then closes the file.
    void Stop();
    bool running() const { return thread_.joinable(); }

    SenderTable& senders() { return senders_; }
    const SenderTable& senders() const { return senders_; }
    // Any thread.
    void SetPollReply(bool on) { core_.SetPollReply(on); }
    ReceiverMode mode() const { return core_.mode(); }
    uint32_t packets() const { return core_.packets(); }
    uint64_t bytes() const { return core_.bytes(); }
    uint32_t writeErrors() const { return writer_.writeErrors(); }
    // The local port bound (for tests that bind port 0).
    uint16_t localPort() const { return socket_.LocalPort(); }

  private:
    bool Bind(uint32_t address, uint16_t port);
    void Loop();

    SenderTable senders_;
    ReceiverCore core_;
    VapWriter writer_;
    std::unique_ptr<DmxSource> dmx_;
    UdpSocket socket_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace vorix::artnet
