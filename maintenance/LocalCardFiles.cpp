/*
 * Lists a local folder for the card page and decides the order of names and which may be chosen.
 * Folder errors arrive as error codes instead of exceptions, so a failure ends the listing with
 * what was found so far.
 */
#include "maintenance/LocalCardFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace vorix::maintenance {
namespace {

char Upper(char c) {
    // The cast keeps bytes above 0x7F from reaching toupper as negative values, which is undefined
    // behaviour.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

bool CardNameLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(Upper(x)) < static_cast<unsigned char>(Upper(y));
    });
}

bool IsSelectableLocalName(std::string_view name) {
    const size_t dot = name.rfind('.');
    // "001.ild" has its last dot at 3 and seven characters; "0001.ild" fails here, and "1.2.ild"
    // fails at the digit check.
    if (dot != 3 || name.size() != 7) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return Upper(name[4]) == 'I' && Upper(name[5]) == 'L' && Upper(name[6]) == 'D';
}

std::vector<LocalCardFile> ListLocalCardFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<LocalCardFile> files;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // The limit applies in folder order, before sorting, so a larger folder does not necessarily
    // yield its first 1,000 names.
    for (; !error && it != fs::directory_iterator() && files.size() < kMaxLocalCardFiles;
         it.increment(error)) {
        std::error_code statError;
        if (!it->is_regular_file(statError)) {
            continue;
        }
        const uint64_t size = it->file_size(statError);
        files.push_back({it->path().filename().string(), static_cast<uint32_t>(size)});
    }
    // The listing order of the folder is what equal names keep.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return CardNameLess(a.name, b.name); });
    return files;
}

}  // namespace vorix::maintenance
