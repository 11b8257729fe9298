#pragma once
// vorixctl as the end-to-end tests run it: a child process told to discover on loopback only,
// its output and exit status collected. Needs VORIX_CTL_PATH (the test target defines it).
#include <fstream>
#include <iterator>
#include <string>

#include "support/ChildProcess.h"

namespace vorix::testing {

inline constexpr const char* kLoopbackOnly = "VORIXNET_DISCOVERY_INTERFACES=127.0.0.1/8";

struct CtlResult {
    int exitCode = -1;
    std::string output;  // standard output, and standard error unless errorsFile is given
    std::string errors;  // standard error when errorsFile is given
};

struct CtlRun {
    std::string folder{};       // working folder; empty: the test's own
    std::string environment{};  // further NAME=VALUE words after the loopback restriction
    std::string prefix{};       // words before vorixctl, e.g. "timeout -s INT 1"
    std::string errorsFile{};   // where standard error goes, apart from the output
};

inline CtlResult RunVorixctl(const std::string& arguments, const CtlRun& how = {}) {
    std::string command = how.folder.empty() ? "" : "cd " + how.folder + " && ";
    command += std::string("env ") + kLoopbackOnly;
    for (const std::string& words : {how.environment, how.prefix}) {
        if (!words.empty()) {
            command += " " + words;
        }
    }
    command += std::string(" ") + VORIX_CTL_PATH + " " + arguments;
    command += how.errorsFile.empty() ? " 2>&1" : " 2>" + how.errorsFile;
    CtlResult result;
    result.output = RunCommand(command, &result.exitCode);
    if (!how.errorsFile.empty()) {
        std::ifstream file(how.errorsFile, std::ios::binary);
        result.errors.assign(std::istreambuf_iterator<char>(file), {});
    }
    return result;
}

}  // namespace vorix::testing
