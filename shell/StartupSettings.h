#pragma once
// Reading the start-up settings: the command line, then the section "Global" of VorixNET.ini.
#include <functional>
#include <string>
#include <vector>

#include "pagekit/StartupSettings.h"

namespace vorix::shell {

using pagekit::kMaxFilterNameLength;
using pagekit::StartupSettings;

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

using pagekit::kDefaultPageFirmware;
using pagekit::kDefaultPageSamplerPlayer;
using pagekit::kDefaultPageSamplerRecorder;
using pagekit::kStartActionRecorderAutostart;

}  // namespace vorix::shell
