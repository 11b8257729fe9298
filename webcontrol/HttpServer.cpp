/*
 * Serves the control page over HTTP from one thread, with one epoll instance watching the
 * listening socket, the clients and a wake descriptor. Start opens the descriptors and launches
 * the thread; Execute runs a ServerLoop that takes a client through receiving, queued, sending and
 * lingering. Page requests are served one after another through WindowCommands, whose returned
 * view becomes the page. Deadlines bound every state except the queued one. Stop raises a flag,
 * wakes the loop and joins the thread before it closes the shared descriptors.
 */
#include "webcontrol/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "webcontrol/HttpRequest.h"

namespace vorix::webcontrol {
namespace {

constexpr int kBacklog = 10;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

enum class ConnectionState {
    kReceiving,  // until the blank line, a full buffer, the client's end or the deadline
    kQueued,     // a complete request waits its turn
    kSending,    // the answer leaves as fast as the client reads it
    kLingering,  // answer sent, sending side shut down: waiting for the client to close
};

// The socket is the key in connections_, not a field here. deadline is a NowMs time that is set
// anew on receiving, sending and lingering and is not looked at while queued.
struct Connection {
    ConnectionState state = ConnectionState::kReceiving;
    std::string received;
    std::string answer;
    size_t sent = 0;
    int64_t deadline = 0;
};

// The thread's whole work; lives on its stack.
class ServerLoop {
  public:
    // epollFd already watches wakeFd.
    ServerLoop(WindowCommands& commands, const ServerOptions& options, int listenFd, int wakeFd,
               int epollFd, const std::atomic<bool>& stopping)
        : commands_(commands),
          options_(options),
          listenFd_(listenFd),
          wakeFd_(wakeFd),
          epollFd_(epollFd),
          stopping_(stopping) {}
    // Closes the client sockets only; the listening, wake and epoll descriptors are closed by
    // TVorixHttpThread::Stop.
    ~ServerLoop() {
        for (const auto& [fd, connection] : connections_) {
            close(fd);
        }
    }

    void Run() {
        ListenAgain();
        epoll_event events[32];
        while (!stopping_.load()) {
            const int count = epoll_wait(epollFd_, events, 32, Timeout());
            if (count < 0 && errno != EINTR) {
                return;
            }
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == wakeFd_) {
                    return;
                }
                if (fd == listenFd_) {
                    Accept();
                } else {
                    Ready(fd, events[i].events);
                }
            }
            // Deadlines come before the queue, because an expired request that is complete enough
            // joins the queue and is then served in this same round. The queue must be empty
            // before the next epoll_wait: Timeout leaves queued connections out, and nothing else
            // would wake the loop for them.
            ExpireDeadlines();
            ServeQueued();
            if (!listening_ && acceptPausedUntil_ <= NowMs() &&
                static_cast<int>(connections_.size()) < options_.maxConnections) {
                ListenAgain();
            }
        }
    }

  private:
    // Level-triggered, since EPOLLET is not set: data left unread or room left unused is reported
    // again on the next wait, which is why the handlers may return early on EAGAIN or EINTR.
    bool Watch(int fd, uint32_t events, int operation) {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        return epoll_ctl(epollFd_, operation, fd, &event) == 0;
    }

    void ListenAgain() {
        if (!listening_) {
            listening_ = Watch(listenFd_, EPOLLIN, EPOLL_CTL_ADD);
            acceptPausedUntil_ = 0;
        }
    }
    // With 0 the pause lasts until Close frees a place; with a time it lasts until then. Removing
    // the listening socket from epoll matters because a waiting client would otherwise end every
    // wait at once.
    void PauseListening(int64_t until) {
        if (listening_) {
            epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
            listening_ = false;
        }
        acceptPausedUntil_ = until;
    }

    // Milliseconds until the nearest deadline or the end of a pause: 250 ms ahead gives 250, a
    // time already past gives 0, and more than a minute gives 60000, after which the loop computes
    // it again. -1 waits without limit.
    int Timeout() const {
        int64_t next = INT64_MAX;
        for (const auto& [fd, connection] : connections_) {
            if (connection.state != ConnectionState::kQueued) {
                next = std::min(next, connection.deadline);
            }
        }
        if (!listening_ && acceptPausedUntil_ > 0) {
            next = std::min(next, acceptPausedUntil_);
        }
        if (next == INT64_MAX) {
            return -1;
        }
        return static_cast<int>(std::clamp<int64_t>(next - NowMs(), 0, 60000));
    }

