#pragma once
// Command-line parsing of the vorixctl commands: options, numbers, DMX assignments. Pure
// functions; the commands print the error texts and exit with the usage status.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorix::ctl {

// Options a command accepts.
struct AcceptedOptions {
    bool json = false;
    bool all = false;
    bool force = false;
    bool seconds = false;
    bool autotrig = false;
    bool info = false;
};

struct CommandArguments {
    std::vector<std::string> positional;
    bool json = false;
    bool all = false;
    bool force = false;
    bool autotrig = false;
    bool info = false;
    std::optional<uint32_t> durationMs;  // --seconds N (or --seconds=N)
};

// Splits the arguments after the command name. False with error set for an option the command
// does not take, a missing or bad --seconds value, or an option given twice.
bool ParseCommandArguments(const std::vector<std::string>& arguments, AcceptedOptions accepted,
                           CommandArguments& out, std::string& error);

// Decimal digits only (no sign, no blanks), value at most maximum.
std::optional<uint32_t> ParseUnsigned(std::string_view text, uint32_t maximum);

// Seconds as a decimal number with up to three decimals, above 0 and at most one day;
// returns milliseconds.
std::optional<uint32_t> ParseSeconds(std::string_view text);

inline constexpr size_t kDmxValueCount = 513;  // start code and channels 1..512
inline constexpr uint32_t kDmxChannels = 512;

// "CHANNEL=VALUE" with CHANNEL 1..512 and VALUE 0..255.
struct DmxAssignment {
    uint32_t channel = 0;
    uint8_t value = 0;
};
std::optional<DmxAssignment> ParseDmxAssignment(std::string_view text);

// The whole DMX block from assignments: unnamed channels and the start code are 0; a channel
// named twice is an error (one of the two would be silently lost).
bool BuildDmxValues(const std::vector<std::string>& assignments,
                    std::array<uint8_t, kDmxValueCount>& values, std::string& error);

}  // namespace vorix::ctl
