/*
 * Turns one command string into an AudioCommand in three steps: split it into words, recognise the
 * verb, check the remaining words against what that verb takes. ParseOpen handles open, where the
 * second word is the file; for the other known verbs the second word is the alias and
 * ParseAfterAlias checks the rest. The helpers fill command as they go, so a refused string can
 * leave it partly filled. Keywords are compared in lower case, while path and alias keep their
 * spelling.
 */
#include "platform/AudioCommand.h"

#include <charconv>
#include <optional>
#include <vector>

#include "platform/AsciiCase.h"

namespace vorix {
namespace {

// Splits at blanks; a word opening with a double quote runs to the next one (the quotes are
// dropped). An unclosed quote makes the whole string unreadable.
std::optional<std::vector<std::string>> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < text.size()) {
        if (blank(text[i])) {
            ++i;
        } else if (text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            // Two quotes with nothing between them give an empty word, which is kept so that the
            // words after it hold their places; as a file or alias it is refused later.
            words.emplace_back(text.substr(i + 1, close - i - 1));
            // No blank is needed after the closing quote: "a"b gives the two words a and b.
            i = close + 1;
        } else {
            // Only a quote at the start of a word is special; inside one it is an ordinary
            // character, so ab"c stays one word.
            const size_t start = i;
            while (i < text.size() && !blank(text[i])) {
                ++i;
            }
            words.emplace_back(text.substr(start, i - start));
        }
    }
    return words;
}

// Only word is folded, so keyword must be given in lower case.
bool Is(const std::string& word, std::string_view keyword) {
    return ToLowerAscii(word) == keyword;
}

std::optional<int64_t> ReadDecimal(const std::string& word) {
    std::string_view digits = word;
    // std::from_chars accepts a minus but no plus, so one leading plus is dropped first.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    // The 32-bit type sets the range: 2147483648 overflows and is refused as unreadable, which
    // callers report as kBadParameter, not kOutOfRange.
    int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text: 10ms stops at the m and gives nothing.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// "open FILE alias NAME [type MPEGVideo]", the flags in either order, each at most once.
AudioResult ParseOpen(const std::vector<std::string>& words, AudioCommand& command) {
    if (words.size() < 2 || words[1].empty()) {
        return AudioResult::kBadParameter;
    }
    command.path = words[1];
    bool typed = false;
    // Flags come as name and value pairs from the third word on; a name without a value is refused
    // before words[i + 1] is read.
    for (size_t i = 2; i < words.size(); i += 2) {
        if (i + 1 >= words.size()) {
            return AudioResult::kBadParameter;
        }
        // A non-empty alias doubles as the mark that the flag was seen, so a second alias falls
        // through to the error.
        if (Is(words[i], "alias") && command.alias.empty() && !words[i + 1].empty()) {
            command.alias = words[i + 1];
        } else if (Is(words[i], "type") && !typed && Is(words[i + 1], "mpegvideo")) {
            typed = true;
        } else {
            return AudioResult::kBadParameter;
        }
    }
    // Without an alias the device would be named by its file, which nothing here uses.
    return command.alias.empty() ? AudioResult::kBadParameter : AudioResult::kOk;
}

// Everything after "VERB ALIAS" must be exactly the given words.
bool Rest(const std::vector<std::string>& words, std::initializer_list<std::string_view> rest) {
    // The exact count refuses extra words and also keeps words[i++] in bounds below.
    if (words.size() != 2 + rest.size()) {
        return false;
    }
    size_t i = 2;
    for (const std::string_view word : rest) {
        if (!Is(words[i++], word)) {
            return false;
        }
    }
    return true;
}

AudioResult ParseAfterAlias(const std::string& verb, const std::vector<std::string>& words,
                            AudioCommand& command) {
    // For verbs that take nothing after the alias: "play a" passes, "play a now" is kBadParameter.
    const auto simple = [&](AudioVerb parsed) {
        command.verb = parsed;
        return words.size() == 2 ? AudioResult::kOk : AudioResult::kBadParameter;
    };
    if (verb == "close") {
        return simple(AudioVerb::kClose);
    }
    if (verb == "play") {
        return simple(AudioVerb::kPlay);
    }
    if (verb == "pause") {
        return simple(AudioVerb::kPause);
    }
    if (verb == "stop") {
        return simple(AudioVerb::kStop);
    }
    if (verb == "set") {
        command.verb = AudioVerb::kSetTimeFormatMilliseconds;
        return Rest(words, {"time", "format", "milliseconds"}) ||
                       Rest(words, {"time", "format", "ms"})
                   ? AudioResult::kOk
                   : AudioResult::kBadParameter;
    }
    if (verb == "status") {
        if (Rest(words, {"length"})) {
            command.verb = AudioVerb::kStatusLength;
        } else if (Rest(words, {"position"})) {
            command.verb = AudioVerb::kStatusPosition;
        } else if (Rest(words, {"mode"})) {
            command.verb = AudioVerb::kStatusMode;
        } else {
            return AudioResult::kBadParameter;
        }
        return AudioResult::kOk;
    }
    if (verb == "seek") {
        // Four words are seek, the alias, "to" and the target; the count must be checked before
        // words[2] and words[3] are read.
        if (words.size() != 4 || !Is(words[2], "to")) {
            return AudioResult::kBadParameter;
        }
        if (Is(words[3], "start")) {
            command.verb = AudioVerb::kSeekToStart;
            return AudioResult::kOk;
        }
        if (Is(words[3], "end")) {
            command.verb = AudioVerb::kSeekToEnd;
            return AudioResult::kOk;
        }
        const std::optional<int64_t> to = ReadDecimal(words[3]);
        if (!to) {
            return AudioResult::kBadParameter;
        }
        command.verb = AudioVerb::kSeekTo;
        command.value = *to;
        // A negative number is readable but not allowed: "seek a to -5" is kOutOfRange, while
        // "seek a to five" is kBadParameter. The upper end is not checked here, as the length is
        // unknown to the parser.
        return *to < 0 ? AudioResult::kOutOfRange : AudioResult::kOk;
    }
    if (verb == "setaudio") {
        if (words.size() != 5 || !Is(words[2], "volume") || !Is(words[3], "to")) {
            return AudioResult::kBadParameter;
        }
        const std::optional<int64_t> volume = ReadDecimal(words[4]);
        if (!volume) {
            return AudioResult::kBadParameter;
        }
        command.verb = AudioVerb::kSetVolume;
        command.value = *volume;
        // Both ends are allowed: 0 and 1000 pass, -1 and 1001 are kOutOfRange.
        return *volume < 0 || *volume > kMaxAudioVolume ? AudioResult::kOutOfRange
                                                        : AudioResult::kOk;
    }
    // Reached only if a verb is listed in kVerbs without a branch above; a new verb needs both.
    return AudioResult::kUnknownCommand;
}

}  // namespace

