#include "shell/StartupSettings.h"

#include <string_view>

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"

namespace vorix::shell {
namespace {

constexpr std::string_view kGlobalSection = "Global";

std::string CutFilterName(std::string_view pattern) {
    return std::string(pattern.substr(0, kMaxFilterNameLength));
}

// Applies an option that takes a value; false when name is no such option.
bool ApplyValueOption(const std::string& name, const std::string& value, StartupSettings& settings,
                      const StartupPause& pause) {
    int number = 0;
    if (name == "-SHOW_FOLDER") {
        settings.showFolder = value;
    } else if (name == "-AUTO_PROGRAM_FILE") {
        settings.autoProgramFile = value;
        settings.autoProgramFileGiven = true;
    } else if (name == "-FILTER_FRIENDLY_NAME") {
        settings.filterName = CutFilterName(value);
    } else if (name == "-FILTER_HARDWARE_VERSION") {
        if (ParseIniInt(value, number)) {
            settings.filterHardwareId = number;
        }
    } else if (name == "-DEFAULT_TAB") {
        settings.defaultPage = value;
    } else if (name == "-ACTION") {
        settings.startAction = value;
    } else if (name == "-DELAY") {
        // Paused right here: the wait is meant to happen before anything later starts.
        if (ParseIniInt(value, number) && number > 0 && pause) {
            pause(number);
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

void ReadCommandLine(const std::vector<std::string>& arguments, StartupSettings& settings,
                     const StartupPause& pause) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string name = ToUpperAscii(arguments[i]);
        if (name == "-HTTPD") {
            settings.webServerEnabled = true;
        } else if (name == "-AUTO_PROGRAM") {
            settings.batchMode = true;
        } else if (i + 1 < arguments.size() &&
                   ApplyValueOption(name, arguments[i + 1], settings, pause)) {
            ++i;  // the value is consumed even when it turns out unusable
        }
    }
}

void ReadGlobalSettings(const std::string& iniPath, StartupSettings& settings) {
    const IniFile ini(iniPath);
    const auto read = [&ini](std::string_view key) { return ini.ReadString(kGlobalSection, key); };
    int number = 0;

    // The file can switch the web server on but never off: "-HTTPD" must keep working.
    if (ParseIniInt(read("Webserver_Enable"), number) && number == 1) {
        settings.webServerEnabled = true;
    }
    if (ParseIniInt(read("Webserver_Port"), number)) {
        settings.webServerPort = static_cast<uint16_t>(number);  // low 16 bits, by design
    }
    if (const std::string folder = read("Show_Folder"); !folder.empty()) {
        settings.showFolder = folder;
        settings.playerShowFolder = folder;
    }
    if (const std::string pattern = read("Filter_Friendly_Name"); !pattern.empty()) {
        settings.filterName = CutFilterName(pattern);
    }
    if (ParseIniInt(read("Filter_Hardware_Version"), number)) {
        settings.filterHardwareId = number;
    }
    if (const std::string page = read("Default_Tab"); !page.empty()) {
        settings.defaultPage = page;
    }
    // Checked where it is used: a key that is not 32 hexadecimal digits leaves the built-in one.
    settings.firmwareFileKey = read("Firmware_File_Key");
    // Handed to the audio player as written (e.g. "alsa/default", "pulse"); checked when it opens.
    if (const std::string device = read("Audio_Device"); !device.empty()) {
        settings.audioDevice = device;
    }
    // Keeps the control page off other networks (127.0.0.1, or the show network's address).
    if (const std::string address = read("Webserver_Address"); !address.empty()) {
        settings.webServerAddress = address;
    }
}

}  // namespace vorix::shell
