#pragma once
// The --help texts of vorixctl and of each command.
#include <string>
#include <string_view>

namespace vorix::ctl {

// Overview: commands, DEVICE, discovery setting, exit statuses.
std::string OverallHelp();

// Help of one command; empty for an unknown command name.
std::string CommandHelp(std::string_view command);

}  // namespace vorix::ctl
