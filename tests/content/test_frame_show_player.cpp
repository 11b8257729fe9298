// The frame show player against fake devices, audio and clock: the show file's keys and
// paths, loading ILDA and .VXS tracks, and playing, pausing, seeking, looping and stopping
// with every device dark, including the stops that must not hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeShowPeers.h"
#include "ScratchFolder.h"
#include "content/FrameShowPlayer.h"
#include "support/IldaWriter.h"
#include "support/VxsWriter.h"

namespace vorix::content {
namespace {

using testing::FakeAudio;
using testing::FakeFrameOutput;
using testing::kBlank;
using testing::SharedClock;
using ::vorix::testing::FrameNumberOf;

// Each test starts by calling MakePlayer, then writes its show files into the scratch folder,
// loads one and steps time by hand. The clock and the audio position are separate values that a
// test moves itself, which lets it make the two agree or drift apart on purpose.
class FrameShowPlayerTest : public ::testing::Test {
  protected:
    // Handles run from 1 to devices, while tracks are numbered from 0, so device 1 plays track(0)
    // and device 2 plays track(1). A show may name more projectors than there are handles here.
    void MakePlayer(int devices) {
        std::vector<DeviceHandle> handles;
        for (int d = 1; d <= devices; ++d) {
            handles.push_back(static_cast<DeviceHandle>(d));
        }
        // The audio callback captures this and forwards each command to audio_, so the tests can
        // compare the exact command strings in the order they were sent.
        player_ = std::make_unique<FrameShowPlayer>(
            handles, output_,
            [this](std::string_view c, std::string* r) { return audio_.Send(c, r); }, clock_);
    }
    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }
    // count frames of points points, frame i carrying number i.
    // Fifty frames (1,962 ms) over one second of audio, playing.
    void PlayAShowLongerThanItsAudio() {
        MakePlayer(1);
        Ilda("a.ild", 50);
        // The length has to be set before LoadShow, because loading is when the player asks the
        // audio for it. The .wav written next can stay empty, since the fake supplies the length.
        audio_.lengthMs = 1000;
        Text("a.wav", "");
        player_->LoadShow(
            Text("s.ini", "[Show]\nAudio_File=a.wav\n[Projector_01]\nFrame_File=a.ild\n"), 25.0);
        player_->PlayPause();
    }
    // Writes count frames into one ILDA file and returns its path. With the default 10 points, at
    // the 5,000 points per second used when a show gives no scan speed, the last frame adds 2 ms:
    // 50 frames at 25 per second last 49 × 40 + 2 = 1,962 ms.
    std::string Ilda(const std::string& name, int count, int points = 10) {
        ::vorix::testing::IldaWriter writer;
        for (int i = 0; i < count; ++i) {
            writer.Frame(5, ::vorix::testing::NumberedFrame(i, points));
        }
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(writer.Save(Path(name)));
        return Path(name);
    }
    // Frame i starts at starts[i] milliseconds, so gaps may be uneven, unlike an ILDA track whose
    // starts follow from the frame rate. The rate only matters for the length of the last frame:
    // 10 points at the default 10,000 per second add 1 ms.
    std::string Vxs(const std::string& name, const std::vector<uint32_t>& starts,
                    int32_t rate = 10000, int points = 10) {
        ::vorix::testing::VxsWriter writer;
        for (size_t i = 0; i < starts.size(); ++i) {
            writer.Add(
                {::vorix::testing::NumberedPoints(static_cast<int>(i), points), rate, starts[i]});
        }
        EXPECT_TRUE(writer.Save(Path(name)));
        return Path(name);
    }
    std::string Text(const std::string& name, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller hands the path to the player. An existing file of that name is
        // overwritten.
        std::ofstream(Path(name)) << text;
        return Path(name);
    }
    // Joins caption and text, so that one comparison checks the wording, the number and the order
    // of the messages.
    std::vector<std::string> MessageTexts() {
        std::vector<std::string> out;
        for (const PlayerMessage& m : player_->TakeMessages()) {
            out.push_back(m.caption + ": " + m.text);
        }
        return out;
    }

