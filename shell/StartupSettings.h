#pragma once
// What the command line and the section "Global" of VorixNET.ini set for one run. Filled once
// at start-up by the window thread, read by the pages afterwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorix::shell {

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

    bool operator==(const StartupSettings&) const = default;
};

// Called with the number of seconds "-DELAY" asks for, at the moment the option is read.
using StartupPause = std::function<void(int seconds)>;

// Reads the options after the program name, left to right: names compared in upper case,
// values taken as written, an option without its value (last argument) ignored, unknown
// arguments ignored, the later of two equal options winning. Never fails.
void ReadCommandLine(const std::vector<std::string>& arguments, StartupSettings& settings,
                     const StartupPause& pause);

// Reads the keys of section "Global" of the settings file at iniPath in their fixed order; a
// key that is absent or empty changes nothing, any other replaces what the command line set
// (except that "Webserver_Enable" can only switch the web server on). A missing file changes
// nothing.
void ReadGlobalSettings(const std::string& iniPath, StartupSettings& settings);

// Values of DefaultPage and StartAction that have an effect (exact, case-sensitive).
inline constexpr const char* kDefaultPageSamplerPlayer = "Sampler_Player";
inline constexpr const char* kDefaultPageSamplerRecorder = "Sampler_Recorder";
inline constexpr const char* kDefaultPageFirmware = "Firmware";
inline constexpr const char* kStartActionRecorderAutostart = "RECORDER_AUTOSTART";

}  // namespace vorix::shell
