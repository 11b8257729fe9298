/*
 * Checks a card path part by part without changing or copying it. CardPathFits drops a leading
 * slash through CardRequestPath, cuts the rest at each slash, and puts every part through IsPart
 * and, on variant 1, IsShortName as well.
 */
#include "maintenance/CardNames.h"

#include <cctype>

namespace vorix::maintenance {
namespace {

// The slash is not listed because paths are already split at it.
constexpr std::string_view kForbidden = "\"*:<>?\\|";
// Characters a short name may hold besides letters and digits.
constexpr std::string_view kShortNameExtras = "!#$%&'()-@^_`{}~";

bool IsShortName(std::string_view part) {
    const size_t dot = part.find('.');
    const std::string_view base = part.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
    // The last test is needed for names such as "A.B.C", whose extension "B.C" has just three
    // characters. "SHOW." fails for its empty extension, ".ILD" for its empty base.
    if (base.empty() || base.size() > 8 || extension.size() > 3 ||
        (dot != std::string_view::npos && extension.empty()) ||
        extension.find('.') != std::string_view::npos) {
        return false;
    }
    for (const char c : part) {
        // isalnum is undefined for negative values, hence the cast. Letters of both cases pass; a
        // space does not.
        if (c != '.' && std::isalnum(static_cast<unsigned char>(c)) == 0 &&
            kShortNameExtras.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool IsPart(std::string_view part) {
    if (part.empty() || part == "." || part == "..") {
        return false;
    }
    for (const char c : part) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
            kForbidden.find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Removes one slash only: "//a" becomes "/a", whose empty first part CardPathFits refuses. The
// result points into the caller's text.
std::string_view CardRequestPath(std::string_view path) {
    return !path.empty() && path.front() == '/' ? path.substr(1) : path;
}

bool CardPathFits(uint8_t variant, std::string_view path) {
    path = CardRequestPath(path);
    if (path.empty() || (variant != 1 && variant != 2)) {
        return false;
    }
    for (;;) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!IsPart(part) || (variant == 1 && !IsShortName(part))) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        // After a trailing slash an empty rest remains, and the next round refuses it.
        path.remove_prefix(slash + 1);
    }
}

}  // namespace vorix::maintenance