    ::vorix::testing::ScratchFolder folder_;
    SharedClock clock_;
    FakeFrameOutput output_;
    FakeAudio audio_;
    // Declared last and therefore destroyed first: the player's callback uses audio_ through this,
    // so the fakes and the folder have to outlive it.
    std::unique_ptr<FrameShowPlayer> player_;
};

// One show file covers the keys together: each projector section sets a different mix of them, and
// the values that are missing or negative show which default takes over. The paths use backslashes
// and a different case from the files on disk, and must still find them.
TEST_F(FrameShowPlayerTest, ShowFileKeysPathsAndAudioCommands) {
    std::filesystem::create_directory(folder_.path() / "sub");
    Ilda("a.ild", 10);
    Ilda("sub/b.ilda", 4);
    Vxs("c.vxs", {0, 100, 300}, 0, 5);
    Text("sub/music.wav", "not read by the fake");
    audio_.lengthMs = 4321;
    const std::string show =
        Text("show.ini",
             "[Show]\nAudio_File=SUB\\Music.WAV\nNumber_Of_Projectors=3\nOffset=100\n"
             "[Projector_01]\nFrame_File=a.ild\nOffset=50\nScan_Speed=-5\n"
             "Frames_Per_Second=-3\n"
             "[Projector_02]\nFrame_File=Sub\\B.ILDA\nFrames_Per_Second=10\n"
             "[Projector_03]\nFrame_File=c.vxs\nScan_Speed=1000\n");
    MakePlayer(3);
    player_->LoadShow(show, 25.0);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(player_->projectors(), 3);
    // The order matters: the time format is set before the length is asked for, since the answer
    // comes in the format then in force. The opened path is the one on disk, while audioText below
    // keeps the spelling of the show file.
    EXPECT_EQ(audio_.Commands(),
              (std::vector<std::string>{
                  "close VorixAudio",
                  "open \"" + Path("sub/music.wav") + "\" alias VorixAudio type MPEGVideo",
                  "set VorixAudio time format milliseconds", "status VorixAudio length",
                  "setaudio VorixAudio volume to 200"}));
    EXPECT_EQ(player_->audioText(), "SUB\\Music.WAV");
    EXPECT_EQ(player_->frameFileText(), "a.ild");

    const ShowTimeline& a = player_->track(0);
    EXPECT_EQ(a.offsetMs, 150);    // its own offset plus the show's
    EXPECT_EQ(a.scanSpeed, 5000);  // negative: 0, which an ILDA track plays at 5,000
    EXPECT_EQ(a.StartMs(9), 360);  // negative rate: the slider's 25 per second
    // The start of the last frame plus the time to scan its 10 points: 360 + 2 = 362 ms. The
    // offset of 150 is not part of the length.
    EXPECT_EQ(a.showLengthMs, 360 + 10 * 1000 / 5000);
    const ShowTimeline& b = player_->track(1);
    EXPECT_EQ(b.offsetMs, 0);  // no offset of its own: the show offset does not apply
    EXPECT_EQ(b.StartMs(3), 300);
    EXPECT_EQ(b.framePath, Path("sub/b.ilda"));
    const ShowTimeline& c = player_->track(2);
    EXPECT_FALSE(c.fromIlda);
    EXPECT_EQ(c.frameCount(), 3);
    EXPECT_EQ(c.showLengthMs, 300 + 5);  // 5 points at the projector's 1,000 per second
    // The longest part decides the total: the audio's 4,321 ms outlasts tracks of 362, 302 and 305
    // ms.
    EXPECT_EQ(player_->totalLengthMs(), 4321);
    EXPECT_EQ(player_->LoadSummary(), "10 frames, 3 indices, show 0sec, audio 4sec");
    const PlayerView view = player_->View();
    EXPECT_TRUE(view.playEnabled);
    EXPECT_TRUE(view.positionEnabled);
    EXPECT_TRUE(view.speedEnabled);
    EXPECT_FALSE(view.stopEnabled);
}

// One load and what it must leave behind. An empty text means the file was prepared before the
// loop or is meant to be as it is, and an empty message list demands that the load stays silent.
struct LoadCase {
    const char* name;
    std::string file;  // written into the scratch folder
    std::string text;  // its content; ILDA and .VXS files are made by the case
    int32_t projectors;
    int32_t frames;  // of the first track
    int64_t lengthMs;
    std::vector<std::string> messages;
};

// All cases run on one player, one after another, so a refused file also has to clear what the
// case before it loaded: after the 510 ms track of gap.VXS, big.vxs must leave 0 frames and length
// 0.
TEST_F(FrameShowPlayerTest, LoadingRulesAndRefusals) {
    MakePlayer(1);
    Ilda("one.IlD", 1);
    Vxs("rate0.vxs", {0, 80}, 0);    // frame rate 0 and no scan speed: the last frame adds 0
    Vxs("gap.VXS", {0, 500}, 1000);  // 10 points at 1,000 per second: 10 ms
    // The second frame starts at 20,000 seconds, twice the limit of 10,000.
    Vxs("big.vxs", {0, 20000000}, 1000);
    std::vector<uint8_t> v3 = ::vorix::testing::VxsWriter(3).Bytes();
    ::vorix::testing::VxsWriter::Save(Path("v3.vxs"), v3);
    const std::vector<LoadCase> cases = {
        {"SingleIldaAnyCase", "one.IlD", "", 1, 1, 2, {}},
        {"VxsRateZero", "rate0.vxs", "", 1, 2, 80, {}},
        {"VxsRate", "gap.VXS", "", 1, 2, 510, {}},
        {"VxsBeyondTheLimit",
         "big.vxs",
         "",
         1,
         0,
         0,
         {"Error: Frame file " + Path("big.vxs") + ": longer than 10000 seconds, not loaded!"}},
        {"VxsOtherVersionSilent", "v3.vxs", "", 1, 0, 0, {}},
        {"VxfRefused",
         "x.VXF",
         "-",
         1,
         0,
         0,
         {"Error: Frame file " + Path("x.VXF") + ": single-frame files (.VXF) are not supported!"}},
        {"OtherExtensionNothing", "x.txt", "-", 1, 0, 0, {}},
        {"ProjectorCountBelowOne", "p0.ini", "[Show]\nNumber_Of_Projectors=-4\n", 1, 0, 0, {}},
        {"ProjectorCountAboveSixteen",
         "p40.INI",
         "[Show]\nNumber_Of_Projectors=40\n[Projector_01]\nFrame_File=one.IlD\n",
         16,
         1,
         2,
         {}},
        {"MissingVxs",
         "m.ini",
         "[Show]\n[Projector_01]\nFrame_File=none.vxs\n",
         1,
         0,
         0,
         {"Error: Couldn't open frame file!"}},
        {"MissingIldaSilent",
         "mi.ini",
         "[Show]\n[Projector_01]\nFrame_File=none.ild\n",
         1,
         0,
         0,
         {}},
        {"DriveLetter",
         "d.ini",
         "[Show]\n[Projector_01]\nFrame_File=C:\\shows\\a.ild\n",
         1,
         0,
         0,
         {"Error: Frame file C:\\shows\\a.ild: a drive or share cannot be reached here!"}},
    };
    for (const LoadCase& c : cases) {
        // The ILDA and .VXS files made above have no text here, and writing one would overwrite
        // them.
        if (!c.text.empty()) {
            Text(c.file, c.text);
        }
        player_->LoadShow(Path(c.file), 25.0);
        // The projector count is held between 1 and 16: -4 gives 1 and 40 gives 16. A file loaded
        // without a show file counts as one projector.
        EXPECT_EQ(player_->projectors(), c.projectors) << c.name;
        EXPECT_EQ(player_->track(0).frameCount(), c.frames) << c.name;
        EXPECT_EQ(player_->track(0).showLengthMs, c.lengthMs) << c.name;
        EXPECT_EQ(MessageTexts(), c.messages) << c.name;
    }
}

TEST_F(FrameShowPlayerTest, AudioThatDoesNotOpenLeavesAShowWithoutAudio) {
    MakePlayer(1);
    Ilda("a.ild", 3);
    audio_.opens = false;
    player_->LoadShow(
        Text("s.ini", "[Show]\nAudio_File=gone.mp3\n[Projector_01]\nFrame_File=a.ild\n"), 25.0);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"MCI-Error: Couldn't open audio file!"}));
    EXPECT_EQ(player_->audioLengthMs(), 0);
    // Drops the commands of the load, including the failed open, so that the check below sees only
    // what playing and stopping send.
    audio_.Clear();
    player_->PlayPause();
    player_->StopShow();
    EXPECT_TRUE(audio_.Commands().empty());  // no audio: no commands
}

