#include "platform/AudioPlayer.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "platform/Clock.h"
#include "support/WavWriter.h"

namespace vorix {
namespace {

// The audio files of a test, made on the spot: a 3.000 s WAV, and when lame is installed the
// same as MP3 and an MP3 cut short after about 2.3 s (its header still announces 3 s).
struct AudioFile {
    std::string name;
    std::string path;
    double lengthMs;     // what "status ... length" must say
    double toleranceMs;  // how far above it the reply may be
    double realEndMs;    // where the audio really ends, give or take the encoder's padding
    double aheadMs;      // how far the core may place the audio beyond a seek's target
};

bool LameInstalled() {
    return std::system("command -v lame >/dev/null 2>&1") == 0;
}

class AudioPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        wav_ = Path("tone.wav");
        ASSERT_TRUE(testing::WriteWav(wav_));
        files_.push_back({"wav", wav_, 3000, 0, 3000, 2});
        if (LameInstalled()) {
            const std::string mp3 = Path("tone.mp3");
            ASSERT_EQ(std::system(("lame --quiet -b 128 '" + wav_ + "' '" + mp3 + "'").c_str()), 0);
            // The media library takes an MP3's length from its frame count, encoder padding
            // included: up to two frames (52 ms) more than the 3.000 s encoded.
            // An MP3's position comes in steps of its frames (26 ms), also right after a seek.
            files_.push_back({"mp3", mp3, 3000, 52, 3000, 28});
            const std::string cut = Path("cut.mp3");
            std::filesystem::copy_file(mp3, cut);
            std::filesystem::resize_file(cut, 36'800);  // 2.3 s of 128 kbit/s
            files_.push_back({"cut mp3", cut, 3000, 52, 2300, 28});
        }
    }

    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }

    static std::string OpenCommand(const std::string& path) {
        return "open \"" + path + "\" alias VorixAudio type MPEGVideo";
    }

    // The reply of a status command, which must succeed.
    static std::string Status(AudioPlayer& player, const std::string& what) {
        std::string reply;
        EXPECT_EQ(player.Send("status VorixAudio " + what, &reply), AudioResult::kOk) << what;
        return reply;
    }
    static double Position(AudioPlayer& player) { return std::stod(Status(player, "position")); }
    static double Length(AudioPlayer& player) { return std::stod(Status(player, "length")); }

    // The position once it passed `mark`, or after 5 s. A media thread starved by a loaded
    // machine may start the sound late; it must start in the end.
    static double PositionOnceBeyond(AudioPlayer& player, double mark) {
        double position = Position(player);
        for (int poll = 0; position <= mark && poll < 2500; ++poll) {
            SleepMs(2);
            position = Position(player);
        }
        return position;
    }

    // Polls until the audio stopped by itself (at most timeoutMs); returns every position read,
    // the last one after the stop.
    static std::vector<double> PlayToTheEnd(AudioPlayer& player, uint32_t timeoutMs = 8000) {
        std::vector<double> positions;
        const uint32_t start = MilliTime();
        while (MilliTime() - start < timeoutMs) {
            const std::string mode = Status(player, "mode");
            positions.push_back(Position(player));
            if (mode == "stopped") {
                break;
            }
            SleepMs(2);
        }
        return positions;
    }

    testing::ScratchFolder folder_{"vorix-audio"};
    std::string wav_;
    std::vector<AudioFile> files_;
    AudioPlayerOptions options_ = [] {
        AudioPlayerOptions options;
        options.audioOutput = "null";
        return options;
    }();
};

TEST_F(AudioPlayerTest, OpensStoppedAtZeroWithTheFilesLength) {
    for (const AudioFile& file : files_) {
        SCOPED_TRACE(file.name);
        AudioPlayer player(options_);
        ASSERT_EQ(player.Send(OpenCommand(file.path)), AudioResult::kOk);
        EXPECT_EQ(player.Send("set VorixAudio time format milliseconds"), AudioResult::kOk);
        const double length = Length(player);
        EXPECT_GE(length, file.lengthMs);
        EXPECT_LE(length, file.lengthMs + file.toleranceMs);
        EXPECT_EQ(Status(player, "position"), "0");
        EXPECT_EQ(Status(player, "mode"), "stopped");
        EXPECT_EQ(player.CoreVolume(), 100.0);
    }
}

