/*
 * Lists the show files of one folder: ShowFilesWithPrefix splits the prefix at its last slash,
 * reads the folder and keeps the regular files that match the name part and end in .ini.
 */
#include "content/PlayerShowList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

namespace vorix::content {
namespace {

bool EndsWithIni(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'i' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'n' &&
           std::tolower(static_cast<unsigned char>(tail[3])) == 'i';
}

}  // namespace

std::vector<std::string> ShowFilesWithPrefix(const std::string& prefix) {
    const size_t slash = prefix.rfind('/');
    // "/shows/a" gives the folder "/shows/" and the name part "a".
    const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    const std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    std::vector<std::string> files;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) {
        return files;
    }
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // The length test keeps the two matches from overlapping: with the name part "a.i", the
        // name "a.ini" has 5 characters, fewer than 3 + 4, and is left out.
        if (name.size() < namePrefix.size() + 4 ||
            name.compare(0, namePrefix.size(), namePrefix) != 0 || !EndsWithIni(name)) {
            continue;
        }
        struct stat info {};
        // stat follows links, so a link to a regular file is listed too.
        if (stat((folder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            files.push_back(prefix + name.substr(namePrefix.size()));
        }
    }
    closedir(directory);
    return files;
}

}  // namespace vorix::content
