// The server thread over loopback (a free port) against a recorded command hand-over: what is
// answered and what is closed silently, the commands handed over, and clients that stay
// silent, stop halfway, vanish or do not read, none of which may hold up the next client.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/RawHttpClient.h"
#include "webcontrol/ControlPage.h"
#include "webcontrol/HttpRequest.h"
#include "webcontrol/HttpServer.h"

namespace vorix::webcontrol {
namespace {

using testing::ExchangeRaw;
using testing::PageOf;
using testing::RawHttpClient;

// The window's side: records the commands, can hold a hand-over until released or closed.
class RecordedCommands final : public WindowCommands {
  public:
    // Called by the server for each page request, with or without a command. It enters the request
    // in waiting_, blocks while the hand-over is held, then records the command and returns the
    // view for the page. After Close it returns nothing and records nothing.
    std::optional<PlayerView> Serve(std::optional<int> command) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // A request without a command needs an entry in waiting_ too, so that AwaitWaiting can see
        // it; kNoCommand fills that place.
        const int asked = command.value_or(kNoCommand);
        waiting_.push_back(asked);
        changed_.notify_all();
        // Goes on when nothing is held, when the hold names another command, or once closed. After
        // Hold(true, kStop) a PLAY passes while a STOP stays here. The wait gives up the mutex, so
        // the test can call Hold or Close meanwhile.
        changed_.wait(lock, [this, asked] {
            return !held_ || (heldCommand_ && *heldCommand_ != asked) || closed_;
        });
        // Removes one entry only, so another hand-over waiting with the same command keeps its
        // own. The search always finds one, as this call pushed it above.
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), asked));
        if (closed_) {
            return std::nullopt;
        }
        if (command) {
            commands_.push_back(*command);
        }
        return view_;
    }
    void SetView(PlayerView view) {
        const std::lock_guard<std::mutex> lock(mutex_);
        view_ = std::move(view);
    }
    // Holds every hand-over, or with a command only those carrying it.
    void Hold(bool held, std::optional<int> command = std::nullopt) {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ = held;
        heldCommand_ = command;
        // Wakes the blocked hand-overs to check the new hold; without it a release would go
        // unnoticed.
        changed_.notify_all();
    }
    void Close() {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // Until a hand-over waits; with a command, until one carrying that command waits (a request
    // sent earlier may reach the window first).
    void AwaitWaiting(std::optional<int> command = std::nullopt) {
        // Has no time limit: it returns once the request has arrived, which lets a test act while
        // the server is known to be inside Serve.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this, command] {
            return command ? std::find(waiting_.begin(), waiting_.end(), *command) != waiting_.end()
                           : !waiting_.empty();
        });
    }
    std::vector<int> TakeCommands() {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Emptying the list on reading lets each case in a loop see only its own commands.
        return std::exchange(commands_, {});
    }

  private:
    std::mutex mutex_;
    // Shared by two kinds of waiter, Serve waiting for release and AwaitWaiting for arrivals, so
    // each change wakes all of them and each checks its own condition.
    std::condition_variable changed_;
    PlayerView view_{{"a", "b", "c", "d"}, 500};
    std::vector<int> commands_;
    bool held_ = false;
    std::optional<int> heldCommand_;
    bool closed_ = false;
    static constexpr int kNoCommand = -1000;
    std::vector<int> waiting_;  // the commands of the hand-overs waiting now
};

class HttpServer : public ::testing::Test {
  protected:
    void Start(ServerOptions options = {}) {
        options.address = "127.0.0.1";
        // Port 0 lets the system pick a free port; the real number is known only after Start, so
        // it is read back below.
        options.port = 0;
        server_ = std::make_unique<TVorixHttpThread>(commands_, options);
        ASSERT_EQ(server_->Start(), "");
        port_ = server_->port();
    }
    void TearDown() override {
        // Must come before the reset: it wakes a hand-over that is still held, so the server is
        // not torn down while blocked in Serve.
        commands_.Close();
        server_.reset();
    }
    std::string Get(const std::string& query, const std::string& headers = "") {
        return ExchangeRaw(port_, "GET /index.html" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                      headers + "\r\n");
    }
    std::string Page(int selected) const {
        // Has to repeat the initial view_ of RecordedCommands, as the answers are compared with
        // this page.
        return BuildPage({{"a", "b", "c", "d"}, 500}, selected);
    }

