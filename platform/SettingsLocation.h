#pragma once
// Where the program's settings files (VorixNET.ini, netdbg.ini) live. A file in the working
// directory wins, as operators who start the program from a show folder expect; otherwise the
// file is the one in the user's configuration folder, $XDG_CONFIG_HOME/VorixNET (by default
// ~/.config/VorixNET). Plain functions of the environment and the file system; any thread.
#include <string>

namespace vorix {

// $XDG_CONFIG_HOME/VorixNET when that variable holds an absolute path, else
// $HOME/.config/VorixNET; empty when neither is known.
std::string ConfigFolder();

// ./name when that file exists in the working directory, else ConfigFolder()/name (which need
// not exist; reading a missing file gives the defaults). Just name when no folder is known.
std::string SettingsFilePath(const std::string& name);

// Before writing path: creates the configuration folder when path lies in it and the folder is
// missing. False (with errno set) when it cannot be created.
bool PrepareSettingsFolder(const std::string& path);

// One line for standard error when the file exists but cannot be used as settings (unreadable,
// a folder, or not text), naming it and saying that the defaults apply; empty when the file is
// fine or missing.
std::string SettingsFileProblem(const std::string& path);

// SettingsFilePath(name), or "" (read as an empty file: the defaults) when that file exists but
// cannot be used; the problem is reported on standard error, once per file and process.
std::string UsableSettingsFile(const std::string& name);

// "path" plus whether it was found: for --help and the README's promise to say which file a
// program uses.
std::string DescribeSettingsFile(const std::string& path);

}  // namespace vorix