const char* AudioResultText(AudioResult result) {
    switch (result) {
        case AudioResult::kOk:
            return "ok";
        case AudioResult::kUnknownCommand:
            return "unknown command";
        case AudioResult::kBadParameter:
            return "bad parameter";
        case AudioResult::kOutOfRange:
            return "parameter out of range";
        case AudioResult::kNoSuchAlias:
            return "no audio open under that alias";
        case AudioResult::kAliasInUse:
            return "an audio is already open";
        case AudioResult::kFileNotFound:
            return "file not found";
        case AudioResult::kNotAudio:
            return "the file holds no playable audio";
        case AudioResult::kDeviceFailed:
            return "audio output failed";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return "unknown result";
}

AudioResult ParseAudioCommand(std::string_view text, AudioCommand& command) {
    // A reused command must start empty, since ParseOpen takes a filled alias for a repeated flag.
    command = AudioCommand{};
    const std::optional<std::vector<std::string>> words = SplitWords(text);
    if (!words) {
        return AudioResult::kBadParameter;
    }
    // Also the case for a string of blanks only.
    if (words->empty()) {
        return AudioResult::kUnknownCommand;
    }
    const std::string verb = ToLowerAscii((*words)[0]);
    if (verb == "open") {
        command.verb = AudioVerb::kOpen;
        return ParseOpen(*words, command);
    }
    // The verb is checked before the alias, so an unknown verb alone gives kUnknownCommand and
    // "play" alone gives kBadParameter.
    static constexpr std::string_view kVerbs[] = {"close", "play",   "pause", "stop",
                                                  "set",   "status", "seek",  "setaudio"};
    bool known = false;
    for (const std::string_view name : kVerbs) {
        known = known || verb == name;
    }
    if (!known) {
        return AudioResult::kUnknownCommand;
    }
    if (words->size() < 2 || (*words)[1].empty()) {
        return AudioResult::kBadParameter;
    }
    command.alias = (*words)[1];
    return ParseAfterAlias(verb, *words, command);
}

}  // namespace vorix