    // Declared before server_ and so destroyed after it; the server calls into this object for as
    // long as it runs.
    RecordedCommands commands_;
    std::unique_ptr<TVorixHttpThread> server_;
    uint16_t port_ = 0;
};

TEST_F(HttpServer, AnythingButAGetOfThePageIsClosedWithoutAByte) {
    Start();
    const std::string tooLong = "GET /" + std::string(40000, 'x') + " HTTP/1.0\r\n\r\n";
    // The two requests containing NUL bytes are built with an explicit length, since a string made
    // from a plain literal would end at the first NUL.
    const std::string requests[] = {
        "GET / HTTP/1.0\r\n\r\n",
        "POST /index.html HTTP/1.0\r\nContent-Length: 0\r\n\r\n",
        "HEAD /index.html HTTP/1.0\r\n\r\n",
        "get /index.html HTTP/1.0\r\n\r\n",
        "GET /index.html\r\n\r\n",
        "GET /index.html HTTP/1.0\n\n",
        "GET /INDEX.HTML HTTP/1.0\r\n\r\n",
        "GET //index.html HTTP/1.0\r\n\r\n",
        "GET /index.html/../x HTTP/1.0\r\n\r\n",
        "GET /index.html%00 HTTP/1.0\r\n\r\n",
        "GET /etc/passwd HTTP/1.0\r\n\r\n",
        std::string("GET /index.html\0 HTTP/1.0\r\n\r\n", 30),
        std::string("\0\0\0\0\r\n\r\n", 8),
        tooLong,  // the buffer fills before the request line ends
        "\r\n\r\n",
    };
    for (const std::string& request : requests) {
        EXPECT_EQ(ExchangeRaw(port_, request), "") << request.substr(0, 60);
    }
    EXPECT_TRUE(commands_.TakeCommands().empty());
    EXPECT_EQ(PageOf(Get("")), Page(0));  // still serving
}

TEST_F(HttpServer, PageRequestsAreAnsweredAfterTheirCommand) {
    Start();
    struct Case {
        std::string query;
        std::string headers;
        std::vector<int> commands;
        int selected;
    };
    // The cases share one server, which keeps the last accepted index, so their order matters. The
    // button decides the command while "show" still moves the mark: "?show=3&but=PLAY" hands over
    // only -1 but marks 3. An unknown button hands over nothing, not even the show, yet
    // "?show=0&but=play" moves the mark to 0. "?but=+0+&but=100" has no "show" and keeps the 3 set
    // before it.
    const Case cases[] = {
        {"", "", {}, 0},
        {"?show=2", "", {2}, 2},
        {"?show=3&but=PLAY", "", {-1}, 3},
        {"?show=1&but=%2B25%25", "", {-8}, 1},
        {"?show=abc", "", {}, 1},  // not a number: the last index stays
        {"?show=-1", "", {}, 1},
        {"?show=99999999999", "", {}, 1},
        {"?show=0&but=play", "", {}, 0},
        {"?show&but", "", {}, 0},
        {"?show=2&show=3", "", {3}, 3},
        {"?but=+0+&but=100", "", {-20}, 3},
        {"?show=9", "", {9}, 9},  // beyond the list: nothing marked
        {"?show=1&but=STOP", "Origin: http://127.0.0.1\r\n", {-2}, 1},
        // Another site's page runs nothing and changes nothing.
        {"?show=2&but=PLAY", "Referer: http://elsewhere.example/\r\n", {}, 1},
        {"?show=2", "Origin: null\r\n", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " " + c.headers);
        const std::string answer = Get(c.query, c.headers);
        const std::string page = Page(c.selected);
        EXPECT_EQ(answer, BuildResponse(page));
        EXPECT_EQ(commands_.TakeCommands(), c.commands);
    }
}