    void Accept() {
        while (static_cast<int>(connections_.size()) < options_.maxConnections) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Accepting again at once would fail again and spin a core.
                    PauseListening(NowMs() + options_.acceptBackoffMs);
                }
                return;  // EAGAIN: all taken; others concern that one connection only
            }
            if (!Watch(fd, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD)) {
                close(fd);
                continue;
            }
            Connection& connection = connections_[fd];
            connection.deadline = NowMs() + options_.requestDeadlineMs;
        }
        PauseListening(0);  // full: the next ones wait in the listen queue
    }

    void Ready(int fd, uint32_t events) {
        const auto found = connections_.find(fd);
        if (found == connections_.end()) {
            return;
        }
        Connection& connection = found->second;
        switch (connection.state) {
            case ConnectionState::kReceiving:
                Receive(fd, connection);
                break;
            case ConnectionState::kSending:
                if ((events & (EPOLLERR | EPOLLHUP)) != 0) {
                    Close(fd);
                } else {
                    Send(fd, connection);
                }
                break;
            case ConnectionState::kLingering:
                Drain(fd);
                break;
            case ConnectionState::kQueued:
                break;  // not watched meanwhile
        }
    }

    void Receive(int fd, Connection& connection) {
        char chunk[4096];
        for (;;) {
            // Never 0 here, since a full buffer completes the request and ends this state. A recv
            // of length 0 would return 0 and look like the client's end.
            const size_t room = kMaxRequestBytes - connection.received.size();
            const ssize_t got = recv(fd, chunk, std::min(room, sizeof chunk), 0);
            if (got > 0) {
                connection.received.append(chunk, static_cast<size_t>(got));
                if (connection.received.size() == kMaxRequestBytes ||
                    HeadersComplete(connection.received)) {
                    Complete(fd, connection);
                    return;
                }
                continue;
            }
            if (got == 0) {
                Complete(fd, connection);  // the client sent all it will
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Close(fd);
            }
            return;
        }
    }

    // The request has arrived as far as it will: a page request waits its turn, anything else
    // is closed without an answer.
    void Complete(int fd, Connection& connection) {
        // Parsed here only to accept or refuse. Serve parses again from the stored bytes, so no
        // views into received have to be kept in the queue.
        if (!ParseRequest(connection.received)) {
            Close(fd);
            return;
        }
        connection.state = ConnectionState::kQueued;
        // An empty mask keeps further input from waking the loop. epoll reports errors and hangups
        // even so, and Ready ignores them in this state.
        Watch(fd, 0, EPOLL_CTL_MOD);
        queue_.push_back(fd);
    }

    void ServeQueued() {
        while (!queue_.empty() && !stopping_.load()) {
            const int fd = queue_.front();
            queue_.pop_front();
            const auto found = connections_.find(fd);
            if (found != connections_.end()) {
                Serve(fd, found->second);
            }
        }
    }

    void Serve(int fd, Connection& connection) {
        const std::optional<ControlRequest> request = ParseRequest(connection.received);
        std::optional<int> command;
        if (request && !request->foreignSite) {
            // Remembered even when a button decides the command, so that the answered page keeps
            // the client's selection marked. A request from another site changes no selection and
            // runs no command, yet still gets the page.
            if (request->show) {
                lastShowIndex_ = *request->show;
            }
            command = CommandOf(*request);
        }
        const std::optional<PlayerView> view = commands_.Serve(command);
        if (!view) {
            Close(fd);  // the window is going
            return;
        }
        connection.answer = BuildResponse(BuildPage(*view, lastShowIndex_));
        // The views in request point into received, so it may be freed only after the command and
        // the show have been taken from it.
        connection.received.clear();
        connection.received.shrink_to_fit();
        connection.state = ConnectionState::kSending;
        connection.deadline = NowMs() + options_.sendDeadlineMs;
        Watch(fd, EPOLLOUT, EPOLL_CTL_MOD);
        Send(fd, connection);
    }

    void Send(int fd, Connection& connection) {
        while (connection.sent < connection.answer.size()) {
            // sent keeps the position across partial writes. MSG_NOSIGNAL turns a broken
            // connection into an error return; without it SIGPIPE would by default end the
            // process.
            const ssize_t put = send(fd, connection.answer.data() + connection.sent,
                                     connection.answer.size() - connection.sent, MSG_NOSIGNAL);
            if (put < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                    return;  // on when the client has read some
                }
                Close(fd);  // the client has gone
                return;
            }
            connection.sent += static_cast<size_t>(put);
        }
        // Only the sending side is closed. Closing the socket with unread input would make TCP
        // reset the connection, and the client could lose the end of the answer.
        shutdown(fd, SHUT_WR);
        connection.answer = {};
        connection.state = ConnectionState::kLingering;
        connection.deadline = NowMs() + options_.lingerMs;
        Watch(fd, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_MOD);
        Drain(fd);
    }

    void Drain(int fd) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            if (got > 0) {
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                Close(fd);
            }
            return;
        }
    }

    void ExpireDeadlines() {
        const int64_t now = NowMs();
        // Collected first, because Close and Complete can erase entries from connections_, which
        // would break the loop over it.
        std::vector<int> expired;
        for (const auto& [fd, connection] : connections_) {
            if (connection.state != ConnectionState::kQueued && connection.deadline <= now) {
                expired.push_back(fd);
            }
        }
        for (const int fd : expired) {
            Connection& connection = connections_[fd];
            if (connection.state == ConnectionState::kReceiving) {
                Complete(fd, connection);  // answered when its request line came whole
            } else {
                Close(fd);
            }
        }
    }

    // Erasing the entry leaves every Connection reference to it dangling, so callers must not
    // touch theirs afterwards.
    void Close(int fd) {
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
        connections_.erase(fd);
        // A pause after a failed accept is left to run its time.
        if (!listening_ && acceptPausedUntil_ == 0) {
            ListenAgain();  // room again after a full house
        }
    }

    WindowCommands& commands_;
    const ServerOptions& options_;
    const int listenFd_;
    const int wakeFd_;
    const int epollFd_;
    const std::atomic<bool>& stopping_;
    bool listening_ = false;
    int64_t acceptPausedUntil_ = 0;  // 0: not paused for a failure
    std::map<int, Connection> connections_;
    std::deque<int> queue_;  // complete requests in arrival order
    // Shared by all clients: the page marks the show that was last selected by anyone.
    int32_t lastShowIndex_ = 0;
};

}  // namespace

