/*
 * Runs the event loop of the simulated devices: one thread waits on the poller, hands datagrams to
 * the devices and sends back what they return. Replies and discovery answers pass through
 * Dispatch, where the fault switches decide whether they are dropped, sent or queued; queued
 * answers and capture data leave when the poller's deadline comes. One receive buffer and one
 * answer buffer serve all devices, so an answer must be sent or copied before the next is built.
 * The sockets must be open before Run, and the loop must have ended before CloseAll takes them
 * away.
 */
#include "devsim/SimHost.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "devicelink/DiscoveryPacket.h"
#include "platform/NetInterfaces.h"
#include "platform/Poller.h"

namespace vorix::devsim {
namespace {

// Device sockets are tagged with their index.
constexpr uint64_t kWakeTag = Poller::kDeadlineTag - 1;
// The special tags count down from the top tag, so they stay clear of the device indexes, which
// start at 0.
constexpr uint64_t kDiscoveryTag = Poller::kDeadlineTag - 2;
// Larger than the biggest UDP payload over IPv4 (65507 bytes), so recvfrom cannot cut a datagram
// short.
constexpr size_t kReceiveCapacity = 65536;

std::string Endpoint(uint32_t address, uint16_t port) {
    return FormatIpv4(address) + ":" + std::to_string(port);
}

// Takes the address in network byte order and the port in host order. The caller owns the returned
// descriptor; -1 means error holds the reason. SOCK_NONBLOCK matters to the receive loops, which
// read until recvfrom fails and would otherwise hang on an empty socket.
int OpenBoundSocket(uint32_t address, uint16_t port, std::string& error, const char* role) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot create the ") + role + " socket: " + std::strerror(errno);
        return -1;
    }
    // Needed on every socket of the port: the wildcard discovery socket and the address-bound
    // device sockets may only coexist (also across processes) when all of them set it.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = std::string("cannot bind the ") + role + " socket to " + Endpoint(address, port) +
                ": " + std::strerror(errno);
        if (errno == EADDRNOTAVAIL) {
            error += " (the address must belong to an interface of this host or namespace)";
        }
        // Closed only after errno has been used, because close may overwrite it.
        close(fd);
        return -1;
    }
    return fd;
}

// CLOCK_MONOTONIC, the clock of the Poller's deadline.
uint64_t SteadyNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

// Netmask of the interface whose subnet holds address (the longest match); 0 when none does.
uint32_t NetmaskFor(uint32_t address) {
    uint32_t best = 0;
    bool found = false;
    for (const NetInterface& netInterface : ListIpv4Interfaces()) {
        const uint32_t mask = netInterface.netmask;
        if ((netInterface.address & mask) != (address & mask)) {
            continue;
        }
        // In host order the longer mask is the larger number: an address in both a /16
        // (0xFFFF0000) and a /24 (0xFFFFFF00) gets the /24. Of equal masks the first one listed
        // stays.
        if (!found || ntohl(mask) > ntohl(best)) {
            best = mask;
            found = true;
        }
    }
    return best;
}

