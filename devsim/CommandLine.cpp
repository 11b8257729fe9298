/*
 * Turns the arguments into a device list in two stages. The first loop checks and stores host-wide
 * options at once but only collects the --device texts, because numbering and addresses depend on
 * the whole line. The second stage builds the explicit devices, then the default ones, reserves
 * the explicit addresses and fills in the rest. A failure returns false with a message in error;
 * by then commandLine may hold some options, but its devices are replaced only at the very end.
 */
#include "devsim/CommandLine.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

#include "devsim/DeviceKeys.h"
#include "devsim/FaultKeys.h"
#include "platform/NetInterfaces.h"

namespace vorix::devsim {
namespace {

// Splits "--option=value" or takes the value from the next argument.
bool TakeValue(const std::vector<std::string>& arguments, size_t& index, const std::string& option,
               std::string& value, std::string& error) {
    const std::string& argument = arguments[index];
    // The argument at index must be one that IsOption accepted. "--count=3" gives "3", and
    // "--count=" gives an empty value, which is left to the caller to judge.
    if (argument.size() > option.size() && argument[option.size()] == '=') {
        value = argument.substr(option.size() + 1);
        return true;
    }
    if (index + 1 >= arguments.size()) {
        error = option + " needs a value";
        return false;
    }
    // Moving index makes the caller's loop skip the value. The next argument is taken as it
    // stands, even when it starts with dashes.
    value = arguments[++index];
    return true;
}

// A longer argument must have '=' right after the name, so "--countdown" does not pass for
// "--count".
bool IsOption(const std::string& argument, const std::string& option) {
    return argument == option ||
           (argument.size() > option.size() && argument.compare(0, option.size(), option) == 0 &&
            argument[option.size()] == '=');
}

// Takes a host-wide fault option at arguments[index]; false when it is none of them (handled
// stays false) or its value is bad (error set).
bool TakeFaultOption(const std::vector<std::string>& arguments, size_t& index,
                     FaultSettings& faults, bool& handled, std::string& error) {
    handled = false;
    // Host-wide fault options: the --device fault keys with two leading dashes.
    for (const std::string& key : FaultKeyNames()) {
        const std::string option = "--" + key;
        if (!IsOption(arguments[index], option)) {
            continue;
        }
        handled = true;
        std::string value;
        if (!TakeValue(arguments, index, option, value, error)) {
            return false;
        }
        // A non-empty text in the result says what the value should have been and completes the
        // message. Any other result counts as accepted.
        const auto expected = ApplyFaultPair(key, value, faults);
        if (expected && !expected->empty()) {
            error = option + " needs " + *expected;
            return false;
        }
        return true;
    }
    return true;
}

// A decimal whole number that is the whole text.
std::optional<uint64_t> ParseWholeNumber(const std::string& text) {
    uint64_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign or leading space for an unsigned value, and it reports overflow. It
    // stops without an error at the first other character after the digits, so comparing end is
    // what refuses "12x".
    if (text.empty() || result != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Gives 127.0.0.x in network byte order, so hostPart 2 is stored as the bytes 7F 00 00 02.
// Addresses compared with it must use the same order.
uint32_t LoopbackAddress(unsigned hostPart) {
    return htonl(0x7F000000u | hostPart);
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error) {
    std::vector<std::string> specs;
    // Stays empty without --count, which differs from --count 0 when the defaults are worked out.
    // A repeated --count replaces the earlier one.
    std::optional<unsigned> count;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string value;
        // This option and the next two end the parse at once: later arguments are not looked at,
        // and no devices are built.
        if (argument == "--help" || argument == "-h") {
            commandLine.help = true;
            return true;
        } else if (argument == "--version") {
            commandLine.version = true;
            return true;
        } else if (argument == "--keys-markdown") {
            commandLine.keysMarkdown = true;
            return true;
        } else if (IsOption(argument, "--device")) {
            if (!TakeValue(arguments, i, "--device", value, error)) {
                return false;
            }
            specs.push_back(value);
        } else if (IsOption(argument, "--count")) {
            if (!TakeValue(arguments, i, "--count", value, error)) {
                return false;
            }
            const auto parsed = ParseWholeNumber(value);
            // The limit is checked on the 64-bit value, before the cast: 4,294,967,297 would
            // otherwise shrink to 1.
            if (!parsed || *parsed > kMaxDevices) {
                error = "--count needs a number 0.." + std::to_string(kMaxDevices);
                return false;
            }
            count = static_cast<unsigned>(*parsed);
        } else if (IsOption(argument, "--discovery-address")) {
            if (!TakeValue(arguments, i, "--discovery-address", value, error)) {
                return false;
            }
            const auto address = ParseIpv4(value);
            if (!address) {
                error = "--discovery-address needs an IPv4 address, such as 0.0.0.0";
                return false;
            }
            commandLine.host.discoveryAddress = *address;
        } else if (IsOption(argument, "--fault-seed")) {
            if (!TakeValue(arguments, i, "--fault-seed", value, error)) {
                return false;
            }
            const auto seed = ParseWholeNumber(value);
            if (!seed) {
                error = "--fault-seed needs a non-negative whole number";
                return false;
            }
            commandLine.host.faultSeed = *seed;
        } else if (IsOption(argument, "--play-log")) {
            if (!TakeValue(arguments, i, "--play-log", value, error)) {
                return false;
            }
            commandLine.playLog = value;
        } else if (bool handled = false;
                   !TakeFaultOption(arguments, i, commandLine.host.faults, handled, error) ||
                   handled) {
            // A fault option that was taken and one with a bad value both arrive here, and the
            // text in error tells them apart. So error must be empty when ParseCommandLine is
            // called.
            if (!error.empty()) {
                return false;
            }
        } else {
            error = "unknown argument '" + argument + "'";
            return false;
        }
    }

    // Without either option one device runs; --device alone adds no defaults, and two --device
    // with --count 3 make five.
    const unsigned defaults = count.value_or(specs.empty() ? 1 : 0);
    if (specs.size() + defaults == 0) {
        error = "no devices to simulate (--count 0 and no --device)";
        return false;
    }
    if (specs.size() + defaults > kMaxDevices) {
        error = "at most " + std::to_string(kMaxDevices) + " devices per process";
        return false;
    }

    // Explicit devices start from the default of their position; those without an address of
    // their own get one after all explicit addresses are known.
    std::vector<SimDeviceConfig> devices;
    // Kept in step with devices: each device added below needs its entry here, at the same
    // position.
    std::vector<bool> addressGiven;
    for (const std::string& spec : specs) {
        // Numbers run on through explicit and default devices: after two --device entries the
        // first default is number 3.
        const unsigned number = static_cast<unsigned>(devices.size()) + 1;
        SimDeviceConfig config = DefaultDeviceConfig(number);
        // Clearing the default address means that a non-zero value afterwards came from the spec.
        config.address = 0;
        if (!ApplyDeviceSpec(spec, config, error)) {
            error = "--device " + spec + ": " + error;
            return false;
        }
        addressGiven.push_back(config.address != 0);
        devices.push_back(std::move(config));
    }
    for (unsigned i = 0; i < defaults; ++i) {
        const unsigned number = static_cast<unsigned>(devices.size()) + 1;
        SimDeviceConfig config = DefaultDeviceConfig(number);
        config.address = 0;
        addressGiven.push_back(false);
        devices.push_back(std::move(config));
    }

    // Explicit addresses are all reserved before any is handed out, so a later --device keeps its
    // address against an earlier one that names none.
    std::set<uint32_t> used;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (addressGiven[i] && !used.insert(devices[i].address).second) {
            error = "two devices on " + FormatIpv4(devices[i].address);
            return false;
        }
    }
    unsigned next = 2;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (addressGiven[i]) {
            continue;
        }
        while (next <= 254 && used.count(LoopbackAddress(next)) != 0) {
            ++next;
        }
        // Stopping after 254 leaves at most 253 addresses to hand out.
        if (next > 254) {
            error = "no free default address left in 127.0.0.2..127.0.0.254";
            return false;
        }
        devices[i].address = LoopbackAddress(next);
        used.insert(devices[i].address);
    }
    commandLine.devices = std::move(devices);
    return true;
}

// The device keys and the device limit are inserted from the code, but the options, fault keys and
// defaults are written out by hand. A change to those in ParseCommandLine or FaultKeyNames needs a
// matching change here.
std::string HelpText() {
    return "Usage: vorix-devsim [options]\n"
           "\n"
           "Simulates Vorix network laser interfaces on UDP port 41855: each device answers\n"
           "discovery and the device protocol from its own address. Runs until interrupted\n"
           "(Ctrl-C, SIGTERM).\n"
           "\n"
           "Options:\n"
           "  --device KEY=VALUE[,KEY=VALUE...]\n"
           "                     add one device; repeat for more. Keys:\n" +
           DeviceSpecHelp() + "  --count N          add N default devices (0.." +
           std::to_string(kMaxDevices) +
           ") after the --device ones,\n"
           "                     named VorixSim-<number> with distinct identities. Without\n"
           "                     --device and --count one default device runs.\n"
           "  --discovery-address A\n"
           "                     address of the shared discovery socket (default\n"
           "                     0.0.0.0; only a socket on 0.0.0.0 receives directed\n"
           "                     broadcasts)\n"
           "  --drop-in=P, --drop-out=P, --delay=MS, --wrong-length=N,\n"
           "  --sd-short-write=N, --sd-short-write-always=N, --sd-read-fail=N\n"
           "                     fault switches for every device, as the --device keys of\n"
           "                     the same names; a device's own keys win. Losses are drawn\n"
           "                     from a random sequence per device:\n"
           "  --fault-seed N     seed of the first device's sequence (default 1; device N\n"
           "                     uses N - 1 more), so that a run can be repeated\n"
           "  --play-log FILE    write a line per newly completed buffer that starts playing:\n"
           "                     device address, start (ms of CLOCK_MONOTONIC), point count,\n"
           "                     first point's X, Y, red, green, blue\n"
           "  --help, -h         show this text\n"
           "  --version          show the version\n"
           "\n"
           "Devices without address= take the lowest free address from 127.0.0.2 on. Every\n"
           "device address must belong to an interface of this host (all of 127.0.0.0/8 does\n"
           "on Linux); run the simulator inside a network namespace (ip netns exec) to serve\n"
           "addresses there. Several simulators may run at once on distinct addresses.\n"
           "\n"
           "Exit status: 0 after a clean stop, 1 when a socket cannot be set up, 2 for bad\n"
           "options.\n"
           "\n"
           "Example:\n"
           "  vorix-devsim --count 2 \\\n"
           "      --device address=127.0.0.9,name=Stage-Left,identity=0A0B0C0D:11223344:55667788\n";
}

}  // namespace vorix::devsim
