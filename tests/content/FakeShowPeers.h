#pragma once
// Stand-ins for the frame show player's peers: devices that log the frames they are given (the
// first point's X is the frame's number), an audio that logs its commands, and a clock the test
// moves, safe to read from the projector threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "content/FrameOutputPort.h"
#include "platform/AudioCommand.h"
#include "platform/Clock.h"

namespace vorix::content::testing {

class SharedClock final : public MonotonicClock {
  public:
    uint64_t NowUs() const override { return nowMs_.load() * 1000u; }
    void AdvanceMs(int64_t ms) { nowMs_ += static_cast<uint64_t>(ms); }

  private:
    std::atomic<uint64_t> nowMs_{7'000'000};
};

// What a device was given, in order: a frame's number, or kBlank.
inline constexpr int kBlank = -1;

class FakeFrameOutput final : public FrameOutputPort {
  public:
    uint32_t WriteFrame(DeviceHandle device, const LaserPoint* points, uint32_t count,
                        uint32_t pointsPerSecond) override {
        std::lock_guard<std::mutex> hold(mutex_);
        Log(device).push_back(points[0].x >> 4);  // the frame's number
        rates_.push_back(pointsPerSecond);
        (void)count;
        return count;
    }
    void WaitFrameDone(DeviceHandle, uint32_t) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Blank(DeviceHandle device) override {
        std::lock_guard<std::mutex> hold(mutex_);
        Log(device).push_back(kBlank);
    }

    std::vector<int> Frames(DeviceHandle device) {
        std::lock_guard<std::mutex> hold(mutex_);
        return Log(device);
    }
    int Last(DeviceHandle device) {
        std::lock_guard<std::mutex> hold(mutex_);
        const std::vector<int>& log = Log(device);
        return log.empty() ? -2 : log.back();
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(mutex_);
        logs_.clear();
    }
    // Waits (real time, at most 5 s) until the device was last given the frame.
    bool WaitLast(DeviceHandle device, int frame) {
        for (int i = 0; i < 5000; ++i) {
            if (Last(device) == frame) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

  private:
    std::vector<int>& Log(DeviceHandle device) {
        const auto at = static_cast<size_t>(device);
        if (logs_.size() <= at) {
            logs_.resize(at + 1);
        }
        return logs_[at];
    }
    std::mutex mutex_;
    std::vector<std::vector<int>> logs_;
    std::vector<uint32_t> rates_;
};

class FakeAudio {
  public:
    AudioResult Send(std::string_view command, std::string* reply) {
        std::lock_guard<std::mutex> hold(mutex_);
        commands_.emplace_back(command);
        if (reply != nullptr) {
            reply->clear();
            if (command.ends_with(" length")) {
                *reply = std::to_string(lengthMs);
            } else if (command.ends_with(" position")) {
                *reply = std::to_string(positionMs.load());
            }
        }
        return command.starts_with("open") && !opens ? AudioResult::kFileNotFound
                                                     : AudioResult::kOk;
    }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> hold(mutex_);
        return commands_;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(mutex_);
        commands_.clear();
    }

    bool opens = true;
    int64_t lengthMs = 0;
    std::atomic<int64_t> positionMs{0};

  private:
    std::mutex mutex_;
    std::vector<std::string> commands_;
};

}  // namespace vorix::content::testing