void SendAnswer(int fd, const uint8_t* data, size_t length, uint32_t address, uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    peer.sin_port = htons(port);
    // A full send queue drops the answer, as a device on a busy network would.
    (void)sendto(fd, data, length, 0, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

// Touches only the switches that are set, so a second call with a device's own settings overrides
// the first call with the host's. sdShortWriteAlways counts only together with a position.
void ApplyCardFaults(const FaultSettings& settings, SdFaults& faults) {
    if (settings.sdShortWriteAt) {
        faults.SetShortWriteAt(*settings.sdShortWriteAt,
                               settings.sdShortWriteAlways.value_or(false));
    }
    if (settings.sdReadFailsAt) {
        faults.SetReadFailsAt(*settings.sdReadFailsAt);
    }
}

}  // namespace

SimHost::SimHost(std::vector<SimDeviceConfig> devices, SimHostOptions options)
    : options_(options), receiveBuffer_(kReceiveCapacity) {
    devices_.reserve(devices.size());
    for (SimDeviceConfig& config : devices) {
        DeviceEntry entry;
        // The entry is pushed last, so devices_.size() is still the index of the device being
        // built: with faultSeed 1 the third device gets seed 3.
        entry.faults = std::make_unique<FaultSwitches>(options_.faultSeed + devices_.size());
        entry.faults->Apply(options_.faults);
        entry.faults->Apply(config.faults);
        // The fixed offset gives the capture stream a different seed from the fault switches of
        // the same device. config.capture has to be read before config is moved away below.
        entry.capture = std::make_unique<CaptureStream>(
            config.capture, options_.faultSeed + devices_.size() + 0x5EED);
        // Copied because the next line moves config, while the card faults can be applied only
        // once the device exists.
        const FaultSettings deviceFaults = config.faults;
        entry.device = std::make_unique<SimDevice>(std::move(config));
        ApplyCardFaults(options_.faults, entry.device->files().card().faults());
        ApplyCardFaults(deviceFaults, entry.device->files().card().faults());
        // The device's settings come second, so they win where both are set.
        const FaultSettings* const bothFaults[] = {&options_.faults, &deviceFaults};
        for (const FaultSettings* settings : bothFaults) {
            if (settings->silentSetupReads) {
                entry.device->SetSilentSetupReads(*settings->silentSetupReads);
            }
        }
        devices_.push_back(std::move(entry));
    }
}

SimHost::~SimHost() {
    // Joins the loop thread first, since it still uses the descriptors and the poller that
    // CloseAll releases.
    Stop();
    CloseAll();
}

bool SimHost::Open(std::string& error) {
    // A non-null poller_ marks the host as open, so Start may follow an explicit Open. The failure
    // paths below run CloseAll, which resets it, and Open can then be tried again.
    if (poller_ != nullptr) {
        return true;
    }
    poller_ = std::make_unique<Poller>();
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (!poller_->IsValid() || wakeFd_ < 0 || !poller_->Add(wakeFd_, kWakeTag)) {
        error = std::string("cannot set up the event loop: ") + std::strerror(errno);
        CloseAll();
        return false;
    }
    discoveryFd_ = OpenBoundSocket(options_.discoveryAddress, options_.port, error, "discovery");
    if (discoveryFd_ < 0 || !poller_->Add(discoveryFd_, kDiscoveryTag)) {
        CloseAll();
        return false;
    }
    for (DeviceEntry& entry : devices_) {
        if (!OpenDeviceSocket(entry, error)) {
            CloseAll();
            return false;
        }
    }
    return true;
}

bool SimHost::OpenDeviceSocket(DeviceEntry& entry, std::string& error) {
    const uint32_t address = entry.device->config().address;
    entry.fd = OpenBoundSocket(address, options_.port, error, "device");
    if (entry.fd < 0) {
        return false;
    }
    // The tag is the entry's index, which Run uses to find the device again. entry must therefore
    // be an element of devices_, and the vector must not change once sockets are open.
    const uint64_t tag = static_cast<uint64_t>(&entry - devices_.data());
    if (!poller_->Add(entry.fd, tag)) {
        error = std::string("cannot watch the device socket: ") + std::strerror(errno);
        return false;
    }
    entry.netmask = NetmaskFor(address);
    return true;
}

void SimHost::Run() {
    uint64_t ready[16];
    while (!stopRequested_.load()) {
        // Held-back answers leave when due, to the microsecond, not at a rounded time-out.
        poller_->SetDeadlineNs(NextDueNs());
        const size_t count = poller_->Wait(ready, 16);
        for (size_t i = 0; i < count; ++i) {
            const uint64_t tag = ready[i];
            if (tag == kWakeTag) {
                // Reading an eventfd takes 8 bytes and sets its counter back to zero, so that it
                // stops being readable; the value is not needed.
                uint64_t value;
                (void)read(wakeFd_, &value, sizeof value);
            } else if (tag == kDiscoveryTag) {
                ServeDiscovery();
            } else if (tag != Poller::kDeadlineTag) {
                ServeDevice(devices_[tag]);
            }
        }
        // Runs after every wake-up, whatever its cause, which is why the deadline tag needs no
        // branch above.
        SendDueAnswers();
        PumpCaptures();
    }
    const uint64_t now = SteadyNs();
    for (DeviceEntry& entry : devices_) {
        entry.capture->Stop(now);
    }
}

// Gives the earliest time of queued answers and captures. 0 means nothing is due and must not win
// as the smallest: an empty queue with captures due at 900 and 700 gives 700.
uint64_t SimHost::NextDueNs() const {
    uint64_t due = delayed_.NextDueNs();
    for (const DeviceEntry& entry : devices_) {
        const uint64_t captureDue = entry.capture->NextDueNs();
        if (captureDue != 0 && (due == 0 || captureDue < due)) {
            due = captureDue;
        }
    }
    return due;
}

void SimHost::FollowCapture(DeviceEntry& entry, uint32_t sender) {
    const ControlState& control = entry.device->control();
    const uint64_t now = SteadyNs();
    // Compares the count of starts and not the capturing flag, because a new start during a
    // running capture leaves the flag unchanged. The old run is then stopped before the new one
    // begins.
    if (control.captureStarts() != entry.captureStartsSeen) {
        entry.captureStartsSeen = control.captureStarts();
        entry.capture->Stop(now);
        // The last argument is the monotonic clock in milliseconds, cut to 32 bits, so it wraps
        // after about 49.7 days.
        entry.capture->Start(sender, now, static_cast<uint32_t>(now / 1'000'000u));
    } else if (!control.capturing()) {
        entry.capture->Stop(now);
    }
}

void SimHost::PumpCaptures() {
    const uint64_t now = SteadyNs();
    for (DeviceEntry& entry : devices_) {
        CaptureStream& capture = *entry.capture;
        // A capture that has stopped but still has something due is pumped as well.
        if (!capture.running() && capture.NextDueNs() == 0) {
            continue;
        }
        // A device that falls silent or restarts has lost its capture for good.
        if (entry.faults->Silent() || entry.device->restart().pending() ||
            entry.device->poweredOff()) {
            capture.Stop(now);
            continue;
        }
        const uint32_t address = capture.address();
        const uint16_t port = capture.port();
        const int fd = entry.fd;
        // Capture data goes out through the device's own socket but not through Dispatch, so the
        // answer delay there does not apply; Pump receives the fault switches itself.
        capture.Pump(now, *entry.faults, [fd, address, port](const uint8_t* data, size_t length) {
            SendAnswer(fd, data, length, address, port);
        });
    }
}

void SimHost::ServeDevice(DeviceEntry& entry) {
    for (;;) {
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        const ssize_t received = recvfrom(entry.fd, receiveBuffer_.data(), receiveBuffer_.size(), 0,
                                          reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // drained (or an error the next readiness will show again)
        }
        // Drawn before the device sees the datagram, so a lost request changes nothing in its
        // state.
        if (entry.faults->LoseIncoming()) {
            continue;
        }
        const DeviceAnswer answer = entry.device->HandleDatagram(
            receiveBuffer_.data(), static_cast<size_t>(received), answerBuffer_);
        // Follows HandleDatagram, which may change the control state, and also runs when there is
        // no answer or the answer is lost later.
        FollowCapture(entry, source.sin_addr.s_addr);
        if (answer.length > 0) {
            size_t length = answer.length;
            if (answer.port == 0) {
                // A reply (not a discovery answer) of the wrong length, when switched on; the
                // padding is zeros.
                const long wrong = static_cast<long>(length) + entry.faults->lengthDelta();
                // The signed sum may fall below zero: length 20 with a delta of -30 gives -10 and
                // becomes 1. The upper limit is the size of answerBuffer_, which keeps the padding
                // inside it.
                const size_t adjusted = static_cast<size_t>(
                    std::clamp<long>(wrong, 1, static_cast<long>(SimDevice::kMaxAnswer)));
                if (adjusted > length) {
                    // Without this the added bytes would show what an earlier, longer answer left
                    // in the buffer.
                    std::memset(answerBuffer_ + length, 0, adjusted - length);
                }
                length = adjusted;
            }
            const uint16_t port = answer.port != 0 ? answer.port : ntohs(source.sin_port);
            Dispatch(entry, length, source.sin_addr.s_addr, port);
        }
    }
}

void SimHost::ServeDiscovery() {
    for (;;) {
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        const ssize_t received =
            recvfrom(discoveryFd_, receiveBuffer_.data(), receiveBuffer_.size(), 0,
                     reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        uint16_t answerPort = 0;
        if (!ParseDiscoveryRequest(receiveBuffer_.data(), static_cast<size_t>(received),
                                   answerPort)) {
            continue;
        }
        const uint32_t requester = source.sin_addr.s_addr;
        // A device only hears broadcasts of its own network; every device answers from its own
        // socket so that the answer's source is the device address.
        for (DeviceEntry& entry : devices_) {
            const uint32_t mask = entry.netmask;
            if ((requester & mask) != (entry.device->config().address & mask)) {
                continue;
            }
            // Drawn per device, so one broadcast may reach some devices and be lost for others.
            if (entry.faults->LoseIncoming()) {
                continue;
            }
            const size_t length = entry.device->BuildDiscoveryAnswer(answerBuffer_);
            if (length > 0) {
                Dispatch(entry, length, requester, answerPort);
            }
        }
    }
}

// Sends the first length bytes of answerBuffer_; port is in host order. The loss is drawn before
// the delay, so a lost answer is never queued.
void SimHost::Dispatch(DeviceEntry& entry, size_t length, uint32_t address, uint16_t port) {
    if (entry.faults->LoseOutgoing()) {
        return;
    }
    const uint32_t delayMs = entry.faults->delayMs();
    if (delayMs == 0) {
        SendAnswer(entry.fd, answerBuffer_, length, address, port);
        return;
    }
    DelayedSends::Pending pending;
    pending.fd = entry.fd;
    pending.address = address;
    pending.port = port;
    // A copy, because the next answer overwrites answerBuffer_ long before this one is due.
    pending.bytes.assign(answerBuffer_, answerBuffer_ + length);
    // Widened first: in 32 bits the product would overflow from 4295 ms on.
    delayed_.Add(SteadyNs() + uint64_t{delayMs} * 1'000'000, std::move(pending));
}

void SimHost::SendDueAnswers() {
    delayed_.SendDue(SteadyNs(), [](const DelayedSends::Pending& pending) {
        SendAnswer(pending.fd, pending.bytes.data(), pending.bytes.size(), pending.address,
                   pending.port);
    });
}

bool SimHost::Start(std::string& error) {
    // The thread stays joinable until Stop has joined it, even if its loop has already ended.
    if (thread_.joinable()) {
        error = "the simulator is already running";
        return false;
    }
    if (!Open(error)) {
        return false;
    }
    // Cleared before the thread exists, so a stop request that arrives right after the launch is
    // not wiped out.
    stopRequested_.store(false);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SimHost::RequestStop() {
    // The flag is set before the wake-up; the other way round the loop could wake, find it still
    // false and wait again.
    stopRequested_.store(true);
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        (void)write(wakeFd_, &one, sizeof one);
    }
}

// Leaves the sockets open, so Start can run the loop again. It must not be called on the loop
// thread, which cannot join itself.
void SimHost::Stop() {
    RequestStop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Copes with a half-opened host: descriptors of -1 are skipped and closed ones become -1, so a
// second call does nothing.
void SimHost::CloseAll() {
    for (DeviceEntry& entry : devices_) {
        if (entry.fd >= 0) {
            close(entry.fd);
            entry.fd = -1;
        }
    }
    for (int* fd : {&discoveryFd_, &wakeFd_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    poller_.reset();
}

}  // namespace vorix::devsim