// Follows one show through its whole life. The ten frames last 362 ms but the audio lasts 5,000,
// so the show is still running at 400 ms with its last frame standing.
TEST_F(FrameShowPlayerTest, PlaysInOrderPausesHoldsAndStopsDark) {
    MakePlayer(2);
    Ilda("a.ild", 10);
    audio_.lengthMs = 5000;
    Text("a.wav", "");
    player_->LoadShow(
        Text("s.ini",
             "[Show]\nAudio_File=a.wav\nNumber_Of_Projectors=2\n[Projector_01]\nFrame_File=a.ild\n"
             "[Projector_02]\nFrame_File=a.ild\nOffset=500\n"),
        25.0);
    audio_.Clear();
    player_->PlayPause();
    EXPECT_EQ(player_->View().playCaption, std::string("| |"));
    // Offset 500: halfway between frames 12 and 13 of a longer track, here past the last.
    EXPECT_TRUE(output_.WaitLast(2, 9));
    for (int i = 0; i < 10; ++i) {
        // The frame has to arrive before the clock moves on. Without this wait the playing thread
        // could miss a time step and skip a frame. Frame i is due at i × 40 ms.
        ASSERT_TRUE(output_.WaitLast(1, i)) << i;
        clock_.AdvanceMs(40);
        // The audio moves in step with the clock, so the position read from it at each tick agrees
        // with the clock and the show neither jumps nor lags.
        audio_.positionMs += 40;
        player_->PlayerTick(false);
    }
    player_->PlayPause();  // pause at 400 ms: the last frame stays
    EXPECT_EQ(player_->state(), PlayerState::kPaused);
    clock_.AdvanceMs(1000);
    player_->PlayerTick(false);
    EXPECT_EQ(player_->positionMs(), 400);  // the paused audio says so
    EXPECT_TRUE(output_.WaitLast(1, 9));
    player_->StopShow();
    EXPECT_EQ(output_.Last(1), kBlank);
    EXPECT_EQ(output_.Last(2), kBlank);
    const std::vector<int> frames = output_.Frames(1);
    // The last entry is left out because it is the blank sent by the stop, not a frame number.
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end() - 1)) << "frames in order";
    // Ten ticks while playing ask for the position ten times, and the tick after the pause asks
    // once more. Stopping also rewinds the audio, so the next play begins at its start.
    EXPECT_EQ(audio_.Commands(),
              (std::vector<std::string>{
                  "play VorixAudio", "status VorixAudio position", "status VorixAudio position",
                  "status VorixAudio position", "status VorixAudio position",
                  "status VorixAudio position", "status VorixAudio position",
                  "status VorixAudio position", "status VorixAudio position",
                  "status VorixAudio position", "status VorixAudio position", "pause VorixAudio",
                  "status VorixAudio position", "stop VorixAudio", "seek VorixAudio to start"}));
    EXPECT_EQ(player_->View().timeText, "0:00 / 0:05");
}

