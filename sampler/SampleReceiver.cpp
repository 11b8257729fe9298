/*
 * Runs one thread that waits on a UDP socket and passes each datagram, with its sender and arrival
 * time, to the sampler. Start and Stop control it through the stop flag, which the loop tests
 * between waits, so the sampler's OnDatagram runs on this thread and must not outlast the
 * receiver's owner.
 */
#include "sampler/SampleReceiver.h"

#include <cstring>

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/NetInterfaces.h"
#include "sampler/Sampler.h"

namespace vorix::sampler {
namespace {

constexpr uint32_t kStopCheckMs = 20;
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

}  // namespace

uint32_t SamplerInterfaceAddress(const IniFile& settings) {
    const auto address = ParseIpv4(settings.ReadString("Global", "Sampler_Interface"));
    return address.value_or(0);
}

bool SampleReceiver::Start(uint32_t address, uint16_t port, std::string& error) {
    // Ends an earlier run first, since assigning to a thread that is still joinable would
    // terminate the program.
    Stop();
    if (!socket_.Open()) {
        error = std::string("cannot create the sample socket: ") + std::strerror(errno);
        return false;
    }
    // Room for a burst of several recorders while the thread is held up.
    socket_.SetReceiveBuffer(kReceiveBufferBytes);
    if (!socket_.Bind(address, port)) {
        // The text is built before the socket is closed, as closing could change errno.
        error = "cannot listen for samples on " + FormatIpv4(address) + ":" + std::to_string(port) +
                ": " + std::strerror(errno);
        socket_.Close();
        return false;
    }
    stop_.store(false);
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void SampleReceiver::Stop() {
    stop_.store(true);
    if (thread_.joinable()) {
        // Joining before the close keeps the loop from using a closed socket.
        thread_.join();
    }
    socket_.Close();
}

void SampleReceiver::Loop() {
    uint8_t datagram[kSampleReceiveLength];
    while (!stop_.load(std::memory_order_relaxed)) {
        if (!socket_.WaitReadable(kStopCheckMs)) {
            continue;
        }
        // Takes everything waiting before the stop flag is tested again; a zero-length datagram is
        // passed on too.
        for (;;) {
            uint32_t sender = 0;
            uint16_t senderPort = 0;
            const int length = socket_.ReceiveFrom(datagram, sizeof datagram, sender, senderPort);
            if (length < 0) {
                break;
            }
            datagrams_.fetch_add(1, std::memory_order_relaxed);
            sampler_.OnDatagram(sender, datagram, static_cast<size_t>(length), MilliTime());
        }
    }
}

}  // namespace vorix::sampler