// What a step checks after its command and its wait.
enum class Expect {
    kAt,        // the position is exactly the value (the length for a negative value)
    kHeld,      // the position has not moved since the command returned
    kAdvanced,  // it moved forward, no further than the time that passed
};

struct Step {
    const char* command;  // after "VERB VorixAudio"
    uint32_t waitMs;
    Expect expect;
    double value;
    const char* mode;
};

TEST_F(AudioPlayerTest, PlayPauseStopAndSeekMoveThePositionAsTheMultimediaInterfaceDoes) {
    const Step steps[] = {
        {"play VorixAudio", 300, Expect::kAdvanced, 0, "playing"},
        {"pause VorixAudio", 150, Expect::kHeld, 0, "paused"},
        {"play VorixAudio", 200, Expect::kAdvanced, 0, "playing"},
        {"stop VorixAudio", 150, Expect::kHeld, 0, "stopped"},
        {"play VorixAudio", 100, Expect::kAdvanced, 0, "playing"},
        {"seek VorixAudio to 1500", 100, Expect::kAt, 1500, "stopped"},
        {"play VorixAudio", 200, Expect::kAdvanced, 0, "playing"},
        {"seek VorixAudio to 500", 100, Expect::kAt, 500, "stopped"},  // a seek stops
        {"play VorixAudio", 100, Expect::kAdvanced, 0, "playing"},
        {"stop VorixAudio", 0, Expect::kHeld, 0, "stopped"},
        {"seek VorixAudio to start", 100, Expect::kAt, 0, "stopped"},
        {"pause VorixAudio", 50, Expect::kAt, 0, "stopped"},  // nothing to pause
        {"seek VorixAudio to 99999", 50, Expect::kAt, -1, "stopped"},
        {"play VorixAudio", 100, Expect::kAt, -1, "stopped"},  // nothing left to play
        {"seek VorixAudio to end", 0, Expect::kAt, -1, "stopped"},
        {"seek VorixAudio to 0", 0, Expect::kAt, 0, "stopped"},
    };
    for (const AudioFile& file : files_) {
        SCOPED_TRACE(file.name);
        AudioPlayer player(options_);
        ASSERT_EQ(player.Send(OpenCommand(file.path)), AudioResult::kOk);
        const double length = Length(player);
        double before = Position(player);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.command);
            const uint64_t sentUs = SystemClock().NowUs();
            ASSERT_EQ(player.Send(step.command), AudioResult::kOk);
            const double after = Position(player);
            SleepMs(step.waitMs);
            const double position = step.expect == Expect::kAdvanced
                                        ? PositionOnceBeyond(player, before)
                                        : Position(player);
            const double passedMs = static_cast<double>(SystemClock().NowUs() - sentUs) / 1000.0;
            switch (step.expect) {
                case Expect::kAt:
                    EXPECT_EQ(position, step.value < 0 ? length : step.value);
                    break;
                case Expect::kHeld:
                    EXPECT_GE(after, before);
                    EXPECT_EQ(position, after);
                    break;
                case Expect::kAdvanced:
                    EXPECT_GT(position, before);
                    EXPECT_LE(position, before + passedMs + file.aheadMs);
                    break;
            }
            EXPECT_EQ(Status(player, "mode"), step.mode);
            before = position;
        }
    }
}

