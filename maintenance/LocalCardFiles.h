#pragma once
// The local side of the SD Card page: the files of a folder as the page lists them, their
// order, and which of them may be copied to a card.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorix::maintenance {

inline constexpr size_t kMaxLocalCardFiles = 1000;

struct LocalCardFile {
    std::string name;
    uint32_t size = 0;  // low 32 bits
};

// The files (not folders) of folder, at most 1,000, sorted by CardNameLess; empty when the
// folder cannot be read.
std::vector<LocalCardFile> ListLocalCardFiles(const std::string& folder);

// Upper-cased comparison (ASCII letters only): "a" < "B", names that differ only in case stay
// in the order they came in when sorted stably.
bool CardNameLess(std::string_view a, std::string_view b);

// Only ILDA files named by three digits can be chosen: the extension, upper-cased, is ".ILD"
// and the name before it is exactly three digits.
bool IsSelectableLocalName(std::string_view name);

}  // namespace vorix::maintenance
