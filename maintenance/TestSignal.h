#pragma once
// The audio test signal of the Debug page: a thread that lives as long as its owner and, while
// its mode is 3, sends the left channel of a WAV file to every open device as frames of 250
// points at 44,100 points per second (the sample, offset by 32,768, on X, Y, the colours and
// channels 4 and 5). When the mode goes back to 0 every device is blanked.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorix::maintenance {

inline constexpr uint16_t kTestSignalIdle = 0;
inline constexpr uint16_t kTestSignalAudio = 3;
inline constexpr uint32_t kTestSignalPointRate = 44100;
inline constexpr uint32_t kTestSignalBlock = 250;

class TestSignal {
  public:
    // The device handles the signal goes to, asked afresh on every round.
    using DeviceHandles = std::function<std::vector<int32_t>()>;

    explicit TestSignal(DeviceHandles devices);
    ~TestSignal();  // mode 0 (devices blanked), then the thread ends
    TestSignal(const TestSignal&) = delete;
    TestSignal& operator=(const TestSignal&) = delete;

    // "Benchmark": loads the file and starts the signal. Ignored while the signal runs (its
    // thread reads the samples); false when ignored or the file is not 16-bit stereo PCM.
    bool Start(const std::string& wavPath);
    // "Stop Audio": mode 0; the thread blanks every device within about 200 ms.
    void Stop();
    // Stop, then wait until the devices were blanked.
    void StopAndWait();
    uint16_t mode() const { return mode_.load(); }
    // Rounds that ended with every device blanked (for waiting in tests and at close).
    uint64_t blankings() const { return blankings_.load(); }

  private:
    void Run();
    void SendRound(std::vector<uint32_t>& blocks);

    DeviceHandles devices_;
    std::atomic<uint16_t> mode_{kTestSignalIdle};
    std::atomic<bool> quit_{false};
    std::atomic<uint64_t> blankings_{0};
    std::mutex mutex_;  // incoming_ and the wake-up
    std::condition_variable wake_;
    std::vector<int16_t> incoming_;
    std::vector<int16_t> samples_;  // the thread's own
    std::thread thread_;
};

}  // namespace vorix::maintenance
