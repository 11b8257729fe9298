// The floor under the load programs: what the bare wakes and datagrams of their loads cost on
// this machine, with no device link at all. A sink process on 127.0.78.x takes the datagrams
// (and answers each one in the idle load), the client sends them on the same schedule as the
// transport does, either from one thread per device (as the workers are today) or from one
// thread serving every device on one 1 ms timer.
//
//   load_floor [seconds=10] [samples|idle] [threads|loop] [devices=16] [together|spread]
// samples: on four 1 ms ticks of five, a 1,244-byte datagram per device (800/s each); also
//          how late the last datagram of each tick left (99.9th percentile and maximum), the
//          machine's floor under the transport's late-block figures. A late tick is caught up
//          at once, as the transport catches up its sample ticks.
// idle:    every 20 ms a 40-byte datagram per device, answered by the sink; all devices on the
//          same tick, or with "spread" each on its own phase of the 20 ms, as devices opened one
//          after the other are (so a loop cannot serve them on one wake).
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CpuMeter.h"
#include "platform/Clock.h"
#include "platform/NetInterfaces.h"
#include "platform/Poller.h"
#include "platform/UdpSocket.h"

namespace {

using namespace vorix;

constexpr size_t kSampleBlockBytes = 1244;
constexpr size_t kIdlePacketBytes = 40;
constexpr uint64_t kIdlePeriodMs = 20;

uint32_t SinkAddress(int device) {
    return *ParseIpv4("127.0.78." + std::to_string(device + 1));
}

// Drains every sink socket; in the idle load answers each datagram with a short one.
[[noreturn]] void RunSink(std::vector<UdpSocket>& sockets, bool answer) {
    const int epoll = epoll_create1(0);
    for (size_t i = 0; i < sockets.size(); ++i) {
        epoll_event interest{};
        interest.events = EPOLLIN;
        interest.data.u64 = i;
        epoll_ctl(epoll, EPOLL_CTL_ADD, sockets[i].fd(), &interest);
    }
    uint8_t buffer[2048];
    for (;;) {
        epoll_event ready[16];
        const int count = epoll_wait(epoll, ready, 16, -1);
        for (int r = 0; r < count; ++r) {
            UdpSocket& socket = sockets[ready[r].data.u64];
            uint32_t address = 0;
            uint16_t port = 0;
            while (socket.ReceiveFrom(buffer, sizeof buffer, address, port) >= 0) {
                if (answer) {
                    socket.SendTo(buffer, 32, address, port);
                }
            }
        }
    }
}

void RaisePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// Lateness of ticks in 50 us bins, as the transport counts its sample blocks; the last bin
// holds everything later.
struct TickLateness {
    static constexpr uint64_t kBinUs = 50;
    static constexpr size_t kBins = 400;
    std::atomic<uint64_t> bins[kBins] = {};
    std::atomic<uint64_t> maxUs{0};
    std::atomic<bool> measuring{false};  // after the start, like the CPU figures

