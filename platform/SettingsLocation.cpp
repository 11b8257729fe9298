/*
 * Finds the settings file, creates its folder before a write and checks that the file can serve as
 * text settings. UsableSettingsFile ties the steps together: SettingsFilePath picks the path,
 * SettingsFileProblem examines it, and a problem is printed and answered with an empty path.
 * ConfigFolder reads the environment on each call, so nothing is cached; the only state kept is
 * the set of paths already reported.
 */
#include "platform/SettingsLocation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

namespace vorix {
namespace {

constexpr const char* kFolderName = "VorixNET";
// How much of a file is looked at to tell text from a binary file put there by mistake.
constexpr size_t kSniffBytes = 4096;

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored and HOME is tried next.
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/" + kFolderName;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/" + kFolderName;
    }
    return {};
}

std::string SettingsFilePath(const std::string& name) {
    if (Exists(name)) {
        return name;
    }
    const std::string folder = ConfigFolder();
    return folder.empty() ? name : folder + "/" + name;
}

bool PrepareSettingsFolder(const std::string& path) {
    const std::string folder = ConfigFolder();
    // The added slash keeps a sibling such as VorixNET2 from matching as a prefix. A path outside
    // the folder needs no preparation and counts as success.
    if (folder.empty() || path.rfind(folder + "/", 0) != 0 || Exists(folder)) {
        return true;
    }
    // The parent (~/.config) may be missing on a fresh account as well.
    const std::string parent = folder.substr(0, folder.rfind('/'));
    // EEXIST is accepted because another process may create the directory between the check and
    // mkdir.
    if (!Exists(parent) && mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string SettingsFileProblem(const std::string& path) {
    if (!Exists(path)) {
        return {};
    }
    // Tested before opening, since opening a FIFO for reading would block until a writer appears.
    if (!IsRegularFile(path)) {
        return "settings file " + path + " is not a regular file; using the defaults";
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "settings file " + path + " cannot be read (" + std::strerror(errno) +
               "); using the defaults";
    }
    char head[kSniffBytes];
    file.read(head, sizeof head);
    // A file shorter than the buffer puts the stream in a failed state, yet gcount still tells how
    // many bytes arrived. Only those are searched, and an empty file passes as text.
    if (std::memchr(head, '\0', static_cast<size_t>(file.gcount())) != nullptr) {
        return "settings file " + path + " is not a text file; using the defaults";
    }
    return {};
}

std::string UsableSettingsFile(const std::string& name) {
    static std::mutex reportedMutex;
    static std::set<std::string> reported;
    const std::string path = SettingsFilePath(name);
    const std::string problem = SettingsFileProblem(path);
    if (problem.empty()) {
        return path;
    }
    std::lock_guard<std::mutex> guard(reportedMutex);
    // insert reports true only for a path not yet in the set, which limits the message to one per
    // path.
    if (reported.insert(path).second) {
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
    return {};
}

std::string DescribeSettingsFile(const std::string& path) {
    return path + (IsRegularFile(path) ? "" : " (not present: defaults)");
}

}  // namespace vorix
