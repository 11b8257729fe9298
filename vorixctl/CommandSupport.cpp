/*
 * Shared front part of the commands: ParseOrReport checks a command line and reports a misfit
 * through UsageError, which writes to stderr and supplies the exit status.
 */
#include <cstdio>

#include "vorixctl/Commands.h"
#include "vorixctl/ExitCodes.h"

namespace vorix::ctl {

int UsageError(std::string_view command, const std::string& message) {
    // A string_view need not end in a NUL, which %s requires, hence the copy.
    const std::string name(command);
    std::fprintf(stderr, "vorixctl %s: %s (see vorixctl %s --help)\n", name.c_str(),
                 message.c_str(), name.c_str());
    return kExitUsage;
}

bool ParseOrReport(std::string_view command, const CommandArgs& arguments, AcceptedOptions accepted,
                   size_t minPositional, int maxPositional, CommandArguments& out) {
    std::string error;
    // Errors of the parser come first, so the counts below are taken from a complete result.
    if (!ParseCommandArguments(arguments, accepted, out, error)) {
        UsageError(command, error);
        return false;
    }
    if (out.positional.size() < minPositional) {
        UsageError(command, "missing arguments");
        return false;
    }
    if (maxPositional >= 0 && out.positional.size() > static_cast<size_t>(maxPositional)) {
        // With maxPositional 1 and the arguments "a b c", positional[1] names "b", the first one
        // too many.
        UsageError(command, "unexpected argument '" + out.positional[maxPositional] + "'");
        return false;
    }
    return true;
}

}  // namespace vorix::ctl
