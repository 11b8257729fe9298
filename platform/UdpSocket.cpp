/*
 * Wraps one non-blocking UDP descriptor that the object owns and closes. The send and receive
 * calls run through Transfer, which turns errno into the class's result codes, so the callers need
 * no errno handling of their own. WaitReadable is the one method that blocks, using poll on the
 * same descriptor. Open has to come first: until then fd_ is -1 and the system calls fail.
 */
#include "platform/UdpSocket.h"

#include <fcntl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/Clock.h"

namespace vorix {

namespace {

// Only the port is swapped here; the address is already in network byte order.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

// Runs one socket call, restarting it after a signal and once after a stale refusal.
template <typename Call>
int Transfer(Call call) {
    bool refusalCleared = false;
    for (;;) {
        // The call may run several times, so whatever it passes must be valid for a repeat. errno
        // is examined right after it, before anything else can change it.
        const ssize_t n = call();
        if (n >= 0) {
            // Zero is a success too: an empty datagram is legal in UDP.
            return n > INT_MAX ? INT_MAX : static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == ECONNREFUSED && !refusalCleared) {
            refusalCleared = true;  // reporting the error has cleared it
            continue;
        }
        // A second refusal within the same call ends as kWouldBlock, which bounds the retries
        // without reporting an error.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED) {
            return UdpSocket::kWouldBlock;
        }
        return UdpSocket::kError;
    }
}

}  // namespace

UdpSocket::~UdpSocket() {
    Close();
}

// Leaving -1 behind keeps the source's destructor from closing the descriptor that has moved here.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Without this test a self-move would close the descriptor and lose it.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool UdpSocket::Open() {
    // Opening again drops the previous socket along with its options and binding.
    Close();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return fd_ >= 0;
}

UdpSocket UdpSocket::Duplicate() const {
    UdpSocket copy;
    if (fd_ >= 0) {
        // Both descriptors refer to one kernel socket, so options, binding and queued datagrams
        // are common to them. If fcntl fails, copy holds -1 and reads as not open.
        copy.fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    }
    return copy;
}

void UdpSocket::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

namespace {
bool SetIntOption(int fd, int name, int value) {
    // On a closed object fd is -1, setsockopt fails and the setter returns false.
    return setsockopt(fd, SOL_SOCKET, name, &value, sizeof value) == 0;
}
}  // namespace

bool UdpSocket::SetReuseAddress(bool on) {
    return SetIntOption(fd_, SO_REUSEADDR, on ? 1 : 0);
}
bool UdpSocket::SetBroadcast(bool on) {
    return SetIntOption(fd_, SO_BROADCAST, on ? 1 : 0);
}
bool UdpSocket::SetReceiveBuffer(int bytes) {
    return SetIntOption(fd_, SO_RCVBUF, bytes);
}
bool UdpSocket::SetSendBuffer(int bytes) {
    return SetIntOption(fd_, SO_SNDBUF, bytes);
}

bool UdpSocket::Bind(uint32_t address, uint16_t port) {
    const sockaddr_in sa = MakeAddress(address, port);
    return bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool UdpSocket::Connect(uint32_t address, uint16_t port) {
    const sockaddr_in sa = MakeAddress(address, port);
    return connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

uint16_t UdpSocket::LocalPort() const {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0 ||
        sa.sin_family != AF_INET) {
        return 0;
    }
    return ntohs(sa.sin_port);
}

int UdpSocket::Send(const void* data, size_t length) {
    return Transfer([&] { return send(fd_, data, length, MSG_NOSIGNAL); });
}

int UdpSocket::SendTo(const void* data, size_t length, uint32_t address, uint16_t port) {
    const sockaddr_in sa = MakeAddress(address, port);
    return Transfer([&] {
        return sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                      sizeof sa);
    });
}

int UdpSocket::Receive(void* buffer, size_t capacity) {
    return Transfer([&] { return recv(fd_, buffer, capacity, 0); });
}

int UdpSocket::ReceiveMany(uint8_t* buffers, size_t capacity, size_t* lengths, int count) {
    // Keeps the index inside the fixed arrays below. A larger request is served in part, and the
    // caller calls again for the rest.
    count = count < kMaxBatch ? count : kMaxBatch;
    if (count <= 0) {
        return 0;
    }
    iovec parts[kMaxBatch];
    mmsghdr messages[kMaxBatch] = {};
    for (int i = 0; i < count; ++i) {
        // Datagram i lands at buffers + i * capacity, so the caller must provide count * capacity
        // bytes, or kMaxBatch * capacity if count is larger. With capacity 1500, the third one
        // starts at byte 3000.
        parts[i].iov_base = buffers + static_cast<size_t>(i) * capacity;
        parts[i].iov_len = capacity;
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int n = Transfer([&] {
        return recvmmsg(fd_, messages, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    });
    if (n < 0) {
        // Here 0 means that nothing was waiting, whereas Receive returns kWouldBlock for that and
        // 0 for an empty datagram.
        return n == kWouldBlock ? 0 : kError;
    }
    for (int i = 0; i < n; ++i) {
        lengths[i] = messages[i].msg_len < capacity ? messages[i].msg_len : capacity;
    }
    return n;
}

int UdpSocket::ReceiveFrom(void* buffer, size_t capacity, uint32_t& address, uint16_t& port) {
    sockaddr_in sa{};
    const int n = Transfer([&] {
        // recvfrom overwrites length, so it is set afresh on each attempt.
        socklen_t length = sizeof sa;
        return recvfrom(fd_, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&sa), &length);
    });
    // On failure the caller's address and port keep their old values.
    if (n >= 0) {
        address = sa.sin_addr.s_addr;
        port = ntohs(sa.sin_port);
    }
    return n;
}

bool UdpSocket::WaitReadable(uint32_t timeoutMs) const {
    if (fd_ < 0) {
        return false;
    }
    const uint32_t start = MilliTime();
    for (;;) {
        int pollTimeout = -1;
        if (timeoutMs != kInfinite) {
            // Recomputed in each round, so signals and cleared errors do not extend the total
            // wait. Unsigned subtraction survives a counter wrap: from 0xFFFFFFF0 to 0x10 is 32.
            const uint32_t elapsed = MilliTime() - start;
            const uint32_t remaining = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
            // poll takes an int and reads a negative one as no limit, hence the clamp.
            pollTimeout = remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
        }
        pollfd watch{fd_, POLLIN, 0};
        const int ready = poll(&watch, 1, pollTimeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Tested before POLLERR, so a waiting datagram wins over a pending error.
        if ((watch.revents & POLLIN) != 0) {
            return true;
        }
        if ((watch.revents & POLLERR) == 0) {
            return false;  // timed out
        }
        // A stale ICMP error would wake poll at once for ever; reading it clears it.
        int error = 0;
        socklen_t length = sizeof error;
        // Fetching SO_ERROR resets it, and the loop then waits for the time that is left. With a
        // time-out of 0 there is none, so the answer is false at once.
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || pollTimeout == 0) {
            return false;
        }
    }
}

}  // namespace vorix