TEST_F(HttpServer, OddButBoundedRequestsAreAnswered) {
    Start();
    const std::string headers40k = "X-Pad: " + std::string(40000, 'p') + "\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<int> commands;
    };
    // The first case selects show 1 and the later ones name no show, so all of them expect
    // Page(1). The padded request has a complete request line when the buffer fills, which is why
    // it is answered.
    const Case cases[] = {
        {"split across segments",
         {"GE", "T /index.h", "tml?show=1&b", "ut=STOP HTTP/1.1\r", "\nHost: x\r\n", "\r\n"},
         {-2}},
        {"40 KB of headers: answered from the full buffer",
         {"GET /index.html?but=PLAY HTTP/1.1\r\n", headers40k},
         {-1}},
        {"a body after the headers",
         {"GET /index.html HTTP/1.0\r\n\r\n" + std::string(20000, 'b')},
         {}},
        {"NUL in a header", {std::string("GET /index.html HTTP/1.0\r\nX: \0\r\n\r\n", 34)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client(port_);
        for (const std::string& piece : c.pieces) {
            ASSERT_TRUE(client.Send(piece));
            // The pause gives each piece time to arrive by itself, so the server has to join the
            // request from several reads.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string answer = client.ReadToClose();
        EXPECT_EQ(PageOf(answer), Page(1)) << answer.substr(0, 80);
        EXPECT_EQ(commands_.TakeCommands(), c.commands);
    }
}

TEST_F(HttpServer, AtTheDeadlineOnlyACompleteRequestLineIsAnswered) {
    ServerOptions options;
    options.requestDeadlineMs = 300;
    Start(options);
    RawHttpClient whole(port_);
    ASSERT_TRUE(whole.Send("GET /index.html?show=2 HTTP/1.1\r\nHost: x\r\n"));  // no blank line
    RawHttpClient half(port_);
    ASSERT_TRUE(half.Send("GET /index.html?show=3 HTT"));
    RawHttpClient silent(port_);
    // Starts out true, so the first check below passes only if ReadToClose sets it to false.
    bool timedOut = true;
    EXPECT_EQ(PageOf(whole.ReadToClose(&timedOut)), Page(2));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(half.ReadToClose(&timedOut), "");
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(silent.ReadToClose(&timedOut), "");
    EXPECT_FALSE(timedOut);
    // The unfinished line asked for show 3; its absence here shows that a cut-off request runs no
    // command.
    EXPECT_EQ(commands_.TakeCommands(), std::vector<int>{2});
}

TEST_F(HttpServer, SilentAndVanishingClientsHoldUpNoOne) {
    ServerOptions options;
    options.requestDeadlineMs = 60000;  // longer than any client waits here
    Start(options);
    // Kept until the end of the test, so these connections stay open and silent while the other
    // clients are served.
    std::vector<std::unique_ptr<RawHttpClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawHttpClient>(port_));
        ASSERT_TRUE(idle.back()->connected());
    }
    RawHttpClient halfway(port_);
    ASSERT_TRUE(halfway.Send("GET /index.html?sh"));
    EXPECT_EQ(PageOf(Get("?show=1")), Page(1));
    // A client that asks and vanishes at once, then one that goes while its command waits.
    {
        RawHttpClient gone(port_);
        ASSERT_TRUE(gone.Send("GET /index.html?but=PLAY HTTP/1.0\r\n\r\n"));
        gone.Abort();
    }
    // The vanished PLAY may reach the window only now: it is let through.
    commands_.Hold(true, kStop);
    {
        RawHttpClient gone(port_);
        ASSERT_TRUE(gone.Send("GET /index.html?but=STOP HTTP/1.0\r\n\r\n"));
        // Makes sure the STOP is already inside Serve, so the client vanishes during the hand-over
        // and not before it.
        commands_.AwaitWaiting(kStop);
        gone.Abort();
    }
    commands_.Hold(false);
    EXPECT_EQ(PageOf(Get("?show=3")), Page(3));
    // Whether the vanished PLAY was read before its connection broke depends on timing, so it is
    // not checked. The STOP had reached the window and must count once, although nobody was left
    // to read its answer.
    const std::vector<int> commands = commands_.TakeCommands();
    EXPECT_EQ(commands.back(), 3);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), -2), 1);
}

