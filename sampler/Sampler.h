#pragma once
// The sampler's recorder side without a window: which devices record and which play, capture
// on recorder devices, live monitoring of a recorder on output devices, the REC / pause /
// STOP sequence with the recording duty of the sampler worker, and the storing of what the
// sample receiver hands over.
//
// Threads: the window (or vorixctl) calls everything but OnDatagram, which the sample receiver
// calls; the sampler worker runs the recording duty. Words both sides read are atomics.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/DeviceTable.h"
#include "sampler/RecordingTrack.h"
#include "sampler/SamplerShowFile.h"

namespace vorix::sampler {

enum class SamplerState : uint8_t {
    Idle = 0,
    Playing = 1,
    RecordingPaused = 2,
    Recording = 3,
    Armed = 4,
    PlaybackPaused = 5,
};

// The program-wide state, shared with the show player.
std::atomic<SamplerState>& SharedSamplerState();

// Roles by what the device reported and its stored option flags.
bool IsRecorderDevice(const DeviceSlot& slot);
bool IsOutputDevice(const DeviceSlot& slot);

enum class CaptureStart : uint8_t { Started, NotOpen, NoReceiver, RequestFailed };

enum class RecStep : uint8_t {
    Started,     // armed or recording
    Paused,      // recording -> paused
    Resumed,     // paused -> recording
    Ignored,     // armed: nothing to do
    NoFile,      // "No file for recording selected."
    NoDevices,   // "No sampling devices selected."
    CannotOpen,  // "Couldn't open output files."
};

struct RecordedFile {
    DeviceHandle recorder = 0;
    std::string path;
    bool failed = false;  // a write failed: the file stopped there
    LossReport report;
};

class Sampler {
  public:
    Sampler();
    ~Sampler();  // stops the worker
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // The device lists in device-list order (from the open devices at start-up).
    void SetDevices(std::vector<DeviceHandle> recorders, std::vector<DeviceHandle> outputs);
    const std::vector<DeviceHandle>& recorders() const { return recorders_; }
    const std::vector<DeviceHandle>& outputs() const { return outputs_; }
    // Whether the sample receiver listens; capture is refused without it.
    void SetReceiverListening(bool listening) { receiverListening_.store(listening); }

    // Capture: the device sends its input; its recording ring receives it.
    CaptureStart StartCapture(DeviceHandle recorder);
    void StopCapture(DeviceHandle recorder);
    bool Capturing(DeviceHandle recorder) const;
    bool AnyCapturing() const;

    // Monitoring: the output device plays what the recorder captures.
    bool StartMonitor(DeviceHandle output, DeviceHandle recorder);
    void StopMonitor(DeviceHandle output);
    DeviceHandle MonitorOf(DeviceHandle output) const;

    // REC: start (from idle), pause (recording) or resume (paused). audioFile and the audio
    // offset go into the show file.
    RecStep Rec(const std::string& showFile, bool autoTrig, const std::string& audioFile = {},
                int audioOffsetMs = 0);
    // STOP (paused, recording or armed): ends the worker, closes the files, writes the audio
    // file name into the show file named at REC. The files recorded, with their reports.
    std::vector<RecordedFile> Stop(const std::string& audioFile = {});
    SamplerState state() const { return SharedSamplerState().load(); }
    // What each output device plays of the recording (its recorder), set at REC.
    DeviceHandle StreamMapOf(DeviceHandle output) const;
    uint32_t recordingStartMs() const { return recordingStartMs_.load(); }
    // The report of a recorder's open file so far (worker-owned: call while stopped or
    // after Stop).
    const std::string& showFile() const { return showFile_; }

    // The sample receiver: a datagram from sender (network byte order) arrived at nowMs.
    void OnDatagram(uint32_t sender, const uint8_t* datagram, size_t length, uint32_t nowMs);
    uint64_t foreignDatagrams() const { return foreign_.load(std::memory_order_relaxed); }

  private:
    void WorkerLoop();
    void WriteShow(bool isNew, const std::string& audioFile, int audioOffsetMs);
    void Trigger();

    std::vector<DeviceHandle> recorders_;
    std::vector<DeviceHandle> outputs_;
    std::atomic<bool> receiverListening_{true};
    // By slot index.
    std::array<std::atomic<uint8_t>, kSlotCount> capturing_{};
    std::array<std::atomic<int8_t>, kSlotCount> monitorOf_{};  // recorder slot, -1 none
    std::array<uint8_t, kSlotCount> savedOutputMode_{};
    std::array<uint8_t, kSlotCount> savedStreamMode_{};
    std::array<int8_t, kSlotCount> streamMap_{};
    std::array<RecordingTrack, kSlotCount> tracks_;
    std::array<std::atomic<uint8_t>, kSlotCount> hasFile_{};

    std::string showFile_;
    std::atomic<uint32_t> recordingStartMs_{0};
    std::atomic<uint64_t> foreign_{0};

    std::thread worker_;
    std::mutex workerMutex_;
    std::condition_variable workerWake_;
    bool workerStop_ = false;
};

}  // namespace vorix::sampler
