// vorixctl: a command-line companion on top of the device link, for scripts and headless
// checks. It holds no device logic of its own: it parses, dispatches and prints.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "VorixVersion.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceTable.h"
#include "vorixctl/Commands.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/Help.h"
#include "vorixctl/StopSignal.h"

namespace {

using vorix::ctl::CommandArgs;

// One row of the dispatch table. The name is compared whole and case-sensitively with the first
// argument, and the value run returns becomes the process's exit status.
struct CommandEntry {
    std::string_view name;
    int (*run)(const CommandArgs&);
};

// A command is reachable only through a row here. The search goes from the top and stops at the
// first match, so a second row with the same name would never run.
constexpr CommandEntry kCommands[] = {
    {"list", vorix::ctl::RunList},
    {"info", vorix::ctl::RunInfo},
    {"blank", vorix::ctl::RunBlank},
    {"point", vorix::ctl::RunPoint},
    {"mode", vorix::ctl::RunMode},
    {"dmx", vorix::ctl::RunDmx},
    {"test-pattern", vorix::ctl::RunTestPattern},
    {"monitor", vorix::ctl::RunMonitor},
    {"play", vorix::ctl::RunPlay},
    {"flash", vorix::ctl::RunFlash},
    {"settings", vorix::ctl::RunSettings},
    {"record", vorix::ctl::RunRecord},
    {"sd", vorix::ctl::RunSd},
    {"artnet", vorix::ctl::RunArtNet},
    {"show", vorix::ctl::RunShow},
    {"ilda", vorix::ctl::RunIlda},
    {"sd-show", vorix::ctl::RunSdShow},
    {"animations", vorix::ctl::RunAnimations},
    {"correction", vorix::ctl::RunCorrection},
};

// Looks at every argument after the command, wherever it stands, so "-h" asks for help even where
// a command would take it as an option's value.
bool AsksForHelp(const CommandArgs& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CommandArgs arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::fputs(vorix::ctl::OverallHelp().c_str(), stderr);
        return vorix::ctl::kExitUsage;
    }
    const std::string command = arguments[0];
    // From here on arguments holds only what follows the command, so for "help play" arguments[0]
    // is "play".
    arguments.erase(arguments.begin());
    if (command == "--version") {
        std::printf("vorixctl %s\n", VORIX_VERSION_FULL);
        return vorix::ctl::kExitOk;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        const std::string text =
            arguments.empty() ? vorix::ctl::OverallHelp() : vorix::ctl::CommandHelp(arguments[0]);
        // An empty text is taken to mean that CommandHelp does not know the name. Words after that
        // name are ignored.
        if (text.empty()) {
            std::fprintf(stderr, "vorixctl: unknown command '%s'\n", arguments[0].c_str());
            return vorix::ctl::kExitUsage;
        }
        std::fputs(text.c_str(), stdout);
        return vorix::ctl::kExitOk;
    }
    for (const CommandEntry& entry : kCommands) {
        if (entry.name != command) {
            continue;
        }
        // Help is answered before the stop handler and the device link are set up, so asking for
        // it starts neither.
        if (AsksForHelp(arguments)) {
            std::fputs(vorix::ctl::CommandHelp(command).c_str(), stdout);
            return vorix::ctl::kExitOk;
        }
        // Before any device is opened: a stop signal from here on only raises the flag that
        // the commands' loops answer by blanking and closing.
        vorix::ctl::InstallStopHandler();
        vorix::InitDeviceLink();
        return entry.run(arguments);
    }
    std::fprintf(stderr, "vorixctl: unknown command '%s' (see vorixctl --help)\n", command.c_str());
    return vorix::ctl::kExitUsage;
}