TEST_F(AudioPlayerTest, RefusedCommandsLeaveTheOpenAudioAsItWas) {
    std::filesystem::create_directory(Path("folder.wav"));
    std::ofstream(Path("text.wav")) << "no audio in here\n";
    std::ofstream(Path("unreadable.wav")) << "x";
    std::filesystem::permissions(Path("unreadable.wav"), std::filesystem::perms::none);
    const bool root = geteuid() == 0;  // root reads anything
    struct Case {
        std::string command;
        AudioResult result;
    };
    const std::vector<Case> cases = {
        {OpenCommand(wav_), AudioResult::kAliasInUse},
        {OpenCommand(Path("missing.wav")), AudioResult::kAliasInUse},
        {"open \"" + wav_ + "\" alias Other", AudioResult::kAliasInUse},
        {"play Other", AudioResult::kNoSuchAlias},
        {"close Other", AudioResult::kNoSuchAlias},
        {"rewind VorixAudio", AudioResult::kUnknownCommand},
        {"status VorixAudio volume", AudioResult::kBadParameter},
        {"seek VorixAudio to -5", AudioResult::kOutOfRange},
        {"setaudio VorixAudio volume to 1001", AudioResult::kOutOfRange},
    };
    AudioPlayer player(options_);
    ASSERT_EQ(player.Send(OpenCommand(wav_)), AudioResult::kOk);
    ASSERT_EQ(player.Send("seek VorixAudio to 1234"), AudioResult::kOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string reply = "stale";
        EXPECT_EQ(player.Send(c.command, &reply), c.result);
        EXPECT_EQ(reply, "");
        EXPECT_EQ(Status(player, "position"), "1234");
        EXPECT_EQ(Status(player, "length"), "3000");
        EXPECT_EQ(player.CoreVolume(), 100.0);
    }

    // Once closed, the alias is gone and other files show why they cannot be opened.
    ASSERT_EQ(player.Send("close vorixaudio"), AudioResult::kOk);
    const std::vector<Case> closed = {
        {"play VorixAudio", AudioResult::kNoSuchAlias},
        {"status VorixAudio position", AudioResult::kNoSuchAlias},
        {"close VorixAudio", AudioResult::kNoSuchAlias},
        {OpenCommand(Path("missing.wav")), AudioResult::kFileNotFound},
        {OpenCommand(Path("folder.wav")), AudioResult::kFileNotFound},
        {OpenCommand("/dev/zero"), AudioResult::kFileNotFound},
        {OpenCommand("http://127.0.0.1:9/a.mp3"), AudioResult::kFileNotFound},
        {OpenCommand(Path("text.wav")), AudioResult::kNotAudio},
        {OpenCommand(Path("unreadable.wav")),
         root ? AudioResult::kNotAudio : AudioResult::kFileNotFound},
    };
    for (const Case& c : closed) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(player.Send(c.command), c.result);
        EXPECT_EQ(player.CoreVolume(), std::nullopt);
    }
    EXPECT_EQ(player.Send(OpenCommand(wav_)), AudioResult::kOk);
}

TEST_F(AudioPlayerTest, PositionRunsOnToTheLengthAtTheEnd) {
    for (const AudioFile& file : files_) {
        SCOPED_TRACE(file.name);
        AudioPlayer player(options_);
        ASSERT_EQ(player.Send(OpenCommand(file.path)), AudioResult::kOk);
        const double length = Length(player);
        const double from = file.realEndMs - 400;
        ASSERT_EQ(player.Send("seek VorixAudio to " + std::to_string(static_cast<int>(from))),
                  AudioResult::kOk);
        ASSERT_EQ(player.Send("play VorixAudio"), AudioResult::kOk);
        const std::vector<double> positions = PlayToTheEnd(player);
        ASSERT_FALSE(positions.empty());
        for (size_t i = 1; i < positions.size(); ++i) {
            ASSERT_GE(positions[i], positions[i - 1]) << "read " << i;
        }
        EXPECT_EQ(positions.back(), length);
        EXPECT_EQ(Status(player, "mode"), "stopped");
        // Before the end the clock followed the audio, not the announced length: it came near
        // the real end and then went to the length.
        double lastBeforeEnd = from;
        for (const double position : positions) {
            lastBeforeEnd = position < length ? position : lastBeforeEnd;
        }
        EXPECT_GT(lastBeforeEnd, file.realEndMs - 100);
        EXPECT_LE(lastBeforeEnd, file.realEndMs + 60);
        // The file stays open at its end, ready for the next seek.
        ASSERT_EQ(player.Send("play VorixAudio"), AudioResult::kOk);
        EXPECT_EQ(Position(player), length);
        ASSERT_EQ(player.Send("seek VorixAudio to start"), AudioResult::kOk);
        ASSERT_EQ(player.Send("play VorixAudio"), AudioResult::kOk);
        SleepMs(50);
        EXPECT_GT(PositionOnceBeyond(player, 0), 0);
        EXPECT_LT(Position(player), 1000);
    }
}