TEST_F(HttpServer, AClientThatDoesNotReadIsLeftBehindAndClosedAtItsDeadline) {
    ServerOptions options;
    options.sendDeadlineMs = 1500;
    Start(options);
    // Larger than the socket buffers of both ends together (at most 4 MB each way here).
    PlayerView big;
    for (int i = 0; i < 1000; ++i) {
        // About 9,000 bytes for each of 1000 names makes a page of some 9 MB.
        big.showNames.push_back("show " + std::to_string(i) + std::string(9000, 'n'));
    }
    big.volumePosition = 1000;
    commands_.SetView(big);
    const std::string full = BuildResponse(BuildPage(big, 0));
    RawHttpClient reader(port_, 10000, 4096);
    ASSERT_TRUE(reader.Send("GET /index.html HTTP/1.0\r\n\r\n"));
    // While it does not read, others are served whole.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ExchangeRaw(port_, "GET /index.html HTTP/1.0\r\n\r\n"), full);
    }
    // Sleeps 4500 ms against a send deadline of 1500 ms, so the server has given up well before
    // the first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(options.sendDeadlineMs + 3000));
    const std::string got = reader.ReadToClose();
    // The client gets what was already buffered: less than the whole answer, but an unaltered
    // beginning of it.
    EXPECT_LT(got.size(), full.size());
    EXPECT_EQ(got, full.substr(0, got.size()));
}

TEST_F(HttpServer, UnreadBytesDoNotResetTheAnswer) {
    Start();
    // Closing a TCP socket that still holds unread input can send a reset, and the client may then
    // lose an answer already on its way. The 60,000 extra bytes provoke this; it depends on
    // timing, hence the repeated rounds.
    for (int round = 0; round < 20; ++round) {
        RawHttpClient client(port_);
        ASSERT_TRUE(client.Send("GET /index.html HTTP/1.0\r\n\r\n" + std::string(60000, 'x')));
        EXPECT_EQ(PageOf(client.ReadToClose()), Page(0)) << round;
    }
}

