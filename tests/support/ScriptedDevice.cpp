/*
 * Plays a device on a UDP socket: a single thread polls for requests, strips their protection,
 * records them and sends back what Answer returns, protected again. Start binds the socket before
 * it launches the thread, and Stop joins the thread before it closes the socket. The script and
 * the recorded requests are shared with the test's thread under mutex_, so a test can change or
 * read them while the device runs.
 */
#include "support/ScriptedDevice.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "devicelink/FirmwareConstants.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/Keystream.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/Packets.h"
#include "devicelink/ReplyHeader.h"

namespace vorix::testing {
namespace {

constexpr uint16_t kHeaderLength = kReplyHeaderLengthVariant1;
// Bounds how long Stop waits on an idle thread, since Serve looks at stop_ only between polls.
constexpr int kPollMs = 20;
constexpr uint16_t kStateNetworkHigh = 1u << 12;

}  // namespace

ScriptedDevice::ScriptedDevice(uint32_t address) : address_(address) {}

ScriptedDevice::~ScriptedDevice() {
    // Destroying a joinable std::thread would end the process. After an earlier Stop this does
    // nothing more.
    Stop();
}

void ScriptedDevice::SetScript(Script script) {
    std::lock_guard<std::mutex> guard(mutex_);
    script_ = std::move(script);
}

bool ScriptedDevice::Start(std::string& error) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(firmware::kDevicePort);
    // Used unconverted, so address_ must already be in network byte order.
    local.sin_addr.s_addr = address_;
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // The text is taken before close, which may change errno.
        error = std::string("bind: ") + std::strerror(errno);
        close(fd_);
        fd_ = -1;
        return false;
    }
    // Cleared before the thread starts; after an earlier Stop, Serve would otherwise return at
    // once.
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void ScriptedDevice::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

std::vector<ScriptedDevice::Bytes> ScriptedDevice::Requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

void ScriptedDevice::ClearRequests() {
    std::lock_guard<std::mutex> guard(mutex_);
    requests_.clear();
}

std::optional<ScriptedDevice::Bytes> ScriptedDevice::Answer(const Bytes& request) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Recorded before an answer is chosen, so requests met with silence are listed too.
    requests_.push_back(request);
    if (request[14] == wire::kDeviceInfo) {
        wire::InfoReply info;
        info.bootLoaderDate = 2012031000;
        info.applicationDate = kApplicationDate;
        info.firmwareKind = wire::kFirmwareKindApplication;
        info.identity[0] = 1 ^ firmware::kIdentityMask;
        info.identity[1] = 2 ^ firmware::kIdentityMask;
        info.identity[2] = 3 ^ firmware::kIdentityMask;
        info.ramAddress = kRamAddress;
        uint8_t reply[wire::kMaxDatagramLength];
        const size_t length =
            wire::BuildInfoReply(reply, ReplyHeader{}, kHeaderLength, info, false);
        // Only the payload is returned, because Serve puts its own header with the request's
        // counter before it.
        return Bytes(reply + kHeaderLength, reply + length);
    }
    if (!script_) {
        return std::nullopt;
    }
    // Runs with mutex_ held, so a script that calls Requests, ClearRequests or SetScript on this
    // device would deadlock.
    return script_(request);
}

void ScriptedDevice::Serve() {
    KeystreamGenerator keystream;
    keystream.Reset();
    const XteaKey packetKey = firmware::kPacketKeyWords;
    const XteaKey connectionKey{};
    const ProtectionContext context{keystream, packetKey, connectionKey};
    uint8_t datagram[wire::kMaxDatagramLength];
    while (!stop_) {
        pollfd waiting{fd_, POLLIN, 0};
        // A timeout (0) and an error (-1) both lead back to the check of stop_.
        if (poll(&waiting, 1, kPollMs) != 1) {
            continue;
        }
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t length = recvfrom(fd_, datagram, sizeof datagram, 0,
                                        reinterpret_cast<sockaddr*>(&peer), &peerLength);
        // The signed comparison also drops a failed recvfrom, whose -1 would pass as a huge
        // unsigned length.
        if (length < static_cast<ssize_t>(wire::kCommonHeaderLength) ||
            !UnprotectRequest(datagram, static_cast<size_t>(length), context)) {
            continue;
        }
        wire::CommonHeader header;
        wire::ParseCommonHeader(datagram, static_cast<size_t>(length), header);
        // Called before replyRequested is looked at, so requests that want no reply still reach
        // the list and the script.
        const std::optional<Bytes> payload = Answer(Bytes(datagram, datagram + length));
        if (!header.replyRequested() || !payload ||
            kHeaderLength + payload->size() > wire::kMaxDatagramLength) {
            continue;
        }
        ReplyHeader replyHeader;
        // The counter is echoed without its top bit: 0x80000005 comes back as 5.
        replyHeader.counter = header.counter & 0x7FFFFFFFu;
        replyHeader.statusHigh = kStateNetworkHigh;
        uint8_t reply[wire::kMaxDatagramLength];
        const size_t replyLength =
            wire::BuildReply(reply, replyHeader, kHeaderLength, payload->data(), payload->size());
        ProtectReply(reply, replyLength, header.replyBits(), context);
        sendto(fd_, reply, replyLength, 0, reinterpret_cast<const sockaddr*>(&peer), peerLength);
    }
}

}  // namespace vorix::testing