TEST_F(AudioPlayerTest, VolumeReachesTheCore) {
    AudioPlayer player(options_);
    ASSERT_EQ(player.Send(OpenCommand(wav_)), AudioResult::kOk);
    const std::pair<int, double> volumes[] = {
        {0, 0}, {1, 0.1}, {200, 20}, {999, 99.9}, {1000, 100}};
    for (const auto& [mci, core] : volumes) {
        SCOPED_TRACE(mci);
        ASSERT_EQ(player.Send("setaudio VorixAudio volume to " + std::to_string(mci)),
                  AudioResult::kOk);
        ASSERT_TRUE(player.CoreVolume().has_value());
        EXPECT_NEAR(*player.CoreVolume(), core, 1e-5);  // the core keeps a float
    }
}

// The sampler's worker opens its audio again and starts it silently once before the show.
TEST_F(AudioPlayerTest, SilentStartSequenceLeavesItStoppedNearZeroAtTheNewVolume) {
    AudioPlayer player(options_);
    const std::string open = OpenCommand(wav_);
    ASSERT_EQ(player.Send(open), AudioResult::kOk);
    ASSERT_EQ(player.Send("seek VorixAudio to 2000"), AudioResult::kOk);
    EXPECT_EQ(player.Send(open), AudioResult::kAliasInUse);  // the open file stays
    const char* sequence[] = {"set VorixAudio time format milliseconds",
                              "setaudio VorixAudio volume to 0", "seek VorixAudio to 0",
                              "play VorixAudio"};
    for (const char* command : sequence) {
        ASSERT_EQ(player.Send(command), AudioResult::kOk) << command;
    }
    EXPECT_EQ(player.CoreVolume(), 0.0);
    SleepMs(10);
    ASSERT_EQ(player.Send("stop VorixAudio"), AudioResult::kOk);
    ASSERT_EQ(player.Send("setaudio VorixAudio volume to 700"), AudioResult::kOk);
    EXPECT_EQ(Status(player, "mode"), "stopped");
    const double held = Position(player);
    EXPECT_LT(held, 2000);
    SleepMs(50);
    EXPECT_EQ(Position(player), held);
    EXPECT_EQ(player.CoreVolume(), 70.0);
    ASSERT_EQ(player.Send("seek VorixAudio to 100"), AudioResult::kOk);
    ASSERT_EQ(player.Send("play VorixAudio"), AudioResult::kOk);
    SleepMs(50);
    EXPECT_GT(PositionOnceBeyond(player, 100), 100);
}

// A worker polls the clock while the window thread seeks, pauses and closes.
TEST_F(AudioPlayerTest, CommandsFromSeveralThreadsRunOneAtATime) {
    AudioPlayer player(options_);
    ASSERT_EQ(player.Send(OpenCommand(wav_)), AudioResult::kOk);
    ASSERT_EQ(player.Send("play VorixAudio"), AudioResult::kOk);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread poller([&] {
        while (!done) {
            std::string reply;
            const AudioResult result = player.Send("status VorixAudio position", &reply);
            if (result == AudioResult::kNoSuchAlias) {
                break;  // closed
            }
            if (result != AudioResult::kOk || reply.empty()) {
                ++failures;
            }
        }
    });
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(player.Send("seek VorixAudio to " + std::to_string(i * 100)), AudioResult::kOk);
        EXPECT_EQ(player.Send("play VorixAudio"), AudioResult::kOk);
        SleepMs(5);
        EXPECT_EQ(player.Send("pause VorixAudio"), AudioResult::kOk);
    }
    EXPECT_EQ(player.Send("close VorixAudio"), AudioResult::kOk);
    done = true;
    poller.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace vorix
