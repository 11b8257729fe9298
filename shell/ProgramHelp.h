#pragma once
// What `vorixnet --help` and `vorixnet --version` print. Plain text, so that both answer
// without a display.
#include <optional>
#include <string>
#include <vector>

namespace vorix::shell {

// The help text; settingsFile says which VorixNET.ini the program reads.
std::string ProgramHelp(const std::string& settingsFile);

// "vorixnet VERSION" for --version, the help text for --help or -h, nothing for a command line
// that starts the window. Only the first argument is looked at, so a show folder named
// "--help" later on the line still works.
std::optional<std::string> InformationRequest(const std::vector<std::string>& arguments,
                                              const std::string& version,
                                              const std::string& settingsFile);

}  // namespace vorix::shell
