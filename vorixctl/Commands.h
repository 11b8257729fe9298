#pragma once
// The vorixctl commands. Each takes the arguments after its name and returns the exit status
// (ExitCodes.h); main.cpp dispatches and handles --help.
#include <string>
#include <string_view>
#include <vector>

#include "vorixctl/Arguments.h"

namespace vorix::ctl {

using CommandArgs = std::vector<std::string>;

int RunList(const CommandArgs& arguments);
int RunInfo(const CommandArgs& arguments);
int RunBlank(const CommandArgs& arguments);
int RunPoint(const CommandArgs& arguments);
int RunTestPattern(const CommandArgs& arguments);
int RunMode(const CommandArgs& arguments);
int RunDmx(const CommandArgs& arguments);
int RunMonitor(const CommandArgs& arguments);
int RunFlash(const CommandArgs& arguments);
int RunSettings(const CommandArgs& arguments);
int RunRecord(const CommandArgs& arguments);
int RunPlay(const CommandArgs& arguments);
int RunSd(const CommandArgs& arguments);
int RunArtNet(const CommandArgs& arguments);
int RunShow(const CommandArgs& arguments);
int RunIlda(const CommandArgs& arguments);
int RunSdShow(const CommandArgs& arguments);
int RunAnimations(const CommandArgs& arguments);
int RunCorrection(const CommandArgs& arguments);

// Parses a command's arguments and checks the count of positional ones (maxPositional -1:
// no upper bound); prints "vorixctl COMMAND: reason" and returns false when they do not fit.
bool ParseOrReport(std::string_view command, const CommandArgs& arguments, AcceptedOptions accepted,
                   size_t minPositional, int maxPositional, CommandArguments& out);

// Prints "vorixctl COMMAND: message (see vorixctl COMMAND --help)" and returns kExitUsage.
int UsageError(std::string_view command, const std::string& message);

}  // namespace vorix::ctl
