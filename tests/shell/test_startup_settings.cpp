/*
 * Checks how StartupSettings are filled from two sources: ReadCommandLine applies the options,
 * then ReadGlobalSettings lays the [Global] section of the ini file over them. Both change a
 * settings object in place, so a field without a usable option or key keeps what it had. The order
 * of the two calls gives the file its precedence, and ReadBoth fixes that order for the tests.
 * Delays go through a callback, so the tests can record them without waiting.
 */
#include "shell/StartupSettings.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "ScratchFolder.h"

namespace vorix::shell {

// Readable failure messages for whole-settings comparisons.
void PrintTo(const StartupSettings& s, std::ostream* out) {
    *out << "{showFolder=" << s.showFolder << " playerShowFolder=" << s.playerShowFolder
         << " web=" << s.webServerEnabled << ":" << s.webServerPort << " batch=" << s.batchMode
         << " autoProgramFile=" << (s.autoProgramFileGiven ? "given:" : "none:")
         << s.autoProgramFile << " filter=" << s.filterName << "/" << s.filterHardwareId
         << " defaultPage=" << s.defaultPage << " startAction=" << s.startAction << "}";
}

namespace {

// What one command line produced: the settings, and the seconds of each requested pause in call
// order.
struct ReadResult {
    StartupSettings settings;
    std::vector<int> pauses;
};

// Begins with default settings, so fields that no option touches compare equal to those of a
// default StartupSettings.
ReadResult Read(const std::vector<std::string>& arguments) {
    ReadResult result;
    ReadCommandLine(arguments, result.settings,
                    [&result](int seconds) { result.pauses.push_back(seconds); });
    return result;
}

TEST(StartupCommandLine, OptionsSetTheirFields) {
    // Longer than the 31 characters a filter name keeps, so the expected name is cut.
    const std::string longName(40, 'n');
    struct Case {
        std::vector<std::string> arguments;
        StartupSettings expected;
        // Filled by numbers above zero only: "3" gives one pause, while "0", "-2" and "soon" give
        // none.
        std::vector<int> pauses;
    };
    // When an option is repeated, the later usable value wins: "Sampler_Player" replaces
    // "Firmware". An unreadable one does not count, so "x" after "12" leaves 12 in place.
    const Case cases[] = {
        {{}, {}, {}},
        // Only the show folder, never the Player's.
        {{"-SHOW_FOLDER", "/Shows/A/"}, {.showFolder = "/Shows/A/"}, {}},
        // Names compare in upper case, values stay as written.
        {{"-show_folder", "/Shows/A/"}, {.showFolder = "/Shows/A/"}, {}},
        {{"-Httpd"}, {.webServerEnabled = true}, {}},
        {{"-auto_program"}, {.batchMode = true}, {}},
        {{"-AUTO_PROGRAM_FILE", "Fw.bin"},
         {.autoProgramFileGiven = true, .autoProgramFile = "Fw.bin"},
         {}},
        {{"-FILTER_FRIENDLY_NAME", longName}, {.filterName = std::string(31, 'n')}, {}},
        {{"-FILTER_HARDWARE_VERSION", "-7"}, {.filterHardwareId = -7}, {}},
        {{"-FILTER_HARDWARE_VERSION", "12", "-FILTER_HARDWARE_VERSION", "x"},
         {.filterHardwareId = 12},
         {}},
        {{"-DEFAULT_TAB", "Firmware", "-ACTION", "RECORDER_AUTOSTART"},
         {.defaultPage = "Firmware", .startAction = "RECORDER_AUTOSTART"},
         {}},
        {{"-DEFAULT_TAB", "Firmware", "-default_tab", "Sampler_Player"},
         {.defaultPage = "Sampler_Player"},
         {}},
        // A value is consumed even when it looks like an option or is not a number.
        {{"-SHOW_FOLDER", "-HTTPD"}, {.showFolder = "-HTTPD"}, {}},
        {{"-FILTER_HARDWARE_VERSION", "-HTTPD"}, {}, {}},
        {{"-DELAY", "-AUTO_PROGRAM"}, {}, {}},
        // Unknown arguments and near-misses of option names are ignored.
        {{"show", "-UNKNOWN", "-SHOW_FOLDERS", "/x/", "-HTTPD2"}, {}, {}},
        {{"-delay", "3"}, {}, {3}},
        {{"-DELAY", "0", "-DELAY", "-2", "-DELAY", "soon"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ReadResult result = Read(c.arguments);
        EXPECT_EQ(result.settings, c.expected);
        EXPECT_EQ(result.pauses, c.pauses);
    }
}

TEST(StartupCommandLine, OptionWithoutItsValueIsIgnored) {
    for (const char* option : {"-SHOW_FOLDER", "-AUTO_PROGRAM_FILE", "-FILTER_FRIENDLY_NAME",
                               "-FILTER_HARDWARE_VERSION", "-DEFAULT_TAB", "-ACTION", "-DELAY"}) {
        SCOPED_TRACE(option);
        // -HTTPD comes first to show that an option read before the incomplete one is kept.
        const ReadResult result = Read({"-HTTPD", option});
        EXPECT_EQ(result.settings, StartupSettings{.webServerEnabled = true});
        EXPECT_TRUE(result.pauses.empty());
    }
}

TEST(StartupCommandLine, DelayPausesBeforeLaterOptionsAreRead) {
    StartupSettings settings;
    std::vector<std::string> folderAtPause;
    // The callback looks at the settings while they are still being filled: at the pause the
    // folder is /a/, and /b/ arrives only after it returns.
    ReadCommandLine({"-SHOW_FOLDER", "/a/", "-delay", "3", "-SHOW_FOLDER", "/b/"}, settings,
                    [&](int seconds) {
                        EXPECT_EQ(seconds, 3);
                        folderAtPause.push_back(settings.showFolder);
                    });
    EXPECT_EQ(folderAtPause, std::vector<std::string>{"/a/"});
    EXPECT_EQ(settings.showFolder, "/b/");

    ReadCommandLine({"-DELAY", "1"}, settings, StartupPause());  // no pause wanted: no crash
}

// Each test gets its own scratch folder. SetUp only forms the path; the file does not exist until
// Put writes it, which the missing-file test relies on.
class StartupIniFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        path_ = (folder_.path() / "VorixNET.ini").string();
    }

    // Opening the stream truncates the file, so a case in a loop does not see the lines of the one
    // before. The temporary stream closes at the end of the statement, which flushes the text
    // before the file is read.
    void Put(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

    // Settings after this command line and then the file.
    StartupSettings ReadBoth(const std::vector<std::string>& arguments) const {
        StartupSettings settings = Read(arguments).settings;
        ReadGlobalSettings(path_, settings);
        return settings;
    }

    vorix::testing::ScratchFolder folder_{"vorix-startup"};
    std::string path_;
};

// Sets fields that the ini keys compete for, and also the batch mode, the start action and the
// program file, for which these tests write no key and which must survive reading the file.
const std::vector<std::string> kFullCommandLine = {
    "-SHOW_FOLDER",  "/Cmd/",    "-FILTER_FRIENDLY_NAME",    "CmdName",
    "-DEFAULT_TAB",  "Firmware", "-FILTER_HARDWARE_VERSION", "5",
    "-AUTO_PROGRAM", "-ACTION",  "RECORDER_AUTOSTART",       "-AUTO_PROGRAM_FILE",
    "Fw.bin",        "-HTTPD"};

TEST_F(StartupIniFile, MissingFileLeavesDefaultsAndCommandLine) {
    EXPECT_EQ(ReadBoth({}), StartupSettings{});
    EXPECT_EQ(ReadBoth(kFullCommandLine), Read(kFullCommandLine).settings);
    // The option leaves the Player's folder at its default, whereas the file's Show_Folder key
    // sets both folders.
    EXPECT_EQ(ReadBoth({"-SHOW_FOLDER", "/Cmd/"}).playerShowFolder, "e:\\d_lasershows\\");
}

TEST_F(StartupIniFile, KeysWinOverTheCommandLine) {
    Put("[Global]\n"
        "Webserver_Port=8080\n"
        "Show_Folder=/Shows/\n"
        "Filter_Friendly_Name=" +
        std::string(40, 'f') +
        "\n"
        "Filter_Hardware_Version=-3\n"
        "Default_Tab=Sampler_Player\n"
        "Audio_Device=alsa/default\n"
        "Webserver_Address=127.0.0.1\n");
    // Beginning with the command line's result keeps fields without a key in this file, such as
    // the start action, in the comparison.
    StartupSettings expected = Read(kFullCommandLine).settings;
    expected.webServerPort = 8080;
    expected.showFolder = "/Shows/";
    expected.playerShowFolder = "/Shows/";
    expected.filterName = std::string(31, 'f');
    expected.filterHardwareId = -3;
    expected.defaultPage = "Sampler_Player";
    expected.audioDevice = "alsa/default";
    expected.webServerAddress = "127.0.0.1";
    EXPECT_EQ(ReadBoth(kFullCommandLine), expected);
}

TEST_F(StartupIniFile, EmptyOrUnreadableKeysChangeNothing) {
    // The valid Show_Folder under [Other] would show up in the result if keys outside [Global]
    // were read. "port" and "x5" are not numbers, and a name made of blanks counts as empty.
    Put("[Other]\n"
        "Show_Folder=/Elsewhere/\n"
        "[Global]\n"
        "Webserver_Enable=\n"
        "Webserver_Port=port\n"
        "Show_Folder=\n"
        "Filter_Friendly_Name=  \n"
        "Filter_Hardware_Version=x5\n"
        "Default_Tab=\n"
        "Audio_Device=\n"
        "Webserver_Address=\n");
    // Checked with and without options, because an empty key may overwrite neither a given value
    // nor a default.
    EXPECT_EQ(ReadBoth(kFullCommandLine), Read(kFullCommandLine).settings);
    EXPECT_EQ(ReadBoth({}), StartupSettings{});
}

TEST_F(StartupIniFile, WebServerSwitchAndPort) {
    struct Case {
        bool httpd;
        const char* lines;
        bool enabled;
        uint16_t port;
    };
    // Of the values tried, only 1 switches the server on; 0 and 2 leave the switch as the command
    // line set it. The port keeps its low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535.
    // Without a port key it stays 80.
    const Case cases[] = {
        {false, "Webserver_Enable=1\n", true, 80},
        {true, "Webserver_Enable=0\n", true, 80},  // the file cannot switch "-HTTPD" off
        {false, "Webserver_Enable=0\n", false, 80},
        {false, "Webserver_Enable=2\n", false, 80},
        {false, "Webserver_Port=70000\n", false, 4464},  // low 16 bits
        {false, "Webserver_Port=-1\n", false, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Put(std::string("[Global]\n") + c.lines);
        const StartupSettings settings =
            ReadBoth(c.httpd ? std::vector<std::string>{"-HTTPD"} : std::vector<std::string>{});
        EXPECT_EQ(settings.webServerEnabled, c.enabled);
        EXPECT_EQ(settings.webServerPort, c.port);
    }
}

TEST_F(StartupIniFile, KeyNamesMatchWithoutRegardToCase) {
    // The section name is matched this way too, while the value keeps its case.
    Put("[global]\nshow_folder=/Shows/\n");
    const StartupSettings settings = ReadBoth({});
    EXPECT_EQ(settings.showFolder, "/Shows/");
    EXPECT_EQ(settings.playerShowFolder, "/Shows/");
}

}  // namespace
}  // namespace vorix::shell