TEST_F(FrameShowPlayerTest, OffsetShowsTheFrameOfTheLaterTime) {
    MakePlayer(2);
    // Forty frames reach to 1,560 ms, so the offset of 500 falls inside the track instead of past
    // its last frame.
    Ilda("long.ild", 40);
    player_->LoadShow(Text("s.ini",
                           "[Show]\nNumber_Of_Projectors=2\n[Projector_01]\nFrame_File=long.ild\n"
                           "[Projector_02]\nFrame_File=long.ild\nOffset=500\n"),
                      25.0);
    player_->PlayPause();
    player_->PlayPause();  // paused at 0
    // 500 ms lies halfway between frames 12 (480) and 13 (520): the later one.
    EXPECT_TRUE(output_.WaitLast(2, 13));
    EXPECT_TRUE(output_.WaitLast(1, 0));
    player_->StopShow();
}

TEST_F(FrameShowPlayerTest, SeekToTheEndThenLoopRestartsAfterDarkDevices) {
    MakePlayer(1);
    Ilda("a.ild", 25);  // 25 frames at 25 per second: 962 ms
    player_->LoadShow(Path("a.ild"), 25.0);
    const int64_t total = player_->totalLengthMs();
    EXPECT_EQ(total, 960 + 2);
    player_->PlayPause();
    // The slider counts in thousandths of the total: 999 × 962 / 1000 is 961 after truncation,
    // just past the start of frame 24 at 960 and 1 ms short of the end.
    player_->SeekShow(999);
    EXPECT_EQ(player_->positionMs(), 999 * total / 1000);
    EXPECT_TRUE(output_.WaitLast(1, 24));
    clock_.AdvanceMs(1);
    EXPECT_EQ(player_->PlayerTick(false), PlayerTickOutcome::kEnded);
    EXPECT_EQ(output_.Last(1), kBlank);
    EXPECT_EQ(player_->state(), PlayerState::kStopped);

    player_->PlayPause();
    player_->SeekShow(999);
    EXPECT_TRUE(output_.WaitLast(1, 24));
    // Forgets the frames of the first pass, so the blank found below must come from the loop
    // itself.
    output_.Clear();
    clock_.AdvanceMs(5);
    EXPECT_EQ(player_->PlayerTick(true), PlayerTickOutcome::kLooped);
    EXPECT_EQ(player_->state(), PlayerState::kPlaying);
    EXPECT_EQ(player_->positionMs(), 0);
    EXPECT_TRUE(output_.WaitLast(1, 0));
    const std::vector<int> frames = output_.Frames(1);
    const auto blank = std::find(frames.begin(), frames.end(), kBlank);
    ASSERT_NE(blank, frames.end());
    // After the blank only frame 0 may follow. A late frame 24 from the pass before would show
    // that the restart did not wait for the old playing to finish.
    EXPECT_TRUE(std::all_of(blank + 1, frames.end(), [](int f) { return f == 0; }));
    player_->StopShow();
}

