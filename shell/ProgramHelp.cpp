/*
 * Answers the information options with plain strings and leaves the printing to the caller.
 * InformationRequest looks at the first argument and calls ProgramHelp for the help text; an empty
 * optional tells main to go on and start the window. Neither function keeps state or touches Qt.
 */
#include "shell/ProgramHelp.h"

namespace vorix::shell {

// Neighbouring literals are joined at compile time, so settingsFile is the one part inserted at
// run time. The text brings its own final newline, because the fputs in main adds none.
std::string ProgramHelp(const std::string& settingsFile) {
    return "Usage: vorixnet [OPTION]...\n"
           "Finds Vorix network laser interfaces and administers, tests and drives them.\n"
           "\n"
           "Options (case-insensitive; a value is the next argument):\n"
           "  -SHOW_FOLDER FOLDER           folder of the sampler shows\n"
           "  -HTTPD                        start the web control page\n"
           "  -AUTO_PROGRAM                 batch programming station\n"
           "  -AUTO_PROGRAM_FILE FILE       firmware file of the programming station\n"
           "  -FILTER_FRIENDLY_NAME PATTERN open only devices whose name matches\n"
           "  -FILTER_HARDWARE_VERSION N    open only devices of this HardwareId\n"
           "  -DEFAULT_TAB PAGE             page to show first (Firmware, Sampler_Player,\n"
           "                                Sampler_Recorder, or a hidden page's caption)\n"
           "  -ACTION ACTION                start-up action (RECORDER_AUTOSTART)\n"
           "  -DELAY SECONDS                wait before starting\n"
           "  --help, -h                    this text\n"
           "  --version                     the version\n"
           "\n"
           "Settings: section [Global] of " +
           settingsFile +
           "\n"
           "(VorixNET.ini of the working directory when there is one, else the one in\n"
           "$XDG_CONFIG_HOME/VorixNET, by default ~/.config/VorixNET).\n"
           "Discovery uses every non-loopback IPv4 interface unless Discovery_Interfaces in\n"
           "[Global] or VORIXNET_DISCOVERY_INTERFACES names address/prefix pairs.\n";
}

std::optional<std::string> InformationRequest(const std::vector<std::string>& arguments,
                                              const std::string& version,
                                              const std::string& settingsFile) {
    // The vector leaves out the program name, so a plain start gives an empty one; index 0 may be
    // read below only after this check.
    if (arguments.empty()) {
        return std::nullopt;
    }
    // Compared exactly as typed, unlike the options ReadCommandLine folds to upper case:
    // "--VERSION" falls through to nullopt.
    if (arguments[0] == "--version") {
        return "vorixnet " + version + "\n";
    }
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        return ProgramHelp(settingsFile);
    }
    return std::nullopt;
}

}  // namespace vorix::shell
