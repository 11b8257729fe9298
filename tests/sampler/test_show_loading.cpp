/*
 * Checks the way from files on disk to a show that is ready to play: the layout and length of a
 * sample stream, reading its samples, fitting laser and audio into time windows, and loading a
 * show file that combines them. The loading tests write streams, audio files and a show file into
 * a scratch folder, then call LoadDacShow with a list of outputs and a scripted audio player. The
 * files must exist before that call, because the loader and the scripted player both look for them
 * on disk. The commands the player records show what the loader asked for and in which order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "sampler/DacShow.h"
#include "sampler/SampleStream.h"
#include "support/SampleShowWriter.h"

namespace vorix::sampler {
namespace {

using testing::IndexedSample;
using testing::IndexOfSample;

// Answers the audio commands like a player with one file of lengthMs; files named "*.txt" or
// missing ones do not open.
class ScriptedAudio final : public ShowAudio {
  public:
    int64_t lengthMs = 3000;
    // Records each command before its result is decided, so failed ones appear too. The list grows
    // over several loads within one test.
    std::vector<std::string> sent;
    AudioResult Send(std::string_view command, std::string* reply) override {
        sent.emplace_back(command);
        if (command.starts_with("open")) {
            const size_t first = command.find('"');
            const std::string path(
                command.substr(first + 1, command.find('"', first + 1) - first - 1));
            // The path is checked exactly as received, so on a case-sensitive file system the
            // loader has to pass the spelling found on the disk.
            if (path.ends_with(".txt") || !std::filesystem::exists(path)) {
                return AudioResult::kFileNotFound;
            }
        }
        if (command.starts_with("status") && reply != nullptr) {
            *reply = std::to_string(lengthMs);
        }
        return AudioResult::kOk;
    }
};

TEST(SampleStreamHeader, LayoutByTypeAndFormat) {
    struct Case {
        const char* magic;
        uint32_t type;
        uint32_t format;
        size_t length;  // bytes of header available
        bool known;
        uint64_t offset;
        uint32_t elementSize;
    };
    // Types 1 and 3 put the samples at byte 24, types 2 and 4 at byte 64. Format 3 means nine
    // bytes in type 3 only, and an unknown format such as 7 falls back to six. Eleven bytes cut
    // into the type word at 8..11, so nothing is recognised; sixteen still hold the type but not
    // the format.
    const Case cases[] = {
        {"VNETSAMP", 1, 0, 24, true, 24, 6}, {"VNETSAMP", 2, 0, 64, true, 64, 6},
        {"VNETSAMP", 3, 0, 24, true, 24, 6}, {"VNETSAMP", 3, 3, 24, true, 24, 9},
        {"VNETSAMP", 4, 3, 64, true, 64, 6},  // only a type-3 header announces 9-byte samples
        {"VNETSAMP", 1, 3, 24, true, 24, 6}, {"VNETSAMP", 3, 7, 24, true, 24, 6},
        {"VNETSAMP", 3, 3, 16, true, 24, 6},  // the format word is cut off
        {"VNETSAMP", 0, 0, 24, false, 0, 0}, {"VNETSAMP", 5, 0, 24, false, 0, 0},
        {"VNETSAMQ", 3, 0, 24, false, 0, 0}, {"VNETSAMP", 3, 0, 11, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t header[64] = {};
        std::memcpy(header, c.magic, 8);
        header[8] = static_cast<uint8_t>(c.type);
        header[16] = static_cast<uint8_t>(c.format);
        // The array is 64 bytes long in every case and the format byte is always set, so the
        // 16-byte case passes only if the reader respects the length it is given.
        const auto layout = ReadSampleStreamLayout(header, c.length);
        ASSERT_EQ(layout.has_value(), c.known) << c.type << "/" << c.format << "/" << c.length;
        if (layout) {
            EXPECT_EQ(layout->samplesOffset, c.offset) << c.type << "/" << c.format;
            EXPECT_EQ(layout->elementSize, c.elementSize) << c.type << "/" << c.format;
        }
    }
}

// The length takes a fixed 48 bytes off the file size, then divides by 100 samples per
// millisecond: 600 or 900 bytes. A size below 48 gives 0, and an unfinished millisecond is cut
// off: 3,599 / 600 = 5.
TEST(SampleStreamHeader, LengthNeverNegative) {
    EXPECT_EQ(SampleStreamLengthMs(24, 6), 0);
    EXPECT_EQ(SampleStreamLengthMs(47, 9), 0);
    EXPECT_EQ(SampleStreamLengthMs(48 + 600 * 5 + 599, 6), 5);
    EXPECT_EQ(SampleStreamLengthMs(48 + 900 * 5, 9), 5);
}

// Reads through the element size, and blank centre samples wherever nothing was read.
TEST(SampleStreamRead, SixOrNineByteSamplesAndBlankPastTheEnd) {
    testing::ScratchFolder folder;
    struct Case {
        uint32_t type;
        uint32_t format;
        uint32_t elementSize;
    };
    for (const Case c : {Case{3, 0, 6}, Case{3, 3, 9}, Case{2, 0, 6}}) {
        const std::string path = (folder.path() / "s.lsd").string();
        ASSERT_TRUE(testing::WriteSampleStream(path, {5000, c.type, c.format, c.elementSize, 0}));
        // Declared inside the loop, so the stream is gone before the next case writes the same
        // path again.
        SampleStream stream;
        ASSERT_EQ(stream.Open(path), SampleStreamOpen::kOk);
        EXPECT_EQ(stream.sampleCount(), 5000u);
        std::vector<PackedSample> out(6000);
        // Asks for 6,000 samples from 1,000 on, of which the file has 5,000 - 1,000 = 4,000. The
        // return value counts only those, yet the remaining 2,000 places must be written as well.
        EXPECT_EQ(stream.Read(1000, 6000, out[0].bytes), 4000u) << c.elementSize;
        for (uint32_t i = 0; i < 4000; ++i) {
            ASSERT_EQ(IndexOfSample(out[i]), 1000 + i) << c.elementSize;
            // Compared with sample i rather than 1,000 + i, so this relies on bytes 3 to 5 being
            // equal for samples 1,000 apart.
            ASSERT_EQ(std::memcmp(out[i].bytes + 3, IndexedSample(i).bytes + 3, 3), 0);
        }
        for (uint32_t i = 4000; i < 6000; ++i) {
            ASSERT_EQ(std::memcmp(out[i].bytes, kBlankCentreSample.bytes, 6), 0) << i;
        }
    }
}

TEST(ShowWindowsRule, AudioOffsetAndStreams) {
    struct Case {
        int64_t laser, audio, offset;
        bool streams;
        ShowWindows expected;
    };
    // The expected values are show length, audio start and end, laser start and end. A positive
    // offset delays the laser: 2,000 + 50,000 = 52,000, where the show ends. A negative one delays
    // the audio: 2,000 + 60,000 = 62,000, which here sets the length. Without audio both its times
    // are -1, and the laser end stays at 50,000 although its start carries the offset.
    const Case cases[] = {
        {50000, 60000, 2000, true, {52000, 0, 60000, 2000, 52000}},
        {50000, 60000, -2000, true, {62000, 2000, 62000, 0, 50000}},
        {50000, 60000, 0, true, {50000, 0, 60000, 0, 50000}},  // the audio is cut
        {50000, 0, 1500, true, {50000, -1, -1, 1500, 50000}},
        {0, 60000, 0, false, {0, 0, 60000, 0, 0}},  // audio alone: nothing to play
        {0, 60000, -10, false, {60010, 10, 60010, 0, 0}},
        {0, 0, 0, false, {0, -1, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeShowWindows(c.laser, c.audio, c.offset, c.streams), c.expected)
            << c.laser << " " << c.audio << " " << c.offset;
    }
}

class ShowLoading : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return (folder.path() / name).string(); }
    // Creates the parent folders too, so a name may contain a subfolder. A failed assertion leaves
    // only this helper, not the calling test.
    void Stream(const std::string& name, uint32_t samples, uint32_t type = 3) {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        ASSERT_TRUE(testing::WriteSampleStream(Path(name), {samples, type, 0, 6, 0}));
    }
    testing::ScratchFolder folder;
    ScriptedAudio audio;
    // The order matters: the stream map and the geometry of a loaded show are indexed by position
    // in this list, counted from 0.
    std::vector<OutputDeviceText> outputs = {
        {1, "ID-A", "alpha"}, {2, "ID-B", "beta"}, {3, "ID-C", "gamma"}};
};

TEST_F(ShowLoading, StreamsDevicesWindowsAndMessages) {
    Stream("Sub Dir/a;1.lsd", 100 * 2000);  // 2,000 ms
    Stream("b.lsd", 100 * 1000);
    std::ofstream(Path("song.wav")) << "x";
    std::ofstream(Path("bad.lsd")) << "NOTASAMPLEFILE-------------";
    testing::ShowFileSpec spec;
    spec.audioFile = "SONG.WAV";  // another case than on the disk
    spec.audioOffset = "-250";
    // The first name differs from the disk in case and separator and contains a semicolon, which
    // must not cut the value short. The last is an absolute path; it must fail instead of falling
    // back to the b.lsd in the show folder.
    spec.streams = {{"sub dir\\A;1.lsd", "R-1", "198.18.0.1", "rec one"},
                    {"b.lsd", "", "198.18.0.2", ""},
                    {"missing.lsd", "", "", "x"},
                    {"bad.lsd", "R-4", "", ""},
                    {"C:\\shows\\b.lsd", "R-5", "", ""}};
    // The stream number counts from 1. The first projector has an unknown ID and is matched by its
    // name, gamma; the second has a known ID, which wins over the name beta.
    spec.projectors = {{"01", "nobody", "gamma", "geo_swap_xy=1\ngeo_size_x=0.5\n"},
                       {"2", "ID-A", "beta", "geo_size_y=abc\n"},
                       {"06", "ID-B", "", ""},       // no such stream
                       {"0", "ID-B", "", ""},        // no stream
                       {"01", "ID-Z", "zeta", ""}};  // no such device
    ASSERT_TRUE(testing::WriteShowFile(Path("show.ini"), spec));

    const LoadedDacShow show = LoadDacShow(Path("show"), outputs, audio);
    EXPECT_EQ(show.showFile, Path("show.ini"));
    EXPECT_EQ(show.audio.colour, AudioLoadColour::kGreen);
    EXPECT_EQ(show.audio.lengthMs, 3000);
    EXPECT_EQ(show.audioOffsetMs, -250);
    ASSERT_EQ(show.streams.size(), 5u);
    // The part after the @ is the recorder's name, else its address, else a question mark.
    const char* texts[] = {"1:rec one@R-1", "2:@198.18.0.2", "3:x@?", "4:@R-4", "5:@R-5"};
    for (size_t s = 0; s < 5; ++s) {
        EXPECT_EQ(show.streams[s].listText, texts[s]);
    }
    // Streams that fail to open keep their place with a null file, so the stream numbers used by
    // the projectors still fit.
    EXPECT_NE(show.streams[0].file, nullptr);
    EXPECT_NE(show.streams[1].file, nullptr);
    EXPECT_EQ(show.streams[2].file, nullptr);
    EXPECT_EQ(show.streams[3].file, nullptr);
    EXPECT_EQ(show.streams[4].file, nullptr);
    // The file has a 24-byte header but 48 bytes are taken off: (1,200,024 - 48) / 600 = 1,999.96,
    // cut to 1,999. The other stream that opens is shorter, with 999.
    EXPECT_EQ(show.laserLength, 2000 - 1);  // (size - 48) / 600
    EXPECT_EQ(show.messages,
              (std::vector<std::string>{"Can not open frame file missing.lsd!",
                                        "Frame file bad.lsd: unknown format!",
                                        "Can not open frame file C:\\shows\\b.lsd!"}));
    // The offset of -250 moves the audio to 250..3,250 while the laser runs from 0 to 1,999.
    EXPECT_EQ(show.windows, (ShowWindows{3250, 250, 3250, 0, 1999}));
    // One entry per output, holding a stream index from 0 or -1: alpha plays stream 2, beta
    // nothing, gamma stream 1.
    EXPECT_EQ(show.streamMap, (std::vector<int>{1, -1, 0}));
    EXPECT_EQ(show.geometry[2].swapXy, 1);
    EXPECT_DOUBLE_EQ(show.geometry[2].sizeX, 0.5);
    // The unreadable value "abc" leaves the size at 1.0.
    EXPECT_DOUBLE_EQ(show.geometry[0].sizeY, 1.0);
    ASSERT_GE(audio.sent.size(), 4u);
    // The alias is closed even before the first open.
    EXPECT_EQ(audio.sent[0], "close VorixAudio");
    EXPECT_EQ(audio.sent[1], "open \"" + Path("song.wav") + "\" alias VorixAudio type MPEGVideo");
    EXPECT_EQ(audio.sent[2], "set VorixAudio time format milliseconds");
    EXPECT_EQ(audio.sent[3], "status VorixAudio length");
}

TEST_F(ShowLoading, AudioColourAndOffsetOnlyWithAudio) {
    Stream("a.lsd", 100 * 1000);
    std::ofstream(Path("notes.txt")) << "x";
    struct Case {
        const char* audioFile;
        AudioLoadColour colour;
        int64_t offset;
    };
    // No file name gives yellow, a file that cannot be opened red. The stream file passes as audio
    // because the scripted player accepts any existing file not ending in ".txt". The offset of
    // 500 counts only when the audio opened.
    const Case cases[] = {{"", AudioLoadColour::kYellow, 0},
                          {"notes.txt", AudioLoadColour::kRed, 0},
                          {"gone.mp3", AudioLoadColour::kRed, 0},
                          {"D:\\music\\a.mp3", AudioLoadColour::kRed, 0},
                          {"a.lsd", AudioLoadColour::kGreen, 500}};
    for (const Case& c : cases) {
        testing::ShowFileSpec spec;
        spec.audioFile = c.audioFile;
        spec.audioOffset = "500";
        spec.streams = {{"a.lsd", "R", "", ""}};
        ASSERT_TRUE(testing::WriteShowFile(Path("s.INI"), spec));
        const LoadedDacShow show = LoadDacShow(Path("s.INI"), outputs, audio);
        EXPECT_EQ(show.audio.colour, c.colour) << c.audioFile;
        EXPECT_EQ(show.audioOffsetMs, c.offset) << c.audioFile;
        EXPECT_EQ(show.windows.ildaStart, c.offset) << c.audioFile;
    }
}

TEST_F(ShowLoading, CountsOutOfRangeAndMissingShow) {
    Stream("a.lsd", 100 * 100);
    struct Case {
        const char* streams;
        size_t loaded;
    };
    // A negative or unreadable count loads nothing, and a huge one stops at 16. The show file
    // lists 20 streams, so that limit does not come from running out of entries.
    for (const Case c : {Case{"-3", 0}, Case{"99999999999", 16}, Case{"2", 2}, Case{"x", 0}}) {
        testing::ShowFileSpec spec;
        for (int s = 0; s < 20; ++s) {
            spec.streams.push_back({"a.lsd", "R", "", ""});
        }
        spec.streamCount = c.streams;
        spec.projectorCount = "-1";
        ASSERT_TRUE(testing::WriteShowFile(Path("many.ini"), spec));
        const LoadedDacShow show = LoadDacShow(Path("many.ini"), outputs, audio);
        EXPECT_EQ(show.streams.size(), c.loaded) << c.streams;
    }
    // A missing show file yields an empty show of length 0 rather than a failure.
    const LoadedDacShow none = LoadDacShow(Path("nothing-here"), outputs, audio);
    EXPECT_TRUE(none.streams.empty());
    EXPECT_EQ(none.windows.showLength, 0);
    EXPECT_TRUE(LoadDacShow("", outputs, audio).showFile.empty());
}

}  // namespace
}  // namespace vorix::sampler
