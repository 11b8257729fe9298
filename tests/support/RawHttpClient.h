#pragma once
// A raw TCP client for the control page's tests: sends bytes exactly as given (in pieces when
// asked) and reads the answer to the server's close. Blocking, with receive time-outs, so that
// a server that never answers fails the test instead of hanging it. Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorix::testing {

class RawHttpClient {
  public:
    // receiveBuffer: a small receive buffer (bytes) makes a slow reader; 0 keeps the default.
    explicit RawHttpClient(uint16_t port, int receiveTimeoutMs = 10000, int receiveBuffer = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        timeval timeout{receiveTimeoutMs / 1000, (receiveTimeoutMs % 1000) * 1000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawHttpClient() { Close(); }
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool connected() const { return connected_; }
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t put = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (put <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(put));
        }
        return true;
    }
    // Everything up to the server's close; timedOut tells when the time-out ended it instead.
    std::string ReadToClose(bool* timedOut = nullptr) {
        std::string answer;
        char chunk[8192];
        for (;;) {
            const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
            if (got > 0) {
                answer.append(chunk, static_cast<size_t>(got));
                continue;
            }
            if (timedOut != nullptr) {
                *timedOut = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            }
            return answer;
        }
    }
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    // Closes at once with a reset (SO_LINGER 0): a client that vanishes.
    void Abort() {
        const linger hard{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// Sends request on a new connection and returns all bytes up to the server's close.
inline std::string ExchangeRaw(uint16_t port, std::string_view request) {
    RawHttpClient client(port);
    if (!client.connected() || !client.Send(request)) {
        return "<no connection>";
    }
    return client.ReadToClose();
}

// The page of an answer (after the blank line); empty when there is none.
inline std::string PageOf(const std::string& answer) {
    const size_t blank = answer.find("\r\n\r\n");
    return blank == std::string::npos ? std::string() : answer.substr(blank + 4);
}

}  // namespace vorix::testing