    void Count(uint64_t lateUs) {
        if (!measuring.load(std::memory_order_relaxed)) {
            return;
        }
        bins[std::min<uint64_t>(lateUs / kBinUs, kBins - 1)].fetch_add(1);
        uint64_t seen = maxUs.load();
        while (lateUs > seen && !maxUs.compare_exchange_weak(seen, lateUs)) {
        }
    }
    double P999Us() const {
        uint64_t total = 0;
        for (const auto& bin : bins) {
            total += bin.load();
        }
        uint64_t seen = 0;
        for (size_t i = 0; i < kBins; ++i) {
            seen += bins[i].load();
            if (total > 0 && static_cast<double>(seen) >= 0.999 * static_cast<double>(total)) {
                return static_cast<double>((i + 1) * kBinUs);
            }
        }
        return 0;
    }
};

bool SampleTick(uint64_t tick) {
    return tick % 5 != 0;
}

// Serves the given client sockets from the calling thread until running is false.
void Serve(std::vector<UdpSocket*> sockets, bool samples, bool spread,
           const std::atomic<bool>& running, TickLateness& lateness) {
    RaisePriority();
    Poller poller;
    for (size_t i = 0; i < sockets.size(); ++i) {
        poller.Add(sockets[i]->fd(), i);
    }
    std::vector<uint8_t> payload(kSampleBlockBytes, 0x5A);
    uint8_t reply[64];
    uint64_t nextMs = SystemClock().NowMs() + 1;
    // Idle: each device's 20 ms period, all on one tick or spread over the period.
    std::vector<uint64_t> dueMs(sockets.size(), nextMs);
    for (size_t i = 0; spread && i < sockets.size(); ++i) {
        dueMs[i] += i * kIdlePeriodMs / sockets.size();
    }
    while (running.load(std::memory_order_relaxed)) {
        poller.SetDeadlineMs(nextMs);
        uint64_t tags[Poller::kMaxReady];
        const size_t ready = poller.Wait(tags, Poller::kMaxReady);
        for (size_t r = 0; r < ready; ++r) {
            if (tags[r] != Poller::kDeadlineTag) {
                while (sockets[tags[r]]->Receive(reply, sizeof reply) >= 0) {
                }
                continue;
            }
            const uint64_t tick = nextMs;
            if (samples) {
                nextMs = tick + 1;
                if (SampleTick(tick)) {
                    for (UdpSocket* socket : sockets) {
                        socket->Send(payload.data(), kSampleBlockBytes);
                    }
                    const uint64_t nowUs = SystemClock().NowUs();
                    lateness.Count(nowUs > tick * 1000 ? nowUs - tick * 1000 : 0);
                }
            } else {
                nextMs = UINT64_MAX;
                for (size_t i = 0; i < sockets.size(); ++i) {
                    if (dueMs[i] <= tick) {
                        sockets[i]->Send(payload.data(), kIdlePacketBytes);
                        dueMs[i] += kIdlePeriodMs;
                    }
                    nextMs = std::min(nextMs, dueMs[i]);
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const bool samples = !(argc > 2 && std::strcmp(argv[2], "idle") == 0);
    const bool loop = argc > 3 && std::strcmp(argv[3], "loop") == 0;
    const int count = argc > 4 ? std::atoi(argv[4]) : 16;
    const bool spread = argc > 5 && std::strcmp(argv[5], "spread") == 0;

    std::vector<UdpSocket> sinks(static_cast<size_t>(count));
    std::vector<uint16_t> ports;
    for (int d = 0; d < count; ++d) {
        UdpSocket& sink = sinks[static_cast<size_t>(d)];
        if (!sink.Open() || !sink.SetReceiveBuffer(1 << 20) || !sink.Bind(SinkAddress(d), 0)) {
            std::fprintf(stderr, "sink socket %d\n", d);
            return 1;
        }
        ports.push_back(sink.LocalPort());
    }
    const pid_t sink = fork();
    if (sink == 0) {
        RunSink(sinks, !samples);
    }
    for (UdpSocket& socket : sinks) {
        socket.Close();
    }
    std::vector<UdpSocket> clients(static_cast<size_t>(count));
    for (int d = 0; d < count; ++d) {
        UdpSocket& client = clients[static_cast<size_t>(d)];
        if (!client.Open() || !client.Bind(0, 0) ||
            !client.Connect(SinkAddress(d), ports[static_cast<size_t>(d)])) {
            std::fprintf(stderr, "client socket %d\n", d);
            kill(sink, SIGTERM);
            return 1;
        }
    }

    std::atomic<bool> running{true};
    auto lateness = std::make_unique<TickLateness>();
    std::vector<std::thread> threads;
    if (loop) {
        std::vector<UdpSocket*> all;
        for (UdpSocket& client : clients) {
            all.push_back(&client);
        }
        threads.emplace_back([&, all] { Serve(all, samples, spread, running, *lateness); });
    } else {
        for (UdpSocket& client : clients) {
            threads.emplace_back(
                [&, one = &client] { Serve({one}, samples, spread, running, *lateness); });
        }
    }
    SleepMs(500);
    lateness->measuring.store(true);
    bench::CpuMeter meter;
    SleepMs(static_cast<uint32_t>(seconds * 1000));
    const double wall = meter.wallSeconds();
    const double cpu = meter.cpuSeconds();
    running.store(false);
    for (std::thread& thread : threads) {
        thread.join();
    }
    kill(sink, SIGTERM);
    waitpid(sink, nullptr, 0);
    // The datagrams of the measured time, from the schedule.
    const double perSecond = samples ? count * 800.0 : count * 1000.0 / kIdlePeriodMs;
    const double datagrams = perSecond * wall;
    std::printf(
        "floor (%s%s, %s, %d devices), %.1f s: client CPU %.2f%% of one core; %.1f ms of CPU per "
        "1,000 datagrams (%.0f datagrams/s)\n",
        samples ? "samples" : "idle", !samples && spread ? " spread" : "",
        loop ? "one thread for all" : "one thread per device", count, wall, 100.0 * cpu / wall,
        1000.0 * 1000.0 * cpu / datagrams, perSecond);
    if (samples) {
        std::printf(
            "  ticks late (last datagram of a tick): 99.9th percentile %.0f us, max %llu us\n",
            lateness->P999Us(), static_cast<unsigned long long>(lateness->maxUs.load()));
    }
    return 0;
}
