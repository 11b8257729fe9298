/*
 * Turns a path from the network into an open folder descriptor and a host file name. SplitCardPath
 * cuts and checks the text, OpenCardFolder walks down one descriptor at a time, and LocateOnCard
 * looks up the last part in the folder reached. Each lookup goes through MatchName, which makes
 * names case-insensitive on the host. The walk does not check the parts itself: it relies on
 * SplitCardPath having refused "..", which O_NOFOLLOW would not stop.
 */
#include "devsim/CardPath.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>

#include <cstring>

#include "platform/AsciiCase.h"

namespace vorix::devsim {
namespace {

constexpr size_t kMaxComponent = 255;
constexpr std::string_view kForbidden = "\"*:<>?|";
constexpr std::string_view kShortNameForbidden = "\"*:<>?| +,;=[]";

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool AcceptableComponent(std::string_view part) {
    if (part == "." || part == ".." || part.size() > kMaxComponent) {
        return false;
    }
    // Bytes from 0x80 up pass, so UTF-8 names are allowed; the length limit counts bytes, not
    // characters.
    for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::string Upper(std::string_view text) {
    return ToUpperAscii(text);
}

}  // namespace

bool IsShortName(std::string_view name) {
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // README and A.TXT pass; .TXT, README. and A.B.C do not, since a dot needs text on both sides
    // and may occur only once.
    if (base.empty() || base.size() > 8 || extension.size() > 3 ||
        (dot != std::string_view::npos && extension.empty()) ||
        extension.find('.') != std::string_view::npos) {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c != '.' && (byte < 0x21 || byte >= 0x7F ||
                         kShortNameForbidden.find(c) != std::string_view::npos)) {
            return false;
        }
    }
    return true;
}

SdResult SplitCardPath(std::string_view path, bool shortNames, std::vector<std::string>& parts) {
    parts.clear();
    size_t at = 0;
    // An empty path, or one of separators alone, gives kOk with no parts, which LocateOnCard
    // cannot take. After a refusal, parts still holds the components before the bad one.
    while (at <= path.size()) {
        size_t end = at;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        const std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty()) {
            continue;
        }
        if (!AcceptableComponent(part) || (shortNames && !IsShortName(part))) {
            return SdResult::kInvalidName;
        }
        // A short-name card stores its names upper-case, as FAT does without long names.
        parts.push_back(shortNames ? Upper(part) : std::string(part));
    }
    return SdResult::kOk;
}

std::string MatchName(int folderFd, const std::string& name) {
    // closedir also closes the descriptor under the listing, so a duplicate is used and folderFd
    // stays open.
    const int listFd = dup(folderFd);
    if (listFd < 0) {
        return name;
    }
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return name;
    }
    // The duplicate shares its read position with folderFd, so an earlier listing could have left
    // it at the end.
    rewinddir(dir);
    std::string found = name;
    bool exact = false;
    bool folded = false;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, name.c_str()) == 0) {
            exact = true;
            break;
        }
        // The first case-insensitive hit is kept, but the search goes on because an exact match
        // may still follow.
        if (!folded && strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            folded = true;
        }
    }
    closedir(dir);
    return exact ? name : found;
}

SdResult OpenCardFolder(int rootFd, const std::vector<std::string>& parts, size_t count,
                        UniqueFd& folder) {
    // Starting from a duplicate keeps rootFd itself out of folder, whose descriptor is replaced at
    // each step of the walk.
    folder.Reset(fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (!folder.valid()) {
        return SdResult::kDiskError;
    }
    for (size_t i = 0; i < count; ++i) {
        const std::string name = MatchName(folder.get(), parts[i]);
        const int next =
            openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved first, because fstatat below may overwrite errno.
            const int error = errno;
            if (error == ELOOP) {
                return SdResult::kInvalidName;
            }
            // ENOTDIR also for a symbolic link named on the way: refuse it as a link.
            struct stat status {};
            if (fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                return SdResult::kInvalidName;
            }
            return error == ENOENT || error == ENOTDIR ? SdResult::kNoPath : SdResult::kDiskError;
        }
        folder.Reset(next);
    }
    return SdResult::kOk;
}

// A missing last part is no error: the result is kOk with exists false, and name keeps the
// requested spelling.
SdResult LocateOnCard(int rootFd, const std::vector<std::string>& parts, CardLocation& location) {
    const SdResult folderResult = OpenCardFolder(rootFd, parts, parts.size() - 1, location.folder);
    if (folderResult != SdResult::kOk) {
        return folderResult;
    }
    location.name = MatchName(location.folder.get(), parts.back());
    location.exists = fstatat(location.folder.get(), location.name.c_str(), &location.status,
                              AT_SYMLINK_NOFOLLOW) == 0;
    if (location.exists && S_ISLNK(location.status.st_mode)) {
        return SdResult::kInvalidName;
    }
    return SdResult::kOk;
}

}  // namespace vorix::devsim
