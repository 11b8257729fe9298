// --help and --version of every program: they answer on standard output, without a display.
#include <gtest/gtest.h>

#include <string>

#include "shell/ProgramHelp.h"
#include "support/ChildProcess.h"

namespace vorix::testing {
namespace {

// InformationRequest gives the text to print, or no value when the program should go on and start.
// A --help that follows -SHOW_FOLDER is therefore not a request for help.
TEST(ProgramInformation, OnlyTheFirstArgumentAsksForInformation) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expectedStart;  // empty = the window starts
    };
    const Case cases[] = {
        {{"--version"}, "vorixnet 9.9"},  {{"--help"}, "Usage: vorixnet"},
        {{"-h"}, "Usage: vorixnet"},      {{}, ""},
        {{"-SHOW_FOLDER", "--help"}, ""}, {{"-DEFAULT_TAB", "Firmware"}, ""},
    };
    for (const Case& c : cases) {
        const auto text = shell::InformationRequest(c.arguments, "9.9", "/x/VorixNET.ini");
        if (c.expectedStart.empty()) {
            EXPECT_FALSE(text.has_value()) << (c.arguments.empty() ? "" : c.arguments[0]);
        } else {
            // Must end the test when there is no text, because the next line dereferences it.
            ASSERT_TRUE(text.has_value());
            // Searching backwards from position 0 can match at the start only, so 0 means that the
            // text begins with the expected words.
            EXPECT_EQ(text->rfind(c.expectedStart, 0), 0u) << *text;
        }
    }
    EXPECT_NE(shell::ProgramHelp("/x/VorixNET.ini").find("/x/VorixNET.ini"), std::string::npos);
}

// The programs themselves, started without any display: no DISPLAY, no off-screen platform.
TEST(ProgramInformation, EveryProgramAnswersVersionAndHelpWithoutADisplay) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {{VORIX_NET_PATH, "vorixnet"},
                          {VORIX_CTL_PATH, "vorixctl"},
                          {VORIX_DEVSIM_PATH, "vorix-devsim"},
                          {VORIX_REKINDO_PATH, "Rekindo"}};
    // env -u removes the variables for the child alone; the test process keeps its own.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Begins at a failing value, so an exit code that is never filled in cannot pass for
        // success.
        int exitCode = -1;
        // Standard error is joined to the output so that an error message appears in the failure
        // text.
        const std::string version = RunCommand(noDisplay + c.path + " --version 2>&1", &exitCode);
        EXPECT_EQ(exitCode, 0) << version;
        EXPECT_EQ(version.rfind(std::string(c.name) + " " + VORIX_PROJECT_VERSION, 0), 0u)
            << version;
        const std::string help = RunCommand(noDisplay + c.path + " --help 2>&1", &exitCode);
        EXPECT_EQ(exitCode, 0) << help;
        EXPECT_NE(help.find("Usage: "), std::string::npos) << help;
    }
}

}  // namespace
}  // namespace vorix::testing
