#include "devsim/FaultKeys.h"

#include <charconv>
#include <cstdint>

namespace vorix::devsim {
namespace {

constexpr uint32_t kMaxDelayMs = 60000;
constexpr int kMaxLengthDelta = 64;

std::optional<double> ParseShare(std::string_view text) {
    const bool percent = !text.empty() && text.back() == '%';
    if (percent) {
        text.remove_suffix(1);
    }
    double value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (percent) {
        value /= 100.0;
    }
    if (!(value >= 0.0 && value <= 1.0)) {
        return std::nullopt;
    }
    return value;
}

template <typename Integer>
std::optional<Integer> ParseInteger(std::string_view text, Integer low, Integer high) {
    Integer value{};
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::string> ApplyFaultPair(std::string_view key, std::string_view value,
                                          FaultSettings& settings) {
    if (key == "drop-in" || key == "drop-out") {
        const auto share = ParseShare(value);
        if (!share) {
            return std::string("a share 0..1 or a percentage 0%..100%");
        }
        (key == "drop-in" ? settings.dropIn : settings.dropOut) = *share;
    } else if (key == "delay") {
        const auto ms = ParseInteger<uint32_t>(value, 0, kMaxDelayMs);
        if (!ms) {
            return std::string("milliseconds 0..60000");
        }
        settings.delayMs = *ms;
    } else if (key == "wrong-length") {
        const auto delta = ParseInteger<int>(value, -kMaxLengthDelta, kMaxLengthDelta);
        if (!delta) {
            return std::string("a byte count -64..64");
        }
        settings.lengthDelta = *delta;
    } else {
        return std::nullopt;
    }
    return std::string();
}

std::string FaultSpecHelp() {
    return "    drop-in=P          lose this share of the datagrams that arrive (0..1 or a\n"
           "                       percentage such as 25%; default 0)\n"
           "    drop-out=P         lose this share of the answers (default 0)\n"
           "    delay=MS           send every answer MS milliseconds late (0..60000)\n"
           "    wrong-length=N     add N bytes (zeros) to every reply, or cut -N bytes\n"
           "                       (-64..64; default 0); discovery answers stay whole\n";
}

}  // namespace vorix::devsim
