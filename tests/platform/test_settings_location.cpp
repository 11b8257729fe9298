// Where settings files are read and written: the working directory first, then the user's
// configuration folder; files that cannot be settings are named and skipped.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ScratchFolder.h"
#include "platform/SettingsLocation.h"

namespace vorix::testing {
namespace {

// Runs the test inside a scratch working directory with the environment it sets, and puts
// both back afterwards.
class SettingsLocation : public ::testing::Test {
  protected:
    // The old directory and both variables are recorded before a test changes them. The tests then
    // run in "work", a subfolder, so that files of the working directory stay apart from the
    // folders they create under Root().
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directory(folder_.path() / "work");
        std::filesystem::current_path(folder_.path() / "work");
        SaveVariable("XDG_CONFIG_HOME", savedXdg_);
        SaveVariable("HOME", savedHome_);
    }
    void TearDown() override {
        // Leave the scratch folder first: folder_ is destroyed only after TearDown, and by then it
        // must no longer be the working directory of the process.
        std::filesystem::current_path(previous_);
        RestoreVariable("XDG_CONFIG_HOME", savedXdg_);
        RestoreVariable("HOME", savedHome_);
    }
    static void SaveVariable(const char* name, std::optional<std::string>& saved) {
        const char* value = getenv(name);
        // The value is copied because a later setenv may invalidate the pointer that getenv
        // returned. An unset variable is kept as nullopt, distinct from an empty one, so that
        // RestoreVariable can unset it again.
        saved = value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void RestoreVariable(const char* name, const std::optional<std::string>& saved) {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::string Root() const { return folder_.path().string(); }

    ScratchFolder folder_{"vorix-settings"};
    std::filesystem::path previous_;
    std::optional<std::string> savedXdg_;
    std::optional<std::string> savedHome_;
};

TEST_F(SettingsLocation, WorkingDirectoryFirstThenTheConfigurationFolder) {
    struct Case {
        const char* what;
        const char* xdg;  // nullptr = unset; relative values do not count
        bool fileHere;
        std::string expected;
    };
    const Case cases[] = {
        {"file in the working directory", "/elsewhere", true, "VorixNET.ini"},
        {"XDG_CONFIG_HOME", "/elsewhere", false, "/elsewhere/VorixNET/VorixNET.ini"},
        {"relative XDG_CONFIG_HOME is ignored", "relative", false,
         Root() + "/home/.config/VorixNET/VorixNET.ini"},
        {"HOME", nullptr, false, Root() + "/home/.config/VorixNET/VorixNET.ini"},
    };
    // HOME stays the same for all rows. It decides the result only in the last two, where
    // XDG_CONFIG_HOME is relative or unset.
    setenv("HOME", (Root() + "/home").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.xdg) {
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        // Each row sets the file's presence itself, since the first row leaves a file behind that
        // would win in the rows after it. Removing a file that is already gone is no error. The
        // temporary stream closes at the end of its statement, so the file is complete before the
        // lookup.
        if (c.fileHere) {
            std::ofstream("VorixNET.ini") << "[Global]\n";
        } else {
            std::filesystem::remove("VorixNET.ini");
        }
        EXPECT_EQ(SettingsFilePath("VorixNET.ini"), c.expected);
    }
}

TEST_F(SettingsLocation, AWriteCreatesTheMissingConfigurationFolder) {
    setenv("HOME", (Root() + "/fresh").c_str(), 1);  // not even ~/.config exists
    unsetenv("XDG_CONFIG_HOME");
    // Only the home folder itself is made, so PrepareSettingsFolder has to create two levels,
    // .config and VorixNET.
    std::filesystem::create_directory(Root() + "/fresh");
    const std::string path = SettingsFilePath("VorixNET.ini");
    ASSERT_EQ(path, Root() + "/fresh/.config/VorixNET/VorixNET.ini");
    EXPECT_TRUE(PrepareSettingsFolder(path));
    EXPECT_TRUE(std::filesystem::is_directory(Root() + "/fresh/.config/VorixNET"));
    EXPECT_TRUE(PrepareSettingsFolder(path)) << "a second time";
    // A file of the working directory needs no folder.
    EXPECT_TRUE(PrepareSettingsFolder("VorixNET.ini"));
}

TEST_F(SettingsLocation, FilesThatCannotBeSettingsAreNamedAndGiveTheDefaults) {
    setenv("XDG_CONFIG_HOME", (Root() + "/config").c_str(), 1);
    const std::string folder = Root() + "/config/VorixNET";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory(folder + "/netdbg.ini");  // a folder in its place
    // The explicit length of 10 covers the 8 characters of "[Global]", the zero byte and the 0x01.
    // Without it the string would end at the zero byte and the file would be plain text.
    std::ofstream(folder + "/VorixNET.ini", std::ios::binary) << std::string("[Global]\0\x01", 10);
    std::ofstream(folder + "/good.ini") << "[Global]\nShow_Folder=/shows/\n";

    EXPECT_NE(SettingsFileProblem(folder + "/netdbg.ini").find(folder + "/netdbg.ini"),
              std::string::npos);
    EXPECT_NE(SettingsFileProblem(folder + "/VorixNET.ini").find("not a text file"),
              std::string::npos);
    EXPECT_EQ(SettingsFileProblem(folder + "/good.ini"), "");
    EXPECT_EQ(SettingsFileProblem(folder + "/missing.ini"), "") << "a missing file is fine";

    // The working directory holds neither file, so both names lead to the configuration folder.
    // There the binary VorixNET.ini is turned down with an empty path, while good.ini comes back
    // with its full path.
    EXPECT_EQ(UsableSettingsFile("VorixNET.ini"), "");
    EXPECT_EQ(UsableSettingsFile("good.ini"), folder + "/good.ini");
    EXPECT_EQ(DescribeSettingsFile(folder + "/missing.ini"),
              folder + "/missing.ini (not present: defaults)");
}

}  // namespace
}  // namespace vorix::testing
