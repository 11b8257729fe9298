/*
 * Checks ParseAudioCommand, which turns one line of text into a verb, an alias, a path and a
 * number, or gives the reason for refusing it. One table lists lines that must be read, with the
 * fields they must yield; the other lists lines that must be refused, with the result for each.
 * Nothing is opened or played, so the paths need not exist.
 */
#include "platform/AudioCommand.h"

#include <gtest/gtest.h>

namespace vorix {
namespace {

TEST(AudioCommandTest, ReadsEveryCommandThePlayersSend) {
    struct Case {
        const char* text;
        AudioVerb verb;
        const char* alias;
        const char* path;
        // Stays 0 for verbs that carry no number, just as path stays empty for anything but open.
        int64_t value;
    };
    // Keywords match in any case, while the alias keeps the spelling it was sent with. The alias
    // and type parts of open may come in either order. Quotes keep spaces, semicolons and
    // apostrophes inside the path. A seek target may have a plus sign and go up to 2147483647, the
    // largest signed 32-bit value.
    const Case cases[] = {
        {"open \"/shows/My Show/a b.mp3\" alias VorixAudio type MPEGVideo", AudioVerb::kOpen,
         "VorixAudio", "/shows/My Show/a b.mp3", 0},
        {"OPEN /a.wav TYPE mpegvideo ALIAS x", AudioVerb::kOpen, "x", "/a.wav", 0},
        {"open \"/a;b'c.wav\" alias VorixAudio", AudioVerb::kOpen, "VorixAudio", "/a;b'c.wav", 0},
        {"close VorixAudio", AudioVerb::kClose, "VorixAudio", "", 0},
        {"set VorixAudio time format milliseconds", AudioVerb::kSetTimeFormatMilliseconds,
         "VorixAudio", "", 0},
        {"set VorixAudio time format ms", AudioVerb::kSetTimeFormatMilliseconds, "VorixAudio", "",
         0},
        {"status VorixAudio length", AudioVerb::kStatusLength, "VorixAudio", "", 0},
        {"status VorixAudio position", AudioVerb::kStatusPosition, "VorixAudio", "", 0},
        {"status VorixAudio mode", AudioVerb::kStatusMode, "VorixAudio", "", 0},
        {"play VorixAudio", AudioVerb::kPlay, "VorixAudio", "", 0},
        {"  pause\tVorixAudio  ", AudioVerb::kPause, "VorixAudio", "", 0},
        {"stop vorixaudio", AudioVerb::kStop, "vorixaudio", "", 0},
        {"seek VorixAudio to 0", AudioVerb::kSeekTo, "VorixAudio", "", 0},
        {"seek VorixAudio to 2147483647", AudioVerb::kSeekTo, "VorixAudio", "", 2147483647},
        {"seek VorixAudio to +50", AudioVerb::kSeekTo, "VorixAudio", "", 50},
        {"seek VorixAudio to start", AudioVerb::kSeekToStart, "VorixAudio", "", 0},
        {"seek VorixAudio to END", AudioVerb::kSeekToEnd, "VorixAudio", "", 0},
        {"setaudio VorixAudio volume to 0", AudioVerb::kSetVolume, "VorixAudio", "", 0},
        {"setaudio VorixAudio volume to 1000", AudioVerb::kSetVolume, "VorixAudio", "", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new command for each line, so that an empty path or a value of 0 cannot be left over
        // from the line before.
        AudioCommand command;
        // The fields mean something only after kOk, so the test stops at the first line that is
        // refused.
        ASSERT_EQ(ParseAudioCommand(c.text, command), AudioResult::kOk);
        EXPECT_EQ(command.verb, c.verb);
        EXPECT_EQ(command.alias, c.alias);
        EXPECT_EQ(command.path, c.path);
        EXPECT_EQ(command.value, c.value);
    }
}

TEST(AudioCommandTest, RefusesWhatItCannotRead) {
    struct Case {
        const char* text;
        AudioResult result;
    };
    // An unknown verb is reported as such whatever follows it; a known verb with wrong or missing
    // words is a bad parameter, even when the verb itself is in quotes. Numbers must fill the
    // whole word, so 12ab and 1.5 are bad parameters. So is 2147483648, one more than the largest
    // target, whereas -1 reads as a number and is out of range. For the volume, 1001 and -1 fall
    // just outside 0 to 1000.
    const Case cases[] = {
        {"", AudioResult::kUnknownCommand},
        {"   ", AudioResult::kUnknownCommand},
        {"rewind VorixAudio", AudioResult::kUnknownCommand},
        {"record VorixAudio", AudioResult::kUnknownCommand},
        {"play", AudioResult::kBadParameter},
        {"play \"\"", AudioResult::kBadParameter},  // an empty alias
        {"\"play\"\"\"", AudioResult::kBadParameter},
        {"play VorixAudio from 0", AudioResult::kBadParameter},
        {"open", AudioResult::kBadParameter},
        {"open \"\" alias VorixAudio", AudioResult::kBadParameter},
        {"open \"/a.wav alias VorixAudio", AudioResult::kBadParameter},  // unclosed quote
        {"open /a.wav", AudioResult::kBadParameter},                     // no alias
        {"open /a.wav alias", AudioResult::kBadParameter},
        {"open /a.wav alias a alias b", AudioResult::kBadParameter},
        {"open /a.wav alias a type waveaudio", AudioResult::kBadParameter},
        {"open /a.wav alias a shareable", AudioResult::kBadParameter},
        {"set VorixAudio time format frames", AudioResult::kBadParameter},
        {"set VorixAudio time format", AudioResult::kBadParameter},
        {"status VorixAudio", AudioResult::kBadParameter},
        {"status VorixAudio volume", AudioResult::kBadParameter},
        {"seek VorixAudio 100", AudioResult::kBadParameter},
        {"seek VorixAudio to", AudioResult::kBadParameter},
        {"seek VorixAudio to 1.5", AudioResult::kBadParameter},
        {"seek VorixAudio to 12ab", AudioResult::kBadParameter},
        {"seek VorixAudio to 2147483648", AudioResult::kBadParameter},
        {"seek VorixAudio to -1", AudioResult::kOutOfRange},
        {"setaudio VorixAudio volume 5", AudioResult::kBadParameter},
        {"setaudio VorixAudio volume to", AudioResult::kBadParameter},
        {"setaudio VorixAudio volume to 1001", AudioResult::kOutOfRange},
        {"setaudio VorixAudio volume to -1", AudioResult::kOutOfRange},
        {"setaudio VorixAudio treble to 5", AudioResult::kBadParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AudioCommand command;
        // Only the result is compared; what a refused line leaves in command is not pinned down
        // here.
        EXPECT_EQ(ParseAudioCommand(c.text, command), c.result);
    }
}

}  // namespace
}  // namespace vorix
