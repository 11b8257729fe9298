#pragma once
// What the command line and the section "Global" of VorixNET.ini set for one run. The shell
// fills it once at start-up on the window thread; the pages read it afterwards.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorix::pagekit {

// Longest device name pattern kept; longer ones are cut.
inline constexpr size_t kMaxFilterNameLength = 31;

struct StartupSettings {
    std::string showFolder = "C:\\";                      // plain prefix of show files
    std::string playerShowFolder = "e:\\d_lasershows\\";  // plain prefix of the Player list
    bool webServerEnabled = false;
    uint16_t webServerPort = 80;
    bool batchMode = false;
    bool autoProgramFileGiven = false;
    std::string autoProgramFile{};  // text for the batch page's firmware-file field
    std::string filterName{};       // device name pattern, at most 31 characters; empty = any
    int32_t filterHardwareId = 0;   // 0 = any
    std::string defaultPage{};
    std::string startAction{};
    std::string firmwareFileKey{};  // Firmware_File_Key: 32 hex digits replacing the built-in key
    std::string audioDevice{};  // Audio_Device: the sound output of the players; empty = default
    std::string webServerAddress{};  // Webserver_Address: IPv4 address served; empty = all

    bool operator==(const StartupSettings&) const = default;
};

// Values of DefaultPage and StartAction that have an effect (exact, case-sensitive).
inline constexpr const char* kDefaultPageSamplerPlayer = "Sampler_Player";
inline constexpr const char* kDefaultPageSamplerRecorder = "Sampler_Recorder";
inline constexpr const char* kDefaultPageFirmware = "Firmware";
inline constexpr const char* kStartActionRecorderAutostart = "RECORDER_AUTOSTART";

}  // namespace vorix::pagekit
