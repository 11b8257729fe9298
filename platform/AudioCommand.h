#pragma once
// The command strings the audio player understands, in the words of the Windows multimedia
// control interface the show files and players were written for: "open \"file\" alias NAME type
// MPEGVideo", "close NAME", "set NAME time format milliseconds", "status NAME
// length|position|mode", "play NAME", "pause NAME", "stop NAME", "seek NAME to N|start|end",
// "setaudio NAME volume to N". Parsing is plain text work, apart from playback, so that it can be
// tested and fuzzed alone.
#include <cstdint>
#include <string>
#include <string_view>

namespace vorix {

// Result of a command: 0 is success, everything else an error (callers compare with kOk).
enum class AudioResult : int {
    kOk = 0,
    kUnknownCommand = 1,  // empty string or unknown verb
    kBadParameter = 2,    // missing, unknown or repeated words after the verb
    kOutOfRange = 3,      // a number outside what the command takes
    kNoSuchAlias = 4,     // no open audio under that alias
    kAliasInUse = 5,      // open while an audio is open; the open one stays
    kFileNotFound = 6,    // not an existing, readable, regular local file
    kNotAudio = 7,        // the file loaded but has no audio, or could not be decoded
    kDeviceFailed = 8,    // the playback core failed or did not answer in time
};

// One text per result, for logs and messages; never null.
const char* AudioResultText(AudioResult result);

enum class AudioVerb {
    kOpen,
    kClose,
    kSetTimeFormatMilliseconds,
    kStatusLength,
    kStatusPosition,
    kStatusMode,
    kPlay,
    kPause,
    kStop,
    kSeekTo,
    kSeekToStart,
    kSeekToEnd,
    kSetVolume,
};

struct AudioCommand {
    AudioVerb verb = AudioVerb::kClose;
    std::string alias;  // as written; aliases compare without regard to ASCII case
    std::string path;   // kOpen: the file, quotes removed
    int64_t value = 0;  // kSeekTo: milliseconds; kSetVolume: 0..1000
};

// Volumes "setaudio ... volume to N" takes: 0 silent .. 1000 full.
inline constexpr int64_t kMaxAudioVolume = 1000;

// Parses one command string into command. Words are separated by blanks and compared without
// regard to ASCII case; a word in double quotes may hold blanks (no escapes inside). Numbers are
// decimal with an optional sign. Returns kOk, kUnknownCommand, kBadParameter or kOutOfRange
// (negative seek, volume beyond 0..1000); command is only meaningful on kOk. Pure; never throws
// for any input (allocation failure aside).
AudioResult ParseAudioCommand(std::string_view text, AudioCommand& command);

}  // namespace vorix
