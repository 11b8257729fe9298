/*
 * Plays a WAV file's samples as laser frames on the listed devices from a worker thread. Start
 * hands the samples over under the mutex and switches the mode; the worker takes them, sends
 * rounds until the mode changes, then blanks the outputs and counts that blanking. StopAndWait
 * relies on this count to know that the outputs have been blanked.
 */
#include "maintenance/TestSignal.h"

#include <chrono>

#include "devicelink/FrameOutput.h"
#include "devicelink/LaserPoint.h"
#include "maintenance/TestSignalWav.h"

namespace vorix::maintenance {
namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(200);
constexpr auto kRoundPause = std::chrono::milliseconds(1);

}  // namespace

TestSignal::TestSignal(DeviceHandles devices) : devices_(std::move(devices)) {
    thread_ = std::thread([this] { Run(); });
}

TestSignal::~TestSignal() {
    // The outputs are blanked first, then the thread is told to end and joined, since it uses the
    // members until then.
    StopAndWait();
    quit_.store(true);
    wake_.notify_all();
    thread_.join();
}

bool TestSignal::Start(const std::string& wavPath) {
    if (mode_.load() == kTestSignalAudio) {
        return false;
    }
    // Loaded before the lock is taken, so reading the file does not hold up the worker. At least
    // one full block is needed, as SendRound reads whole blocks.
    auto left = LoadTestSignalWav(wavPath);
    if (!left || left->size() < kTestSignalBlock) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        incoming_ = std::move(*left);
        mode_.store(kTestSignalAudio);
    }
    wake_.notify_all();
    return true;
}

void TestSignal::Stop() {
    mode_.store(kTestSignalIdle);
    wake_.notify_all();
}

void TestSignal::StopAndWait() {
    // Must be read before Stop: a blanking that finished in between would otherwise be part of the
    // starting count, and the wait would miss it.
    const uint64_t before = blankings_.load();
    const bool running = mode_.load() == kTestSignalAudio;
    Stop();
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return !running || blankings_.load() != before; });
}

void TestSignal::Run() {
    std::vector<uint32_t> blocks;
    while (!quit_.load()) {
        if (mode_.load() != kTestSignalAudio) {
            std::unique_lock lock(mutex_);
            // The timeout bounds the delay if a notification falls between the test and the wait,
            // as quit_ is set without the mutex.
            wake_.wait_for(lock, kIdlePoll,
                           [&] { return quit_.load() || mode_.load() == kTestSignalAudio; });
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // After the swap the samples belong to this thread, so SendRound reads them without
            // locking.
            samples_.swap(incoming_);
            incoming_.clear();
        }
        blocks.assign(16, 0);
        while (mode_.load() == kTestSignalAudio && !quit_.load()) {
            SendRound(blocks);
            std::this_thread::sleep_for(kRoundPause);
        }
        for (int32_t handle : devices_()) {
            BlankOutput(handle);
        }
        samples_.clear();
        samples_.shrink_to_fit();
        {
            // Counting under the mutex keeps the change from slipping in between a waiter's test
            // and its sleep.
            std::lock_guard lock(mutex_);
            blankings_.fetch_add(1);
        }
        wake_.notify_all();
    }
}

void TestSignal::SendRound(std::vector<uint32_t>& blocks) {
    const std::vector<int32_t> handles = devices_();
    // Positions go by place in the list; a device added at the end starts at block 0.
    if (blocks.size() < handles.size()) {
        blocks.resize(handles.size(), 0);
    }
    LaserPoint points[kTestSignalBlock];
    for (size_t i = 0; i < handles.size(); ++i) {
        int done = 0;
        if (WaitFrameDone(handles[i], 0, nullptr, &done) != kWaitHandleValid || done == 0) {
            // A device that is not ready keeps its block for a later round, so devices can drift
            // apart but skip nothing.
            continue;
        }
        const size_t first = static_cast<size_t>(blocks[i]) * kTestSignalBlock;
        for (uint32_t k = 0; k < kTestSignalBlock; ++k) {
            // Shifts signed samples to the unsigned range: -32768 becomes 0, 0 becomes 32768 and
            // 32767 becomes 65535.
            const auto value = static_cast<uint16_t>(samples_[first + k] + 32768);
            LaserPoint& p = points[k];
            p = LaserPoint{};
            p.x = p.y = p.red = p.green = p.blue = value;
            p.channel[0] = value;  // offset 10
            p.channel[1] = value;  // offset 12
        }
        WriteFrame(handles[i], points, kTestSignalBlock, kTestSignalPointRate, 0);
        ++blocks[i];
        // Wraps when the next block would be incomplete: with 2.5 blocks of samples, blocks 0 and
        // 1 repeat and the last half is not sent.
        if ((static_cast<size_t>(blocks[i]) + 1) * kTestSignalBlock > samples_.size()) {
            blocks[i] = 0;
        }
    }
}

}  // namespace vorix::maintenance
