// The control page under load on loopback: 1, 8 and 32 clients each asking again as soon as
// their answer is complete (plain page requests and volume commands in turn), with 4 idle
// connections open throughout. The commands are handed to a thread standing in for the window
// thread, one at a time, as the window runs them. Prints requests per second and the p50 and
// p99 latency of each level, and the requests that were not answered in full.
//
//   load_web_control [seconds per level=20] [max requests per client=1000000]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/RawHttpClient.h"
#include "webcontrol/ControlPage.h"
#include "webcontrol/HttpServer.h"
#include "webcontrol/PlayerCommands.h"

namespace {

using Clock = std::chrono::steady_clock;

// A window thread of its own: takes one command at a time, moves a volume, reads the view.
class WindowThread final : public vorix::webcontrol::WindowCommands {
  public:
    WindowThread() : thread_([this] { Run(); }) {
        for (int i = 0; i < 20; ++i) {
            view_.showNames.push_back("show " + std::to_string(i));
        }
        view_.volumePosition = 500;
    }
    ~WindowThread() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    std::optional<vorix::webcontrol::PlayerView> Serve(std::optional<int> command) override {
        std::unique_lock<std::mutex> lock(mutex_);
        command_ = command;
        pending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !pending_; });
        return view_;
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ || ending_; });
            if (ending_) {
                return;
            }
            if (command_ == -3) {
                view_.volumePosition = std::max(1, view_.volumePosition - 10);
            } else if (command_ == -4) {
                view_.volumePosition = std::min(1000, view_.volumePosition + 10);
            }
            pending_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<int> command_;
    bool pending_ = false;
    bool ending_ = false;
    vorix::webcontrol::PlayerView view_;
    std::thread thread_;
};

struct Level {
    std::vector<double> latenciesMs;
    uint64_t failed = 0;
    double seconds = 0;
};

Level RunLevel(uint16_t port, int clients, int seconds, long maxPerClient) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<uint64_t> failed{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            const char* queries[] = {"", "?show=0&but=+%2B+", "", "?show=0&but=+-+"};
            for (long i = 0; i < maxPerClient && Clock::now() < end; ++i) {
                const std::string request = std::string("GET /index.html") + queries[i % 4] +
                                            " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
                const auto sent = Clock::now();
                const std::string answer = vorix::testing::ExchangeRaw(port, request);
                const auto done = Clock::now();
                if (answer.rfind("HTTP/1.0 200 OK\r\n", 0) != 0 ||
                    answer.find("</html>") == std::string::npos) {
                    ++failed;
                    continue;
                }
                latencies[static_cast<size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(done - sent).count());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    Level level;
    level.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& each : latencies) {
        level.latenciesMs.insert(level.latenciesMs.end(), each.begin(), each.end());
    }
    std::sort(level.latenciesMs.begin(), level.latenciesMs.end());
    level.failed = failed.load();
    return level;
}

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const long maxPerClient = argc > 2 ? std::atol(argv[2]) : 1000000;
    WindowThread window;
    vorix::webcontrol::ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    vorix::webcontrol::TVorixHttpThread server(window, options);
    if (const std::string failure = server.Start(); !failure.empty()) {
        std::fprintf(stderr, "load_web_control: %s\n", failure.c_str());
        return 1;
    }
    // Idle connections, as browsers keep them open in advance; reopened if the server's
    // request deadline closes them.
    std::atomic<bool> running{true};
    std::thread idle([&] {
        while (running.load()) {
            std::vector<std::unique_ptr<vorix::testing::RawHttpClient>> open;
            for (int i = 0; i < 4; ++i) {
                open.push_back(std::make_unique<vorix::testing::RawHttpClient>(server.port()));
            }
            for (int i = 0; i < 20 && running.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    std::printf("control page on loopback, %d s per level, 4 idle connections open\n", seconds);
    for (const int clients : {1, 8, 32}) {
        const Level level = RunLevel(server.port(), clients, seconds, maxPerClient);
        std::printf(
            "  %2d clients: %8.0f requests/s, p50 %.2f ms, p99 %.2f ms, %zu answered, "
            "%llu not answered in full\n",
            clients, static_cast<double>(level.latenciesMs.size()) / level.seconds,
            Percentile(level.latenciesMs, 0.50), Percentile(level.latenciesMs, 0.99),
            level.latenciesMs.size(), static_cast<unsigned long long>(level.failed));
        std::fflush(stdout);
    }
    running.store(false);
    idle.join();
    return 0;
}
