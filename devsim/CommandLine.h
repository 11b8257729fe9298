#pragma once
#include <string>
#include <vector>

#include "devsim/SimDeviceConfig.h"
#include "devsim/SimHost.h"

namespace vorix::devsim {

// What vorix-devsim was asked to run.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool keysMarkdown = false;  // print the device keys as the README's table (not in --help)
    std::vector<SimDeviceConfig> devices;
    SimHostOptions host;
    std::string playLog;  // file that gets a line per play start of every device; empty: none
};

// Most devices one process runs: the default addresses end at 127.0.0.254.
inline constexpr unsigned kMaxDevices = 253;

// Parses the arguments after the program name. Explicit --device entries come first, then the
// --count default devices; devices without an address take the lowest free one of
// 127.0.0.2..127.0.0.254. Without --device and --count one default device runs. False with a
// message for anything that is not understood.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error);

std::string HelpText();

}  // namespace vorix::devsim
