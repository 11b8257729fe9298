/*
 * Owns the socket, the file and the thread around a receiver core, and keeps their lifetimes in
 * order. Each start first stops what is running, sets up the core and only then launches the
 * thread, so the core's plain fields need no lock. The core merely borrows the writer and the DMX
 * source, which therefore stay alive until the thread is joined.
 */
#include "artnet/ArtNetReceiver.h"

#include <cstdlib>
#include <utility>

#include "platform/NetInterfaces.h"

namespace vorix::artnet {
namespace {

constexpr uint32_t kPassWaitMs = 1;
// Room for a burst of a whole Art-Net rig while the thread writes the file.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

}  // namespace

uint32_t ArtNetBindAddress(const std::string& iniValue) {
    const char* env = std::getenv("VORIXNET_ARTNET_INTERFACE");
    // A set variable wins even when its value is no address; the ini value is then not tried.
    const std::string value = env != nullptr ? std::string(env) : iniValue;
    return ParseIpv4(value).value_or(0);
}

// The core keeps a reference to the sender table, so that member must stay declared before it.
ArtNetReceiver::ArtNetReceiver(const MonotonicClock& clock) : core_(senders_, clock) {}

bool ArtNetReceiver::Bind(uint32_t address, uint16_t port) {
    if (!socket_.Open()) {
        return false;
    }
    socket_.SetReceiveBuffer(kReceiveBufferBytes);
    if (!socket_.Bind(address, port)) {
        socket_.Close();
        return false;
    }
    return true;
}

StartResult ArtNetReceiver::StartScan(uint32_t bindAddress, uint16_t port) {
    Stop();
    if (!Bind(bindAddress, port)) {
        return StartResult::BindFailed;
    }
    core_.BeginScan();
    stop_.store(false);
    thread_ = std::thread([this] { Loop(); });
    return StartResult::Started;
}

StartResult ArtNetReceiver::StartRecording(uint32_t bindAddress, RecordingSetup setup,
                                           uint16_t port) {
    Stop();
    if (!writer_.Create(setup.path)) {
        // The file comes before the port, so a bad path is reported without touching the socket.
        return StartResult::FileFailed;
    }
    writer_.WriteHeader(setup.sender);
    if (!Bind(bindAddress, port)) {
        writer_.Close();
        return StartResult::BindFailed;
    }
    // Other senders are filtered by the system where it can; the core checks them anyway.
    if (setup.sender != 0) {
        socket_.Connect(setup.sender, 0);
    }
    dmx_ = std::move(setup.dmx);
    core_.BeginRecording(&writer_, setup.sender, setup.destination, dmx_.get());
    stop_.store(false);
    thread_ = std::thread([this] { Loop(); });
    return StartResult::Started;
}

void ArtNetReceiver::Stop() {
    stop_.store(true);
    if (thread_.joinable()) {
        // Joining comes first because the thread uses everything released below; the core then
        // drops its pointers before their targets go.
        thread_.join();
    }
    socket_.Close();
    core_.End();
    writer_.Close();
    dmx_.reset();
}

void ArtNetReceiver::Loop() {
    while (!stop_.load(std::memory_order_relaxed)) {
        core_.Pass(socket_);
        // The time-out also paces DMX input, which does not wake the socket, and limits how long a
        // stop request goes unseen.
        socket_.WaitReadable(kPassWaitMs);
    }
}

}  // namespace vorix::artnet
