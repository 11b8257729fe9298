/*
 * Turns the comma-separated key=value text of a --device entry into fields of a SimDeviceConfig,
 * and renders the same keys as help text and as README table rows. One table holds the texts of a
 * key next to the function that checks and stores its value. ApplyDeviceSpec splits the text, and
 * ApplyPair looks the key up in that table and then among the fault keys. An empty string coming
 * back means success, any other text says what was expected. Pairs go straight into the caller's
 * configuration from left to right, so those before a failing pair stay applied.
 */
#include "devsim/DeviceKeys.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "devicelink/DeviceStateNames.h"
#include "devsim/FaultKeys.h"
#include "devsim/KeyTable.h"
#include "platform/NetInterfaces.h"

namespace vorix::devsim {
namespace {

constexpr size_t kNameCapacity = 32;  // bytes of the name field in the discovery answer

// Ties a value of the dataset key to the start condition of the two stored copies.
struct NamedDataSet {
    std::string_view name;
    DataSetStart value;
};

// Names are compared exactly, including case. The error text and the help of the dataset key spell
// them out again, so a new name has to be added there too.
constexpr NamedDataSet kDataSetNames[] = {
    {"both", DataSetStart::BothValid}, {"a-only", DataSetStart::OnlyA},
    {"b-only", DataSetStart::OnlyB},   {"erased", DataSetStart::Erased},
    {"a-newer", DataSetStart::ANewer}, {"b-newer", DataSetStart::BNewer},
};

// One minute, the upper limit of restart-silence and erase-busy. Their texts spell out 60000 and
// have to change along with it.
constexpr uint64_t kMaxDelayMs = 60000;

// Decimal, or hexadecimal with a 0x prefix; the whole text must be the number.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t maximum) {
    // The prefix counts only when something follows it. A bare "0x" is read as decimal, stops at
    // the x and is refused.
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars takes no leading blank or sign for an unsigned type and reports overflow as an
    // error. Comparing the end pointer refuses trailing text: "12a" parses as 12 but stops before
    // the a.
    if (text.empty() || result != std::errc() || end != text.data() + text.size() ||
        value > maximum) {
        return std::nullopt;
    }
    return value;
}

// Reads one identity word of one to eight hexadecimal digits. There is no 0x prefix here: "0x12"
// stops at the x and is refused. Nine digits are refused even when the leading ones are zero.
std::optional<uint32_t> ParseHexWord(std::string_view text) {
    uint32_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || text.size() > 8 || result != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Splits at the colons from the left and stores each word as soon as it is read. When a later word
// is bad, as in "A:B:zz", the result is false but identity already holds 0xA and 0xB.
bool ParseIdentity(std::string_view text, std::array<uint32_t, 3>& identity) {
    for (size_t i = 0; i < 3; ++i) {
        const size_t colon = text.find(':');
        const bool last = i == 2;
        // The first two words need a colon after them and the third must have none, so both "1:2"
        // and "1:2:3:4" fail here.
        if (last != (colon == std::string_view::npos)) {
            return false;
        }
        // For the last word colon is npos, and substr then takes the whole rest.
        const auto word = ParseHexWord(text.substr(0, colon));
        if (!word) {
            return false;
        }
        identity[i] = *word;
        text = last ? std::string_view() : text.substr(colon + 1);
    }
    return true;
}

// Checks the form of a date, not the calendar: month and day may be any digits. The number must
// also fit 32 bits, which makes 4294967295 the largest one accepted.
std::optional<uint32_t> ParseDate(std::string_view text) {
    if (text.size() != 10) {
        return std::nullopt;
    }
    const auto value = ParseNumber(text, UINT32_MAX);
    // The leading zero is refused because ParseNumber also reads hexadecimal: "0x12345678" has ten
    // characters too and would otherwise pass as a date.
    if (!value || text[0] == '0') {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*value);
}

// Tries the state names first and then a number 0..15, decimal or with 0x. Both state= and
// dip-state= use it, so they accept the same values.
std::optional<uint8_t> ParseState(std::string_view text) {
    if (const auto named = DeviceStateByName(text)) {
        return *named;
    }
    const auto value = ParseNumber(text, 15);
    return value ? std::optional<uint8_t>(static_cast<uint8_t>(*value)) : std::nullopt;
}

// Unlike ParseNumber this reads decimal only and allows a minus sign. "-5" is accepted, while
// "+5", "0x5" and anything outside the 32-bit signed range are refused.
std::optional<int32_t> ParseSigned(std::string_view text) {
    int32_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The state names joined by ", ", each as format gives it.
template <typename Format>
std::string StateList(Format format) {
    // The separator goes in front of every entry but the first. The format function has to return
    // a std::string, because the separator is a plain character pointer and two pointers cannot be
    // added.
    std::string list;
    for (const NamedDeviceState& named : NamedDeviceStates()) {
        list += (list.empty() ? "" : ", ") + format(named);
    }
    return list;
}

// Takes the default from the configuration of device 1 instead of a fixed text, so the README
// column follows when the default state changes.
std::string DefaultStateName() {
    return std::string(DeviceStateName(DefaultDeviceConfig(1).state));
}

// The error text for a bad state value, built from the same name list that ParseState searches.
std::string StateValuesExpected() {
    return "a number 0..15 or one of " +
           StateList([](const NamedDeviceState& named) { return std::string(named.name); });
}

// The --help form of the list. Each name is followed by its number, and the entry whose number
// equals the default state also gets ", default" inside the brackets.
std::string StateHelp() {
    const uint8_t byDefault = DefaultDeviceConfig(1).state;
    return "DeviceState, a number 0..15 or one of " +
           StateList([byDefault](const NamedDeviceState& named) {
               return std::string(named.name) + " (" + std::to_string(named.state) +
                      (named.state == byDefault ? ", default)" : ")");
           });
}

// The README form of the list, with the names in Markdown code marks. The default is left out
// because the table has a column of its own for it.
std::string StateValues() {
    return "0..15 or " + StateList([](const NamedDeviceState& named) {
               return "`" + std::string(named.name) + "` (" + std::to_string(named.state) + ")";
           });
}

// Shared by app-date and boot-date. On a bad value date keeps what it held and the text for the
// error message is returned.
std::string ApplyDate(std::string_view value, uint32_t& date) {
    const auto parsed = ParseDate(value);
    if (!parsed) {
        return "a firmware date of ten digits YYYYMMDDNN, such as 2018100100";
    }
    date = *parsed;
    return {};
}

// Stores a number low..high (decimal, or 0x hexadecimal) in field; otherwise says what is
// expected.
template <typename Field>
std::string ApplyNumber(std::string_view value, uint64_t low, uint64_t high, Field& field,
                        const char* expected) {
    // ParseNumber already refuses values above high, so only the lower limit is left to check.
    // Field is untouched on failure.
    const auto number = ParseNumber(value, high);
    if (!number || *number < low) {
        return expected;
    }
    // The cast would silently drop high bits, so the high a caller passes has to fit the type of
    // its field.
    field = static_cast<Field>(*number);
    return {};
}

// Compares the text itself, not a number, so "01" and "0x1" are refused although they would parse
// as 1. With one digit left, subtracting '0' gives the value.
std::string ApplyGeneration(std::string_view value, uint8_t& generation, const char* expected) {
    if (value != "1" && value != "2") {
        return expected;
    }
    generation = static_cast<uint8_t>(value[0] - '0');
    return {};
}

// One row of the key table. apply is a plain function pointer, so the lambdas stored in it cannot
// capture anything; they work on their two arguments alone.
struct DeviceKey {
    KeyText text;
    // Empty on success, otherwise what the value must look like.
    std::string (*apply)(std::string_view value, SimDeviceConfig& config);
};

// Every key of --device but the fault keys, in the order --help and the README list them.
const std::vector<DeviceKey>& DeviceKeys() {
    // Built on the first call and kept until the program ends, so references and pointers into it
    // stay valid. Building it calls the state name functions, which a table set up before main
    // could reach before their own data is ready. A row gives the key, a placeholder for its
    // value, the --help text, the README text and the README default, followed by the function
    // that applies it.
    static const std::vector<DeviceKey> keys = {
        {{"address", "A",
          "IPv4 address the device listens on\n"
          "(default: the lowest free of 127.0.0.2, .3, ...)",
          "IPv4 address the device listens on", "next free 127.0.0.x"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             const auto address = ParseIpv4(value);
             if (!address || *address == 0) {
                 return "an IPv4 address such as 127.0.0.2";
             }
             config.address = *address;
             return {};
         }},
        {{"name", "TEXT",
          "device name, at most 32 characters, no commas\n"
          "(default VorixSim-N for the N-th device)",
          "up to 32 characters, no commas", "`VorixSim-N`"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             // size() counts bytes, so a name with multi-byte characters reaches the limit before
             // its 32nd character. An empty name is accepted.
             if (value.size() > kNameCapacity) {
                 return "at most 32 characters";
             }
             config.name = std::string(value);
             return {};
         }},
        {{"identity", "W1:W2:W3",
          "the three identity words in hexadecimal\n"
          "(default 56534D00:2024000N:0000000N, N in hexadecimal)",
          "three hexadecimal words `W1:W2:W3` (unmasked)", "see above"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             // The words go directly into the configuration, so a refused identity may have
             // replaced the first ones already.
             if (!ParseIdentity(value, config.identity)) {
                 return "three hexadecimal words separated by colons, such as "
                        "0A0B0C0D:11223344:55667788";
             }
             return {};
         }},
        {{"state", "S", StateHelp(), StateValues(), "`" + DefaultStateName() + "`"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             const auto state = ParseState(value);
             if (!state) {
                 return StateValuesExpected();
             }
             config.state = *state;
             return {};
         }},
        {{"flags", "F",
          "the 12 device flags, decimal or 0x hexadecimal\n"
          "(default 0); busy = 0x011, which makes a device in\n"
          "state 1 unavailable",
          "12 device flags, decimal or `0x` hex; `busy` = 0x011", "0"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             // The word busy stands for bits 0 and 4 (0x001 + 0x010). Numbers may use the lower 12
             // bits, so 0xFFF is accepted and 0x1000 is not.
             if (value == "busy") {
                 config.deviceFlags = 0x011;
             } else if (const auto flags = ParseNumber(value, 0xFFF)) {
                 config.deviceFlags = static_cast<uint16_t>(*flags);
             } else {
                 return "a 12-bit number (decimal or 0x hexadecimal) or busy";
             }
             return {};
         }},
        {{"firmware", "F",
          "running firmware: application (default, FirmwareKind\n"
          "22222) or boot-loader (11111)",
          "`application` (FirmwareKind 22222) or `boot-loader` (11111)", "`application`"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             if (value == "application") {
                 config.firmware = RunningFirmware::Application;
             } else if (value == "boot-loader") {
                 config.firmware = RunningFirmware::BootLoader;
             } else {
                 return "application or boot-loader";
             }
             return {};
         }},
        {{"app-date", "D", "application firmware date YYYYMMDDNN (default 2018100100)",
          "application firmware date, ten digits YYYYMMDDNN", "2018100100"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyDate(value, config.applicationDate);
         }},
        {{"boot-date", "D",
          "boot loader firmware date YYYYMMDDNN (default 2012031000)\n"
          "The date of the running firmware decides the reply\n"
          "header: 2012031000, 2012031100 and dates after\n"
          "2012060999 use 32 bytes, all others 24 bytes. It also\n"
          "decides which fields the information reply has:\n"
          "HardwareId after 2014082200, colour channels from\n"
          "2018091702, DMX port mode after 2020110001.",
          "boot loader firmware date, ten digits", "2012031000"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyDate(value, config.bootLoaderDate);
         }},
        {{"hardware-kind", "K",
          "1 (first generation) or 2 (second generation, default);\n"
          "kind 2 with a 32-byte header sends the extended\n"
          "232-byte information reply",
          "1 or 2", "2"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyGeneration(value, config.hardwareKind,
                                    "1 (first generation) or 2 (second generation)");
         }},
        {{"companion", "V",
          "value reported next to the hardware kind in the\n"
          "extended reply, 0..65535 (default 256)",
          "value next to the hardware kind, 0..65535", "256"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyNumber(value, 0, 0xFFFF, config.companionValue, "a number 0..65535");
         }},
        {{"hardware-id", "N", "HardwareId, signed decimal (default 1)", "signed decimal HardwareId",
          "1"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             // Uses ParseSigned because the id may be negative; in return the 0x form that most
             // other number keys take is not available.
             const auto hardwareId = ParseSigned(value);
             if (!hardwareId) {
                 return "a signed decimal number";
             }
             config.hardwareId = *hardwareId;
             return {};
         }},
        {{"colours", "N", "colour channel count 1..15 (default 3)", "colour channel count 1..15",
          "3"},
         [](std::string_view value, SimDeviceConfig& config) {
             // The lower limit of 1 refuses a device without colour channels, which a plain upper
             // limit would let through.
             return ApplyNumber(value, 1, 15, config.colourChannels,
                                "a number 1..15 (3 or 6 in practice)");
         }},
        {{"lock-flags", "N",
          "settings lock byte 0..255; bit 0 locks operating-mode\n"
          "and correction functions (default 0)",
          "settings lock byte 0..255 (byte 354 of the stored settings); bit 0 locks "
          "operating-mode and correction functions",
          "0"},
         [](std::string_view value, SimDeviceConfig& config) {
             // FactoryDataSet copies this byte into the stored record, so the key also decides
             // what a reader of the settings finds at byte 354.
             return ApplyNumber(value, 0, 0xFF, config.lockFlags, "a number 0..255");
         }},
        {{"ram-address", "A", "RAM staging address (default 0x20000000)", "RAM staging address",
          "0x20000000"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyNumber(value, 0, UINT32_MAX, config.ramStagingAddress,
                                "a 32-bit address, such as 0x20000000");
         }},
        {{"unanswered-command", "N",
          "requests of command N (e.g. 18, the control record)\n"
          "are carried out but never answered (default none)",
          "requests of this command number (0..255, e.g. 18 the control record) are carried "
          "out but never answered",
          "none"},
         [](std::string_view value, SimDeviceConfig& config) {
             // 0 is a command number like the others here. The word none is not accepted as a
             // value: leaving the key out is the way to have every command answered.
             return ApplyNumber(value, 0, 0xFF, config.unansweredCommand,
                                "a command number 0..255");
         }},
        {{"silent-system-sub", "N",
          "system sub-command N (e.g. 2, page erase) is\n"
          "neither carried out nor answered (default none)",
          "system sub-command N (0..255, e.g. 2 the page erase) is neither carried out nor "
          "answered",
          "none"},
         [](std::string_view value, SimDeviceConfig& config) {
             // As with unanswered-command, 0 selects sub-command 0 and does not switch the setting
             // off.
             return ApplyNumber(value, 0, 0xFF, config.silentSystemSub,
                                "a sub-command number 0..255");
         }},
        {{"answer", "F",
          "discovery answer: long (default; 152 bytes with\n"
          "HardwareId and name) or short (88 bytes)",
          "discovery answer `long` (152 bytes, HardwareId and name) or `short` (88 bytes)",
          "`long`"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             if (value == "short") {
                 config.answer = AnswerForm::Short;
             } else if (value == "long") {
                 config.answer = AnswerForm::Long;
             } else {
                 return "short or long";
             }
             return {};
         }},
        {{"dataset", "D",
          "stored DataSet copies at start: both (default, equal and\n"
          "valid), a-only or b-only (the other one damaged),\n"
          "erased, a-newer or b-newer (both valid, one with the\n"
          "larger write counter)",
          "stored DataSet copies at start: `both` (equal, valid), `a-only` / `b-only` (the other "
          "one damaged: checksum broken), `erased` (both all 0xFF), `a-newer` / `b-newer` (both "
          "valid, that one with write counter 2, the other 1)",
          "`both`"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             // The table is short, so a linear search is enough; an unknown name ends at the end
             // iterator and leaves the setting as it was.
             const auto named =
                 std::find_if(std::begin(kDataSetNames), std::end(kDataSetNames),
                              [&](const NamedDataSet& n) { return n.name == value; });
             if (named == std::end(kDataSetNames)) {
                 return "both, a-only, b-only, erased, a-newer or b-newer";
             }
             config.dataSet = named->value;
             return {};
         }},
        {{"restart-silence", "MS", "how long a restart keeps the device silent (default 300)",
          "milliseconds a restart keeps the device silent, 0..60000", "300"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyNumber(value, 0, kMaxDelayMs, config.restartSilenceMs,
                                "milliseconds 0..60000");
         }},
        {{"erase-busy", "MS",
          "how long the flash reports busy after an erase\n"
          "(default 150)",
          "milliseconds the flash reports busy after an erase, 0..60000", "150"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyNumber(value, 0, kMaxDelayMs, config.eraseBusyMs, "milliseconds 0..60000");
         }},
        {{"protection", "L", "flash read-out protection level 0..2 at start (default 1)",
          "flash read-out protection level at start, 0..2", "1"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyNumber(value, 0, 2, config.protectionLevel,
                                "a read-out protection level 0, 1 or 2");
         }},
        {{"dip-state", "S",
          "state the DIP switches select, taken when the computer\n"
          "asks for it, closes or restarts the device (default: the\n"
          "value of state=)",
          "state the DIP switches select (same values as `state`), taken on request, at close "
          "and after a restart",
          "the value of `state`"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             const auto state = ParseState(value);
             if (!state) {
                 return "a state as for state=";
             }
             // Written to a field of its own, so state= and dip-state= may come in either order
             // without one overwriting the other.
             config.dipState = *state;
             return {};
         }},
        {{"sd-card", "DIR",
          "host folder holding the SD card (no commas); without it,\n"
          "or while DIR does not exist, the card slot is empty and\n"
          "every file command answers result 3",
          "host folder holding the SD card (no commas); without it, or while the folder does "
          "not exist, the slot is empty",
          "none"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             // The folder is not looked up here, so a missing one is no error on the command line.
             // A comma cannot be part of the path because ApplyDeviceSpec has split the text there
             // before.
             config.sdCardFolder = std::string(value);
             return {};
         }},
        {{"flash-file", "PATH",
          "keep the flash in PATH: loaded at start, written through\n"
          "on every erase and program; a killed process is a power\n"
          "cut, the next start powers on (the boot loader when\n"
          "flash changed since the last lock or application start)",
          "keep the flash in PATH: loaded at start and written through on every erase and "
          "program, so that killing the process is a power cut and the next start a power-on "
          "(into the boot loader when flash changed since the last lock or application start)",
          "none"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             // Just the path is stored; the file is not opened while the arguments are parsed. The
             // rule about commas holds here as for sd-card.
             config.flashFile = std::string(value);
             return {};
         }},
        {{"fs-variant", "V",
          "file-system records: 2 (default; 552/48/64 bytes, names\n"
          "up to 54 characters) or 1 (548/36/32 bytes, 8.3 names)",
          "file-system records: `2` (552/48/64 bytes, names up to 54 characters) or `1` "
          "(548/36/32 bytes, 8.3 names)",
          "2"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyGeneration(
                 value, config.fileSystemVariant,
                 "1 (548/36/32-byte records, 8.3 names) or 2 (552/48/64-byte records)");
         }},
        {{"format-polls", "N", "polls a card format answers \"still running\" (default 3)",
          "polls a card format answers \"still running\" before it completes, 0..60000", "3"},
         [](std::string_view value, SimDeviceConfig& config) {
             // This 60000 counts polls, not milliseconds, which is why kMaxDelayMs is not used.
             // With 0 no poll is answered "still running".
             return ApplyNumber(value, 0, 60000, config.sdFormatPolls,
                                "a number of polls 0..60000");
         }},
        {{"sd-size", "MIB", "card size free space is computed against (default 1024)",
          "card size in MiB that free space is computed against, 1..32768", "1024"},
         [](std::string_view value, SimDeviceConfig& config) {
             // The limits are 1 MiB and 32 GiB (32768 MiB). Zero is refused, as free space needs a
             // size to be computed against.
             return ApplyNumber(value, 1, 32768, config.sdCapacityMiB,
                                "the card size in MiB, 1..32768");
         }},
        {{"dmx-input", "N",
          "N bytes (0..1024) on the DMX input line, byte i = i mod\n"
          "256 (default 0: nothing connected)",
          "N bytes (0..1024) on the DMX input line, byte i = i mod 256", "0 (nothing connected)"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             const auto channels = ParseNumber(value, 1024);
             if (!channels) {
                 return "a number of DMX input bytes 0..1024";
             }
             // The vector is resized and then filled completely, so giving the key again replaces
             // the earlier input and 0 empties it.
             config.dmxInput.resize(*channels);
             for (size_t i = 0; i < config.dmxInput.size(); ++i) {
                 // The cast keeps the low byte, which gives i mod 256. With 300 bytes the values
                 // run from 0 to 255 and then from 0 to 43.
                 config.dmxInput[i] = static_cast<uint8_t>(i);
             }
             return {};
         }},
        {{"option-flags", "F",
          "DataSet option flags (byte 40): bit 0 no sample output,\n"
          "bit 1 no capture (default 0)",
          "DataSet option flags, 0..0xFFFF: bit 0 no sample output, bit 1 no capture", "0"},
         [](std::string_view value, SimDeviceConfig& config) {
             // FactoryDataSet writes the value as a 16-bit word, hence the limit of 0xFFFF
             // although the help describes just two bits.
             return ApplyNumber(value, 0, 0xFFFF, config.optionFlags, "a number 0..0xFFFF");
         }},
        {{"capture-format", "B", "bytes per captured sample, 6 or 9 (default 6)", "6 or 9", "6"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             if (value != "6" && value != "9") {
                 return "6 or 9";
             }
             // One of two known digits is left at this point, so subtracting '0' gives 6 or 9.
             config.capture.elementSize = static_cast<uint8_t>(value[0] - '0');
             return {};
         }},
        {{"capture-start", "I", "stream index of the first captured sample (default 0)",
          "stream index of the first captured sample, 0..0xFFFFFFFF", "0"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyNumber(value, 0, 0xFFFFFFFF, config.capture.startIndex,
                                "an index 0..0xFFFFFFFF");
         }},
        {{"capture-dark", "N", "captured samples that are dark after the start (default 0)",
          "samples with every colour 0 after the start of capture", "0"},
         [](std::string_view value, SimDeviceConfig& config) {
             // Counted in samples, not in time: at the default rate of 100000 per second, 50000
             // dark samples last half a second.
             return ApplyNumber(value, 0, 0xFFFFFFFF, config.capture.darkLeadIn,
                                "a number of samples");
         }},
        {{"capture-packet", "N",
          "samples per capture packet, 1..200 for 6-byte and\n"
          "1..172 for 9-byte samples (default: the most)",
          "samples per capture packet (at most 200 six-byte or 172 nine-byte)", "the most"},
         [](std::string_view value, SimDeviceConfig& config) {
             // The check uses the larger limit, that of 6-byte samples (200 x 6 = 1200 bytes).
             // capture-format may still follow later in the text, so the limit of 172 for 9-byte
             // samples is not applied here.
             return ApplyNumber(value, 1, 200, config.capture.samplesPerPacket,
                                "a number of samples 1..200");
         }},
        {{"capture-rate", "N", "captured samples per second (default 100000)",
          "samples per second, 1000..1000000", "100000"},
         [](std::string_view value, SimDeviceConfig& config) {
             // Together with the packet size this sets the pace of the stream: 100000 samples per
             // second in packets of 200 make 500 packets per second, one every 2 ms.
             return ApplyNumber(value, 1000, 1000000, config.capture.samplesPerSecond,
                                "samples per second 1000..1000000");
         }},
        {{"capture-port", "P", "UDP port capture packets go to (default 41955)",
          "UDP port capture packets are sent to", "41955"},
         [](std::string_view value, SimDeviceConfig& config) {
             // Port 0 is refused because UDP packets cannot be addressed to it.
             return ApplyNumber(value, 1, 0xFFFF, config.capture.port, "a port 1..65535");
         }},
        {{"dmx-input-counter", "0|1",
          "1: DMX input bytes 1-4 count the replies it was attached\n"
          "to (little-endian), so every input differs (default 0)",
          "1: DMX input bytes 1-4 count the attached inputs (little-endian)", "0"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyNumber(value, 0, 1, config.dmxInputCounter, "0 or 1");
         }},
        {{"artnet-universe", "U", "DataSet Art-Net universe (byte 38), 0..0xFFFF (default 0)",
          "DataSet Art-Net universe (byte 38), 0..0xFFFF", "0"},
         [](std::string_view value, SimDeviceConfig& config) {
             return ApplyNumber(value, 0, 0xFFFF, config.artNetUniverse, "a number 0..0xFFFF");
         }},
        {{"dip-switches", "N",
          "DIP switches that are on, 10 bits 0..0x3FF, reported in\n"
          "the information reply beside the card-present bit\n"
          "(default 0: all off)",
          "DIP switches that are on, 0..0x3FF, reported in bits 0-9 of the information reply's "
          "half-word at 46 (bit 10: card present)",
          "0"},
         [](std::string_view value, SimDeviceConfig& config) {
             // The mask doubles as the largest value. That works because the ten switch bits are
             // the lowest ones without a gap, so every number up to 0x3FF is a valid set of
             // switches.
             return ApplyNumber(value, 0, kInfoDipSwitchMask, config.dipSwitches,
                                "a number 0..0x3FF");
         }},
        {{"programmed", "B",
          "yes (default) or no: a device that never ran an\n"
          "application starts in its boot loader and discovery\n"
          "reports firmware number -1 until one started",
          "`yes` or `no`: a never-programmed device starts in its boot loader and discovery "
          "reports firmware number -1 until an application started",
          "`yes`"},
         [](std::string_view value, SimDeviceConfig& config) -> std::string {
             if (value != "yes" && value != "no") {
                 return "yes or no";
             }
             // The key asks whether the device was programmed, while the field records the
             // opposite, so "no" sets it to true.
             config.neverProgrammed = value == "no";
             return {};
         }},
    };
    return keys;
}

// Applies one key=value pair; an empty result means success, otherwise it says what the value
// must look like.
std::string ApplyPair(std::string_view key, std::string_view value, SimDeviceConfig& config) {
    // The device keys are searched first, so a fault key of the same name would never be reached.
    if (const DeviceKey* deviceKey = FindKey(DeviceKeys(), key)) {
        return deviceKey->apply(value, config);
    }
    // Two levels of result: no value means the key is not a fault key, whereas a value is the
    // answer for the pair, again empty on success.
    if (auto faultExpected = ApplyFaultPair(key, value, config.faults)) {
        return *faultExpected;
    }
    return "a known key (see --help)";
}

}  // namespace

// Returns false at the first bad pair and leaves error alone on success. A device key given twice
// ends up with its later value. Config should hold the defaults beforehand, since keys that are
// not named are not touched.
bool ApplyDeviceSpec(std::string_view spec, SimDeviceConfig& config, std::string& error) {
    // Without this check an empty text would skip the loop and count as a valid description.
    if (spec.empty()) {
        error = "empty device description";
        return false;
    }
    while (!spec.empty()) {
        const size_t comma = spec.find(',');
        const std::string_view pair = spec.substr(0, comma);
        // After the last pair the rest becomes empty and ends the loop, so "state=1," with a
        // trailing comma is accepted. In "state=1,,flags=0" the empty piece between the commas
        // becomes a pair of its own and fails for lack of an equals sign.
        spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
        // The first equals sign divides the pair and later ones belong to the value, so "name=a=b"
        // sets the name "a=b".
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            error = "'" + std::string(pair) + "' is not of the form key=value";
            return false;
        }
        const std::string_view key = pair.substr(0, equals);
        // The value may be empty, as in "name=". Whether that is acceptable is left to the
        // function of the key; the number parsers refuse it.
        const std::string expected = ApplyPair(key, pair.substr(equals + 1), config);
        if (!expected.empty()) {
            error = "bad device setting '" + std::string(pair) + "': expected " + expected;
            return false;
        }
    }
    return true;
}

// Device keys come before fault keys, the same order as in DeviceKeyTable. Both read the table
// that ApplyPair searches, so a key added there appears in the help and the README without further
// work.
std::string DeviceSpecHelp() {
    return KeysHelp(DeviceKeys()) + FaultSpecHelp();
}

// The header must come first and once, as the two calls after it add nothing but rows to the same
// Markdown table.
std::string DeviceKeyTable() {
    return KeyTableHeader() + KeysTableRows(DeviceKeys()) + FaultKeyTableRows();
}

}  // namespace vorix::devsim
