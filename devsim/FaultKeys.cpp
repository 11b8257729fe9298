/*
 * Turns fault keys and their text values into FaultSettings, and produces the help and README text
 * for the same keys. Everything runs off one table, whose entries pair the descriptive strings
 * with a function that parses the value and stores it. ApplyFaultPair looks up the key and runs
 * that function, while the listing functions walk the same table, so a key added there is both
 * accepted and documented.
 */
#include "devsim/FaultKeys.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "devsim/KeyTable.h"

namespace vorix::devsim {
namespace {

// These limits are repeated as literal numbers in the help texts and error messages below, so a
// change here has to be carried over there. This one bounds both delay and sample-repeat.
constexpr uint32_t kMaxDelayMs = 60000;
constexpr int kMaxLengthDelta = 64;
constexpr uint32_t kMaxReorder = 64;
// Equals 4294967295, the largest offset named in the messages; it needs a type wider than 32
// signed bits.
constexpr int64_t kMaxFileByte = 0xFFFFFFFF;

// Accepts a fraction or a percentage and returns the fraction: \"0.25\" and \"25%\" both give
// 0.25. The sign is stripped before parsing, so a lone \"%\" leaves empty text and is refused.
std::optional<double> ParseShare(std::string_view text) {
    const bool percent = !text.empty() && text.back() == '%';
    if (percent) {
        text.remove_suffix(1);
    }
    double value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must consume the whole text; otherwise \"0.5x\" would pass as 0.5.
    if (text.empty() || result != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (percent) {
        value /= 100.0;
    }
    // Written as a negated range test so that NaN, which from_chars can parse and for which both
    // comparisons are false, is refused too. The test follows the division, so \"100%\" passes as
    // 1.0 while a bare \"100\" does not.
    if (!(value >= 0.0 && value <= 1.0)) {
        return std::nullopt;
    }
    return value;
}

// Both bounds are inclusive. Text that overflows Integer is refused through the error code, before
// the range is looked at, and an unsigned Integer refuses a minus sign because from_chars does not
// accept one there.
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

// The function is a plain pointer, so the lambdas in the table must not capture anything; what
// they change reaches them through settings.
struct FaultKey {
    KeyText text;
    // Empty on success, otherwise what the value must look like.
    std::string (*apply)(std::string_view value, FaultSettings& settings);
};

// Shared by the share keys. The target is written only after a successful parse, so a bad value
// leaves the earlier setting in place. An explicit 0 is stored as a value and stays distinct from
// a share that was not given.
std::string ApplyShare(std::string_view value, std::optional<double>& share) {
    const auto parsed = ParseShare(value);
    if (!parsed) {
        return "a share 0..1 or a percentage 0%..100%";
    }
    share = *parsed;
    return {};
}

// Built on the first call and kept for the life of the program, so pointers to its entries stay
// valid. The order here is the order in which FaultKeyNames lists the keys. The defaults are
// descriptive text; applying a key does not read them.
const std::vector<FaultKey>& FaultKeys() {
    static const std::vector<FaultKey> keys = {
        {{"drop-in", "P",
          "lose this share of the datagrams that arrive (0..1 or a\n"
          "percentage such as 25%; default 0)",
          "share of arriving datagrams lost before the device sees them: 0..1 or a percentage "
          "(`25%`)",
          "0"},
         [](std::string_view value, FaultSettings& settings) {
             return ApplyShare(value, settings.dropIn);
         }},
        {{"drop-out", "P", "lose this share of the answers (default 0)", "share of answers lost",
          "0"},
         [](std::string_view value, FaultSettings& settings) {
             return ApplyShare(value, settings.dropOut);
         }},
        {{"delay", "MS", "send every answer MS milliseconds late (0..60000)",
          "every answer leaves this many milliseconds late, 0..60000", "0"},
         [](std::string_view value, FaultSettings& settings) -> std::string {
             // Lambdas that return both a literal and an empty value need the explicit std::string
             // return type, as the two would not deduce to one type.
             const auto ms = ParseInteger<uint32_t>(value, 0, kMaxDelayMs);
             if (!ms) {
                 return "milliseconds 0..60000";
             }
             settings.delayMs = *ms;
             return {};
         }},
        {{"wrong-length", "N",
          "add N bytes (zeros) to every reply, or cut -N bytes\n"
          "(-64..64; default 0); discovery answers stay whole",
          "bytes added to (zeros) or, negative, cut from every reply (not discovery answers), "
          "−64..64",
          "0"},
         [](std::string_view value, FaultSettings& settings) -> std::string {
             // A signed type is needed because negative values cut bytes: -10 is stored as -10,
             // while -65 is refused.
             const auto delta = ParseInteger<int>(value, -kMaxLengthDelta, kMaxLengthDelta);
             if (!delta) {
                 return "a byte count -64..64";
             }
             settings.lengthDelta = *delta;
             return {};
         }},
        {{"sample-loss", "P",
          "lose this share of the capture packets (default 0); with\n"
          "sample-repeat they are sent again as repeats",
          "share of capture packets lost", "0"},
         [](std::string_view value, FaultSettings& settings) {
             return ApplyShare(value, settings.sampleLoss);
         }},
        {{"sample-repeat", "MS",
          "send a lost capture packet again as a repeat MS\n"
          "milliseconds later (0..60000; default: never)",
          "milliseconds after which a lost capture packet is repeated (repeat flag set), "
          "0..60000",
          "never"},
         [](std::string_view value, FaultSettings& settings) -> std::string {
             // 0 is a valid delay here and differs from leaving the key out, which means no repeat
             // at all.
             const auto ms = ParseInteger<int>(value, 0, static_cast<int>(kMaxDelayMs));
             if (!ms) {
                 return "milliseconds 0..60000";
             }
             settings.sampleRepeatMs = *ms;
             return {};
         }},
        {{"sample-reorder", "N",
          "hold each capture packet back by up to N packet\n"
          "periods (0..64; default 0), so that they arrive out of order",
          "capture packets held back by up to N packet periods, 0..64", "0"},
         [](std::string_view value, FaultSettings& settings) -> std::string {
             const auto depth = ParseInteger<uint32_t>(value, 0, kMaxReorder);
             if (!depth) {
                 return "a number of packet periods 0..64";
             }
             settings.sampleReorder = *depth;
             return {};
         }},
        {{"sample-bad-format", "P",
          "send this share of the capture packets with unknown\nformat bits (default 0)",
          "share of capture packets with unknown format bits", "0"},
         [](std::string_view value, FaultSettings& settings) {
             return ApplyShare(value, settings.sampleBadFormat);
         }},
        {{"sample-short", "P", "cut this share of the capture packets short (default 0)",
          "share of capture packets cut to half their samples (the count stays)", "0"},
         [](std::string_view value, FaultSettings& settings) {
             return ApplyShare(value, settings.sampleShort);
         }},
        {{"sd-short-write", "N",
          "a card write covering byte N of a file stores only the\n"
          "bytes before N and comes back short, once",
          "a card write covering byte N of a file stores the bytes before N and comes back short, "
          "once",
          "none"},
         [](std::string_view value, FaultSettings& settings) -> std::string {
             const auto byte = ParseInteger<int64_t>(value, 0, kMaxFileByte);
             if (!byte) {
                 return "a byte offset 0..4294967295";
             }
             settings.sdShortWriteAt = *byte;
             // Shares its offset with sd-short-write-always, so both fields are set each time and
             // the later of the two keys decides offset and mode. After sd-short-write-always=100,
             // sd-short-write=50 leaves offset 50, once.
             settings.sdShortWriteAlways = false;
             return {};
         }},
        {{"sd-short-write-always", "N", "as sd-short-write, every time",
          "as `sd-short-write`, every time", "none"},
         [](std::string_view value, FaultSettings& settings) -> std::string {
             const auto byte = ParseInteger<int64_t>(value, 0, kMaxFileByte);
             if (!byte) {
                 return "a byte offset 0..4294967295";
             }
             settings.sdShortWriteAt = *byte;
             settings.sdShortWriteAlways = true;
             return {};
         }},
        {{"sd-read-fail", "N",
          "card reads of a file fail from byte N on (a read crossing\n"
          "N is cut there)",
          "card reads of a file fail from byte N on (a read crossing N is cut there)", "none"},
         [](std::string_view value, FaultSettings& settings) -> std::string {
             const auto byte = ParseInteger<int64_t>(value, 0, kMaxFileByte);
             if (!byte) {
                 return "a byte offset 0..4294967295";
             }
             settings.sdReadFailsAt = *byte;
             return {};
         }},
        {{"silent-setup-read", "on|off", "setup block reads are neither seen nor answered",
          "setup block reads (`on`) are neither seen nor answered; writes still are", "off"},
         [](std::string_view value, FaultSettings& settings) -> std::string {
             // The comparison is exact, so \"On\" or \"1\" is refused and the setting keeps its
             // earlier value.
             if (value != "on" && value != "off") {
                 return "on or off";
             }
             settings.silentSetupReads = value == "on";
             return {};
         }},
    };
    return keys;
}

}  // namespace

// Has three outcomes: no value when the key is not a fault key, so the caller can tell an unknown
// key from a bad value; an empty string when the setting was applied; otherwise a description of
// the expected value, with settings unchanged.
std::optional<std::string> ApplyFaultPair(std::string_view key, std::string_view value,
                                          FaultSettings& settings) {
    const FaultKey* faultKey = FindKey(FaultKeys(), key);
    if (faultKey == nullptr) {
        return std::nullopt;
    }
    return faultKey->apply(value, settings);
}

std::vector<std::string> FaultKeyNames() {
    std::vector<std::string> names;
    for (const FaultKey& faultKey : FaultKeys()) {
        names.push_back(faultKey.text.key);
    }
    return names;
}

std::string FaultSpecHelp() {
    return KeysHelp(FaultKeys());
}

std::string FaultKeyTableRows() {
    return KeysTableRows(FaultKeys());
}

}  // namespace vorix::devsim
