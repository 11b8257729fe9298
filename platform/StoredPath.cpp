/*
 * Turns a file name stored by another system into a path on this disk. ResolveStoredPath refuses
 * drive and share names, converts the separators and tries the exact spelling first. Only if that
 * fails does it walk the name component by component, asking UniqueCaseMatch for each one that is
 * missing.
 */
#include "platform/StoredPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/AsciiCase.h"

namespace vorix {
namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The one entry of folder whose name equals name without regard to case; empty when there is
// none or more than one.
std::string UniqueCaseMatch(const std::string& folder, const std::string& name) {
    // An empty folder stands for the root, as it does in the walk of an absolute name.
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr) {
        return {};
    }
    const std::string wanted = ToLowerAscii(name);
    std::string found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (ToLowerAscii(entry->d_name) == wanted) {
            found = entry->d_name;
            ++matches;
        }
    }
    ::closedir(dir);
    // With both "Show.dat" and "SHOW.dat" present, "show.dat" is ambiguous and nothing is chosen.
    return matches == 1 ? found : std::string();
}

}  // namespace

std::optional<std::string> ResolveStoredPath(const std::string& folder, std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    const bool drive =
        name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    const bool share = name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
    if (drive || share) {
        return std::nullopt;
    }
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // An absolute name leaves base empty, so that the first component is appended as "/" plus its
    // name.
    std::string base = relative[0] == '/' ? std::string() : (folder.empty() ? "." : folder);
    const std::string whole = base.empty() ? relative : base + "/" + relative;
    if (Exists(whole)) {
        return whole;
    }
    // Shows made on another system may spell a name in another case than the disk does.
    std::string path = base;
    size_t from = 0;
    // For "Media/a.png" the components are [0,5) and [6,11); from then becomes 12, past the size
    // of 11, and the loop ends.
    while (from <= relative.size()) {
        const size_t slash = std::min(relative.find('/', from), relative.size());
        const std::string component = relative.substr(from, slash - from);
        from = slash + 1;
        // Doubled, leading and trailing slashes give empty components, which add nothing to the
        // path.
        if (component.empty()) {
            continue;
        }
        std::string next = path + "/" + component;
        if (!Exists(next)) {
            const std::string match = UniqueCaseMatch(path, component);
            if (match.empty()) {
                return whole;  // the open fails and says so
            }
            next = path + "/" + match;
        }
        path = std::move(next);
    }
    return path.empty() ? whole : path;
}

std::string StoredFolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace vorix
