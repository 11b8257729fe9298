/*
 * Turns command-line words into checked values, and reports failure through a return value and
 * usually an error text. ParseCommandArguments walks the words once, sorting them into positional
 * words and options, and hands the value of --seconds to ParseSeconds. BuildDmxValues passes each
 * of its words to ParseDmxAssignment and places the result in a block indexed by channel number.
 * All numbers end up in ParseUnsigned, which takes the caller's upper limit, so range checks sit
 * next to the code that knows the range. No state is kept between calls.
 */
#include "vorixctl/Arguments.h"

#include <cctype>

namespace vorix::ctl {
namespace {

// One day, 86400000 ms. The error text for a bad --seconds value spells out 86400, so the two have
// to change together.
constexpr uint32_t kMaxDurationMs = 24u * 3600u * 1000u;

// The output field doubles as the "already seen" mark. An option the command does not take is
// reported as unknown even when it is repeated, because accepted is tested first.
bool TakeFlag(bool accepted, bool& flag, const std::string& name, std::string& error) {
    if (!accepted) {
        error = "unknown option '" + name + "'";
        return false;
    }
    if (flag) {
        error = "option '" + name + "' given twice";
        return false;
    }
    flag = true;
    return true;
}

}  // namespace

bool ParseCommandArguments(const std::vector<std::string>& arguments, AcceptedOptions accepted,
                           CommandArguments& out, std::string& error) {
    // Resetting out matters beyond old results: a flag or duration left set by an earlier call
    // would be reported as given twice.
    out = CommandArguments{};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only words starting with two dashes are options. "-", "-x" and an empty string stay
        // positional, while a bare "--" goes on and ends as an unknown option.
        if (argument.size() < 2 || argument[0] != '-' || argument[1] != '-') {
            out.positional.push_back(argument);
            continue;
        }
        if (argument == "--json") {
            if (!TakeFlag(accepted.json, out.json, argument, error)) {
                return false;
            }
        } else if (argument == "--all") {
            if (!TakeFlag(accepted.all, out.all, argument, error)) {
                return false;
            }
        } else if (argument == "--force") {
            if (!TakeFlag(accepted.force, out.force, argument, error)) {
                return false;
            }
        } else if (argument == "--autotrig") {
            if (!TakeFlag(accepted.autotrig, out.autotrig, argument, error)) {
                return false;
            }
        } else if (argument == "--info") {
            if (!TakeFlag(accepted.info, out.info, argument, error)) {
                return false;
            }
        } else if (argument == "--seconds" || argument.starts_with("--seconds=")) {
            if (!accepted.seconds) {
                error = "unknown option '--seconds'";
                return false;
            }
            if (out.durationMs) {
                error = "option '--seconds' given twice";
                return false;
            }
            std::string value;
            if (argument == "--seconds") {
                if (i + 1 == arguments.size()) {
                    error = "--seconds needs a number";
                    return false;
                }
                // Advancing i consumes the value, so the loop does not see it again as a
                // positional word. In "--seconds --json" the value is "--json", which ParseSeconds
                // refuses.
                value = arguments[++i];
            } else {
                value = argument.substr(std::string_view("--seconds=").size());
            }
            out.durationMs = ParseSeconds(value);
            if (!out.durationMs) {
                error = "bad --seconds value '" + value + "' (a number above 0, at most 86400)";
                return false;
            }
        } else {
            error = "unknown option '" + argument + "'";
            return false;
        }
    }
    return true;
}

std::optional<uint32_t> ParseUnsigned(std::string_view text, uint32_t maximum) {
    // Ten digits are enough for the largest uint32_t, 4294967295, and even 9999999999 fits the
    // 64-bit sum, so the loop cannot overflow. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > maximum) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<uint32_t> ParseSeconds(std::string_view text) {
    const size_t point = text.find('.');
    // Without a point, find returns npos and substr then yields the whole text.
    const std::string_view whole = text.substr(0, point);
    std::string_view fraction;
    if (point != std::string_view::npos) {
        fraction = text.substr(point + 1);
        // "5." is refused here, as is a fourth decimal, which milliseconds could not hold.
        if (fraction.empty() || fraction.size() > 3) {
            return std::nullopt;
        }
    }
    // An empty whole part counts as 0 only when decimals follow: ".25" gives 250 ms, while an
    // empty text reaches ParseUnsigned and fails.
    const std::optional<uint32_t> seconds = whole.empty() && !fraction.empty()
                                                ? std::optional<uint32_t>(0)
                                                : ParseUnsigned(whole, kMaxDurationMs / 1000);
    if (!seconds) {
        return std::nullopt;
    }
    uint32_t milliseconds = 0;
    if (!fraction.empty()) {
        const std::optional<uint32_t> digits = ParseUnsigned(fraction, 999);
        if (!digits) {
            return std::nullopt;
        }
        milliseconds = *digits;
        // Scales the decimals to thousandths: in "1.5" the digit 5 becomes 50, then 500, for a
        // total of 1500. "1.05" has two digits, so 5 becomes 50.
        for (size_t i = fraction.size(); i < 3; ++i) {
            milliseconds *= 10;
        }
    }
    // At most 86400 * 1000 + 999, well inside uint32_t. The limit is tested again because 86400
    // passes the whole-seconds check, yet "86400.5" exceeds one day.
    const uint32_t total = *seconds * 1000 + milliseconds;
    if (total == 0 || total > kMaxDurationMs) {
        return std::nullopt;
    }
    return total;
}

std::optional<DmxAssignment> ParseDmxAssignment(std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<uint32_t> channel = ParseUnsigned(text.substr(0, equals), kDmxChannels);
    const std::optional<uint32_t> value = ParseUnsigned(text.substr(equals + 1), 255);
    // ParseUnsigned only limits the top, so channel 0 is refused here. That keeps BuildDmxValues
    // from ever writing the start code at index 0.
    if (!channel || *channel == 0 || !value) {
        return std::nullopt;
    }
    return DmxAssignment{*channel, static_cast<uint8_t>(*value)};
}

bool BuildDmxValues(const std::vector<std::string>& assignments,
                    std::array<uint8_t, kDmxValueCount>& values, std::string& error) {
    values.fill(0);
    if (assignments.empty()) {
        error = "no CHANNEL=VALUE given";
        return false;
    }
    // A separate table is needed because a value of 0 cannot tell an unnamed channel from one
    // explicitly set to 0.
    std::array<bool, kDmxValueCount> named{};
    for (const std::string& text : assignments) {
        const std::optional<DmxAssignment> assignment = ParseDmxAssignment(text);
        if (!assignment) {
            error =
                "bad DMX assignment '" + text + "' (CHANNEL=VALUE, channel 1..512, value 0..255)";
            return false;
        }
        if (named[assignment->channel]) {
            error = "DMX channel " + std::to_string(assignment->channel) + " given twice";
            return false;
        }
        named[assignment->channel] = true;
        // The channel is the index directly, without subtracting 1; channel 512 is the last of the
        // 513 entries. After a failure, values may hold the assignments handled so far.
        values[assignment->channel] = assignment->value;
    }
    return true;
}

}  // namespace vorix::ctl
