#pragma once
// Case folding of the ASCII letters only, as the Windows names this program meets compare
// (settings keys, command-line options, 8.3 file names); other bytes stay as they are.
#include <string>
#include <string_view>

namespace vorix {

inline std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

inline std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace vorix