TEST_F(FrameShowPlayerTest, StopDoesNotWaitForProjectorsWithoutADevice) {
    MakePlayer(1);
    Ilda("a.ild", 3);
    // Projectors 2 and 3 have tracks but no device, so a stop that waited for an answer from each
    // projector would wait for two that never come.
    player_->LoadShow(Text("s.ini",
                           "[Show]\nNumber_Of_Projectors=3\n[Projector_01]\nFrame_File=a.ild\n"
                           "[Projector_02]\nFrame_File=a.ild\n[Projector_03]\nFrame_File=a.ild\n"),
                      25.0);
    player_->PlayPause();
    auto stop = std::async(std::launch::async, [&] { player_->StopShow(); });
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "StopShow hangs";
    EXPECT_EQ(output_.Last(1), kBlank);
}

TEST_F(FrameShowPlayerTest, StopEndsTheWaitForAFarFrame) {
    MakePlayer(1);
    const auto stopWithin10s = [&] {
        auto stop = std::async(std::launch::async, [&] { player_->StopShow(); });
        return stop.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    // The first frame starts after ten minutes: the thread waits from the start.
    player_->LoadShow(Vxs("late.vxs", {600000, 600040}), 25.0);
    player_->PlayPause();
    // Real time, not the fake clock: it lets the playing thread get into its wait. No frame is
    // sent before the ten minutes are over, so there is nothing to wait for instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(stopWithin10s()) << "StopShow hangs";
    EXPECT_EQ(output_.Frames(1), (std::vector<int>{kBlank}));

    // Past the middle of a ten-minute gap the thread waits for the next frame.
    player_->LoadShow(Vxs("gap.vxs", {0, 600000}), 25.0);
    player_->PlayPause();
    ASSERT_TRUE(output_.WaitLast(1, 0));
    // One millisecond past the middle of the gap. The frame nearest in time is now the second,
    // which is not due until 600,000.
    clock_.AdvanceMs(300001);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(stopWithin10s()) << "StopShow hangs";
    EXPECT_EQ(output_.Last(1), kBlank);
    // The stop was taken by the wait: the next play runs and stops as usual.
    output_.Clear();
    player_->PlayPause();
    EXPECT_TRUE(output_.WaitLast(1, 0));
    ASSERT_TRUE(stopWithin10s());
    EXPECT_EQ(output_.Last(1), kBlank);
}

TEST_F(FrameShowPlayerTest, ClockRunsOnPastTheEndOfAShorterAudio) {
    PlayAShowLongerThanItsAudio();
    clock_.AdvanceMs(1000);
    audio_.positionMs = 1000;  // the audio has ended and stays at its length
    EXPECT_EQ(player_->PlayerTick(false), PlayerTickOutcome::kNothing);
    EXPECT_EQ(player_->positionMs(), 1000);
    // Only the clock moves from here on. The audio position stays at 1,000, so 1,500 can only come
    // from the clock, and 2,000 lies beyond the 1,962 ms of the frames.
    clock_.AdvanceMs(500);
    player_->PlayerTick(false);
    EXPECT_EQ(player_->positionMs(), 1500);
    clock_.AdvanceMs(500);
    EXPECT_EQ(player_->PlayerTick(false), PlayerTickOutcome::kEnded);
}

// The audio's position stops at its length when it ends, up to a tick before the player looks:
// the show must go on from where the clock has it, not step back to the length and play
// frames it already played.
TEST_F(FrameShowPlayerTest, TheEndOfTheAudioDoesNotStepTheShowBack) {
    PlayAShowLongerThanItsAudio();
    clock_.AdvanceMs(950);
    audio_.positionMs = 950;
    player_->PlayerTick(false);
    EXPECT_EQ(player_->positionMs(), 950);
    // The clock now stands at 1,050 while the audio reports its length of 1,000. Taking the
    // audio's word would move the show back by 50 ms.
    clock_.AdvanceMs(100);
    audio_.positionMs = 1000;  // ended 50 ms ago
    player_->PlayerTick(false);
    EXPECT_EQ(player_->positionMs(), 1050);
    clock_.AdvanceMs(100);
    player_->PlayerTick(false);
    EXPECT_EQ(player_->positionMs(), 1150);
}

TEST_F(FrameShowPlayerTest, AudioOnlyShowPlaysAndEndsWithItsAudio) {
    MakePlayer(1);
    audio_.lengthMs = 3000;
    Text("a.wav", "");
    player_->LoadShow(Text("s.ini", "[Show]\nAudio_File=a.wav\n"), 25.0);
    // A show without frames still reports 2 here, and Play is enabled.
    EXPECT_EQ(player_->largestFrameCount(), 2);
    EXPECT_TRUE(player_->View().playEnabled);
    player_->PlayPause();
    // The clock is left at 0, so the position of 1,200 shows that a running audio sets the show's
    // time.
    audio_.positionMs = 1200;
    player_->PlayerTick(false);
    EXPECT_EQ(player_->positionMs(), 1200);
    audio_.positionMs = 3000;
    EXPECT_EQ(player_->PlayerTick(false), PlayerTickOutcome::kEnded);
}

// What a load told its progress function, in order.
struct ProgressLog {
    std::vector<ShowLoadProgress> told;
    int cancelAfter = -1;  // answer false from this report on; -1: never

    ShowLoadProgressFn Fn() {
        // The returned function points back to this log, so the log has to stay in place until the
        // load is over.
        return [this](const ShowLoadProgress& p) {
            told.push_back(p);
            // The report is stored before it is counted: with cancelAfter at 10, reports 1 to 10
            // answer true and the 11th answers false.
            return cancelAfter < 0 || static_cast<int>(told.size()) <= cancelAfter;
        };
    }
    std::vector<int> Permilles() const {
        std::vector<int> out;
        for (const ShowLoadProgress& p : told) {
            out.push_back(p.Permille());
        }
        return out;
    }
};

TEST_F(FrameShowPlayerTest, LoadProgressRunsFromNothingToWholeOverEveryTrack) {
    MakePlayer(1);
    Ilda("big.ild", 200, 100);
    Vxs("f.vxs", {0, 40, 80});
    Text("a.wav", "");
    audio_.lengthMs = 3000;
    // tracks counts projectors that name a frame file, not projectors in the show: the second case
    // has four projectors but three tracks. A missing file still counts as a track and has to
    // bring the bar to its end.
    struct Case {
        const char* name;
        std::string path;
        int32_t tracks;
        int32_t ildaFrames;  // the most frames an ILDA track told
        size_t atLeastTold;
    };
    const std::vector<Case> cases = {
        {"one ILDA file", Path("big.ild"), 1, 200, 200},
        {"ILDA, a projector without a file, .VXS, ILDA",
         Text("three.ini",
              "[Show]\nNumber_Of_Projectors=4\n[Projector_01]\nFrame_File=big.ild\n"
              "[Projector_03]\nFrame_File=f.vxs\n[Projector_04]\nFrame_File=big.ild\n"),
         3, 200, 400},
        {"audio only", Text("audio.ini", "[Show]\nAudio_File=a.wav\n"), 0, 0, 1},
        {"a missing file", Path("gone.ild"), 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressLog log;
        EXPECT_TRUE(player_->LoadShow(c.path, 25.0, log.Fn()));
        ASSERT_GE(log.told.size(), c.atLeastTold);
        const std::vector<int> permilles = log.Permilles();
        EXPECT_TRUE(std::is_sorted(permilles.begin(), permilles.end()))
            << ::testing::PrintToString(permilles);
        EXPECT_EQ(permilles.back(), 1000);
        EXPECT_EQ(permilles.front(), c.tracks > 0 ? 0 : 1000);
        int32_t track = 0;
        int32_t mostFrames = 0;
        for (const ShowLoadProgress& p : log.told) {
            EXPECT_EQ(p.tracks, c.tracks);
            EXPECT_GE(p.track, track);
            track = p.track;
            EXPECT_LE(p.done, p.total);
            mostFrames = std::max(mostFrames, p.frames);
        }
        // The last report names the number of tracks, so track has moved past the last index by
        // then. With no tracks it stays 0.
        EXPECT_EQ(track, c.tracks);
        EXPECT_EQ(mostFrames, c.ildaFrames);
        // Whole multiples of a track's share are left out of the count: with three tracks the
        // share is 333, so 333, 666 and 999 do not count as movement inside a track.
        if (c.tracks > 0 && c.ildaFrames > 0) {
            // Between the tracks' ends the bar moves on, not only at them.
            EXPECT_GT(std::count_if(permilles.begin(), permilles.end(),
                                    [&](int v) { return v % (1000 / c.tracks) != 0; }),
                      100);
        }
    }
    player_->TakeMessages();
}

TEST_F(FrameShowPlayerTest, CancelledLoadStopsReadingAndLeavesNoShow) {
    MakePlayer(1);
    Ilda("big.ild", 200, 100);
    player_->LoadShow(Path("big.ild"), 25.0);  // a show loaded before goes too
    ASSERT_GT(player_->totalLengthMs(), 0);
    ProgressLog log;
    log.cancelAfter = 10;
    EXPECT_FALSE(player_->LoadShow(
        Text("s.ini",
             "[Show]\nNumber_Of_Projectors=2\n[Projector_01]\nFrame_File=big.ild\n"
             "[Projector_02]\nFrame_File=big.ild\n"),
        25.0, log.Fn()));
    // Ten reports answered true and the one that answered false; a twelfth would mean the load
    // went on.
    EXPECT_EQ(log.told.size(), 11u) << "asked on after it was cancelled";
    EXPECT_EQ(player_->track(0).frameCount(), 0);
    EXPECT_EQ(player_->track(1).frameCount(), 0);
    EXPECT_EQ(player_->totalLengthMs(), 0);
    EXPECT_FALSE(player_->View().playEnabled);
    player_->PlayPause();
    EXPECT_EQ(player_->state(), PlayerState::kStopped);
}

TEST_F(FrameShowPlayerTest, PreviewCopiesProjectorOnesFrameOnlyWhileWanted) {
    MakePlayer(2);
    Ilda("a.ild", 10);
    player_->LoadShow(Text("s.ini",
                           "[Show]\nNumber_Of_Projectors=2\n[Projector_01]\nFrame_File=a.ild\n"
                           "[Projector_02]\nFrame_File=a.ild\nOffset=200\n"),
                      25.0);
    std::vector<LaserPoint> points;
    // Room for the largest frame is set aside first, and the address kept below then shows whether
    // a copy had to allocate.
    points.reserve(kShowFramePoints);
    const LaserPoint* storage = points.data();
    player_->PlayPause();
    ASSERT_TRUE(output_.WaitLast(1, 0));
    EXPECT_EQ(player_->CopyPreview(points), 0u) << "copied while nobody looks";
    EXPECT_TRUE(points.empty());

    player_->SetPreviewWanted(true);
    clock_.AdvanceMs(120);  // frame 3 for projector 1, frame 8 for projector 2
    player_->PlayerTick(false);
    uint64_t serial = 0;
    // The playing thread hands over its frame in its own time, so this polls for up to 5,000 tries
    // of 1 ms. The frame's number is read from the X of its first point.
    for (int i = 0; i < 5000 && (points.empty() || FrameNumberOf(points[0].x) != 3); ++i) {
        serial = player_->CopyPreview(points);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(FrameNumberOf(points[0].x), 3) << "projector 1's frame, not projector 2's";
    EXPECT_GT(serial, 0u);
    EXPECT_EQ(points.data(), storage) << "the copy allocated";

    player_->StopShow();
    // The stop counts as a new preview with a higher serial, so a viewer comparing serials notices
    // that the picture has gone dark.
    EXPECT_GT(player_->CopyPreview(points), serial);
    EXPECT_TRUE(points.empty()) << "dark after the stop";
}

TEST_F(FrameShowPlayerTest, SingleFrameWithoutAudioRepeatsUntilStop) {
    MakePlayer(1);
    Ilda("one.ild", 1);
    player_->LoadShow(Path("one.ild"), 25.0);
    player_->PlayPause();
    const PlayerView view = player_->View();
    EXPECT_FALSE(view.playEnabled);
    EXPECT_TRUE(view.stopEnabled);
    // The single frame lasts only 2 ms by its points, yet a minute later the tick must not report
    // an end: without audio it is held until Stop.
    clock_.AdvanceMs(60000);
    EXPECT_EQ(player_->PlayerTick(false), PlayerTickOutcome::kNothing);
    EXPECT_TRUE(output_.WaitLast(1, 0));
    player_->StopShow();
    EXPECT_EQ(output_.Last(1), kBlank);
}

TEST_F(FrameShowPlayerTest, OversizedVxsFrameIsSkippedDarkWithOneMessage) {
    MakePlayer(1);
    player_->LoadShow(Vxs("big.vxs", {0, 40, 80}, 10000, 5001).empty() ? "" : Path("big.vxs"),
                      25.0);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Error: Frame file " + Path("big.vxs") +
                                        ": last frame over 5000 points, not loaded!"}));
    ::vorix::testing::VxsWriter writer;
    // The oversized frame comes first and a good one last, since a last frame over the limit
    // refuses the whole file, as above. Here only the first is skipped and the device stays dark
    // until 1,000 ms.
    writer.Add({::vorix::testing::NumberedPoints(0, 5001), 10000, 0})
        .Add({::vorix::testing::NumberedPoints(1, 10), 10000, 1000});
    ASSERT_TRUE(writer.Save(Path("first.vxs")));
    player_->LoadShow(Path("first.vxs"), 25.0);
    player_->PlayPause();
    // The clock stands still, so frame 1 cannot come before the blank does.
    EXPECT_TRUE(output_.WaitLast(1, kBlank));
    clock_.AdvanceMs(1000);
    EXPECT_TRUE(output_.WaitLast(1, 1));
    player_->StopShow();
    // The message counts frames from 1, so its frame 1 is the oversized one that the writer
    // numbered 0. It appears once for the whole play.
    EXPECT_EQ(
        MessageTexts(),
        (std::vector<std::string>{"Error: Frame file " + Path("first.vxs") +
                                  ": frame 1 has more than 5000 points or is damaged, skipped!"}));
}

}  // namespace
}  // namespace vorix::content