TEST_F(HttpServer, CommandsRunOneAtATimeInArrivalOrder) {
    Start();
    commands_.Hold(true);
    RawHttpClient first(port_);
    ASSERT_TRUE(first.Send("GET /index.html?show=1 HTTP/1.0\r\n\r\n"));
    commands_.AwaitWaiting();
    std::vector<std::unique_ptr<RawHttpClient>> later;
    for (int show = 2; show <= 6; ++show) {
        later.push_back(std::make_unique<RawHttpClient>(port_));
        ASSERT_TRUE(later.back()->Send("GET /index.html?show=" + std::to_string(show) +
                                       " HTTP/1.0\r\n\r\n"));
        // Spaces the requests out so that their order of arrival is the order of their numbers;
        // sent together, they could be taken up in another order.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    commands_.Hold(false);
    EXPECT_EQ(PageOf(first.ReadToClose()), Page(1));
    // Entry i asked for show i + 2. Each answer must mark its own show, not the last one requested
    // while all of them were queued.
    for (size_t i = 0; i < later.size(); ++i) {
        EXPECT_EQ(PageOf(later[i]->ReadToClose()), Page(static_cast<int>(i) + 2));
    }
    EXPECT_EQ(commands_.TakeCommands(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(HttpServer, StopsWhileARequestWaitsForTheWindow) {
    Start();
    commands_.Hold(true);
    RawHttpClient client(port_);
    ASSERT_TRUE(client.Send("GET /index.html?but=PLAY HTTP/1.0\r\n\r\n"));
    commands_.AwaitWaiting();
    // The blocked Serve call now returns nothing, so the client is closed without an answer and
    // the PLAY is never recorded.
    commands_.Close();  // the window goes first
    server_->Stop();
    EXPECT_EQ(client.ReadToClose(), "");
    EXPECT_TRUE(commands_.TakeCommands().empty());
}

double ProcessCpuSeconds() {
    timespec now{};
    // Counts processor time over all threads of the process. A sleeping thread adds nothing, while
    // one that loops adds about a second per second.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(HttpServer, AcceptFailuresBackOffInsteadOfSpinning) {
    Start();
    // Opened before the descriptors run out, since the test could not create a socket afterwards.
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    // No descriptor left for the server's accept: the connection waits in the listen queue.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    // Only the soft limit is lowered; the hard one stays, so the old value can be restored without
    // privileges.
    few.rlim_cur = static_cast<rlim_t>(client) + 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    std::vector<int> filler;
    // Each dup takes the lowest free number, so when it fails, all numbers below the new limit are
    // in use and the server's accept can get none.
    for (int fd = dup(client); fd >= 0; fd = dup(client)) {
        filler.push_back(fd);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Succeeds without an accept, because the kernel completes the handshake for connections in
    // the listen queue.
    EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const double cpuBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    // The descriptors and the limit are given back before the result is checked, as the server
    // needs a free one to accept the waiting client.
    for (const int fd : filler) {
        close(fd);
    }
    setrlimit(RLIMIT_NOFILE, &before);
    // A server accepting again at once would have used the whole second.
    EXPECT_LT(cpu, 0.3);
    // Descriptors back: the waiting connection is served.
    const std::string request = "GET /index.html?show=2 HTTP/1.0\r\n\r\n";
    EXPECT_EQ(send(client, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    timeval timeout{10, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    char chunk[4096];
    // Ends at 0, when the server closes, or at -1 on an error or after ten seconds without data.
    for (ssize_t got = 0; (got = recv(client, chunk, sizeof chunk, 0)) > 0;) {
        answer.append(chunk, static_cast<size_t>(got));
    }
    close(client);
    EXPECT_EQ(PageOf(answer), Page(2));
}

TEST(HttpServerSetUp, FailuresSayWhyAndAPortCanBeBoundAgainAtOnce) {
    class NoCommands final : public WindowCommands {
      public:
        std::optional<PlayerView> Serve(std::optional<int>) override { return PlayerView{}; }
    } commands;
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    TVorixHttpThread first(commands, options);
    ASSERT_EQ(first.Start(), "");
    // From here on the options name the port that the first server really got, so the next two
    // servers compete for that one.
    options.port = first.port();
    // Leave a connection in TIME_WAIT on the server's side, then restart on the same port.
    EXPECT_NE(ExchangeRaw(options.port, "GET /index.html HTTP/1.0\r\n\r\n"), "");
    TVorixHttpThread taken(commands, options);
    // The port is still held by the first server, and the message has to name the step that
    // failed.
    EXPECT_NE(taken.Start().find("bind"), std::string::npos);
    first.Stop();
    TVorixHttpThread again(commands, options);
    // Succeeds only if the server allows the address to be reused, as the old connection may still
    // linger on this port.
    EXPECT_EQ(again.Start(), "");
    // The address must be written as numbers; a host name is reported as an error and not looked
    // up.
    options.address = "localhost";
    TVorixHttpThread named(commands, options);
    EXPECT_NE(named.Start().find("not an IPv4 address"), std::string::npos);
}

}  // namespace
}  // namespace vorix::webcontrol