TVorixHttpThread::TVorixHttpThread(WindowCommands& commands, ServerOptions options)
    : commands_(commands), options_(std::move(options)) {}

TVorixHttpThread::~TVorixHttpThread() {
    Stop();
}

// Returns an empty text on success and otherwise the reason. A failure after the socket is made
// sets listenFd_ back to -1, which makes a later Stop do nothing.
std::string TVorixHttpThread::Start() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!options_.address.empty() &&
        inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1) {
        return "\"" + options_.address + "\" is not an IPv4 address";
    }
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        return std::string("socket: ") + std::strerror(errno);
    }
    // A restart within the TIME_WAIT period of the last run's connections binds all the same.
    const int on = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    std::string failure;
    if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failure = std::string("bind: ") + std::strerror(errno);
        if (errno == EACCES && options_.port < 1024) {
            failure += " (ports below 1024 need privileges; choose one with Webserver_Port)";
        }
    } else if (listen(listenFd_, kBacklog) != 0) {
        failure = std::string("listen: ") + std::strerror(errno);
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // Asks for the port really bound: with options_.port 0 the system chooses one.
    if (failure.empty() &&
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        port_ = ntohs(bound.sin_port);
    }
    // Everything the thread needs is made here, so that every failure is told.
    if (failure.empty()) {
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epollFd_ = epoll_create1(EPOLL_CLOEXEC);
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.fd = wakeFd_;
        if (wakeFd_ < 0 || epollFd_ < 0 ||
            epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0) {
            failure = std::string("epoll: ") + std::strerror(errno);
        }
    }
    if (failure.empty() && !thread_.Start([this] { Execute(); })) {
        failure = "the server thread did not start";
    }
    if (!failure.empty()) {
        close(listenFd_);
        listenFd_ = -1;
        for (int* fd : {&wakeFd_, &epollFd_}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
    }
    return failure;
}

void TVorixHttpThread::Stop() {
    // No listening socket means nothing is running, so a second call, such as the destructor's
    // after an explicit Stop, has no effect.
    if (listenFd_ < 0) {
        return;
    }
    // The flag ends work between queued requests, and the write ends a wait in epoll_wait; the
    // flag alone would not be seen while it blocks.
    stopping_.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    // Joined before closing, because the loop uses these descriptors to its end and a closed
    // number could be given to another file meanwhile.
    thread_.JoinWithin(Thread::kInfinite);
    close(listenFd_);
    close(wakeFd_);
    close(epollFd_);
    listenFd_ = -1;
    wakeFd_ = -1;
    epollFd_ = -1;
}

void TVorixHttpThread::Execute() {
    ServerLoop loop(commands_, options_, listenFd_, wakeFd_, epollFd_, stopping_);
    loop.Run();
}

}  // namespace vorix::webcontrol
