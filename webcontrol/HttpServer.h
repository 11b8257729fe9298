#pragma once
// TVorixHttpThread: the control page's HTTP server, one thread waiting on all its connections
// at once (epoll). Complete requests are served one at a time in arrival order, each through
// the window's command hand-over; a client that sends nothing, stops halfway or does not read
// its answer is closed at its deadline and never holds up the others.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Thread.h"
#include "webcontrol/PlayerCommands.h"

namespace vorix::webcontrol {

struct ServerOptions {
    std::string address;  // IPv4 address to listen on; empty: all local addresses
    uint16_t port = 80;   // 0: any free port (tests)
    // From accept to the blank line ending the headers: a request line still incomplete then
    // closes without an answer, a complete one is answered from what arrived.
    int requestDeadlineMs = 3000;
    // For the whole answer to leave; a client that does not read is closed then.
    int sendDeadlineMs = 5000;
    // After the answer (sending side shut down): waiting for the client to close, so that
    // bytes it sent that were never read do not reset the connection under the answer.
    int lingerMs = 1000;
    // Connections open at once; beyond, new ones wait in the listen queue.
    int maxConnections = 64;
    // Pause of accepting after a failure that would recur at once (no descriptors left).
    int acceptBackoffMs = 100;
};

class TVorixHttpThread {
  public:
    TVorixHttpThread(WindowCommands& commands, ServerOptions options);
    ~TVorixHttpThread();  // Stop()
    TVorixHttpThread(const TVorixHttpThread&) = delete;
    TVorixHttpThread& operator=(const TVorixHttpThread&) = delete;

    // Creates the socket, binds it (SO_REUSEADDR), listens with a backlog of 10 and starts the
    // thread. Empty text on success, else why the server does not run.
    std::string Start();
    // Ends the thread and closes every connection. The window's hand-over must have been closed
    // first when the thread may be waiting in it. Any thread but the server's own.
    void Stop();
    // The port listened on (the one chosen when the options asked for 0).
    uint16_t port() const { return port_; }

  private:
    void Execute();

    WindowCommands& commands_;
    ServerOptions options_;
    int listenFd_ = -1;
    int wakeFd_ = -1;  // eventfd: Stop() wakes the thread
    int epollFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    Thread thread_;
};

}  // namespace vorix::webcontrol
