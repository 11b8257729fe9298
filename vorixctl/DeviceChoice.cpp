/*
 * Resolves a DEVICE text against the discovered list by trying position, identity and name in
 * turn. The result holds either an index or an error.
 */
#include "vorixctl/DeviceChoice.h"

#include <algorithm>
#include <cctype>

namespace vorix::ctl {
namespace {

// At most three digits count as a position, so std::stoi cannot overflow. "1234" is therefore
// looked up as an identity or a name.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 3 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts are needed since toupper is undefined for negative values.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

DeviceChoice ChooseDevice(const std::vector<DiscoveredDevice>& devices, std::string_view text) {
    DeviceChoice choice;
    if (text.empty()) {
        choice.error = "empty DEVICE";
        return choice;
    }
    if (AllDigits(text)) {
        const int position = std::stoi(std::string(text));
        // Compares the stored position and not the index, because the list can have gaps. A number
        // that matches nothing ends here and is not tried as a name.
        for (size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].position == position) {
                choice.index = static_cast<int>(i);
                return choice;
            }
        }
        choice.error = "no device at position " + std::string(text) + " (" +
                       std::to_string(devices.size()) + " found)";
        return choice;
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        if (SameIgnoringCase(devices[i].identity, text)) {
            choice.index = static_cast<int>(i);
            return choice;
        }
    }
    // All matches are collected before deciding, so that the error can list the positions to
    // choose from.
    std::vector<int> named;
    std::string positions;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].name == text) {
            named.push_back(static_cast<int>(i));
            positions += (positions.empty() ? "" : ", ") + std::to_string(devices[i].position);
        }
    }
    // Only a unique name sets the index; in the other cases it stays -1.
    if (named.size() == 1) {
        choice.index = named[0];
    } else if (named.size() > 1) {
        choice.error = "several devices are named '" + std::string(text) + "' (positions " +
                       positions + "); name one by position or identity";
    } else {
        choice.error = "no device with the identity or name '" + std::string(text) + "' (" +
                       std::to_string(devices.size()) + " found)";
    }
    return choice;
}

}  // namespace vorix::ctl
