#pragma once
// A stand-in device whose every reply the test decides: it listens on 127.0.0.x port 41855,
// undoes the requests' protection, keeps each request as it arrived (for byte-exact checks)
// and answers with a 32-byte reply header and the payload the script returns. Used for what
// the simulated interface deliberately never does: replies of the wrong length and silence on
// chosen requests.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorix::testing {

class ScriptedDevice {
  public:
    using Bytes = std::vector<uint8_t>;
    // The payload behind the reply header for an unprotected request, or nullopt for silence.
    using Script = std::function<std::optional<Bytes>(const Bytes& request)>;

    // Application firmware dated 2018100100, first-generation hardware: the computer picks the
    // 32-byte header the device uses.
    static constexpr uint32_t kApplicationDate = 2018100100;
    static constexpr uint32_t kRamAddress = 0x20000000;

    explicit ScriptedDevice(uint32_t address);
    ~ScriptedDevice();
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    // Answers information requests itself and passes everything else to script (null: silence).
    void SetScript(Script script);
    bool Start(std::string& error);
    void Stop();

    // Unprotected requests, in arrival order.
    std::vector<Bytes> Requests() const;
    void ClearRequests();

  private:
    void Serve();
    std::optional<Bytes> Answer(const Bytes& request);

    uint32_t address_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    Script script_;
    std::vector<Bytes> requests_;
};

}  // namespace vorix::testing
