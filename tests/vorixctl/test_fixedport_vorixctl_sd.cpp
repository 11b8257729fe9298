// vorixctl sd against a vorix-devsim child with a card folder, in both file-system variants:
// put and get byte for byte, ls with sizes and free space, rm by path, names the variant cannot
// carry, a pulled card and a failed copy with their own exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "support/ChildProcess.h"
#include "support/RunVorixctl.h"

namespace vorix::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentity = "7C7E0000:00000000:00000016";

// A missing file reads as an empty string, so comparing with a non-empty text also proves that the
// file exists.
std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The parent folders are created first because an ofstream does not create them; this is also how
// the card and local folders come into being. The temporary stream is closed at the end of the
// statement, so the bytes are in the file before a command reads it.
void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Adding i >> 8 makes neighbouring 256-byte blocks differ: byte 0 is 0, while byte 256 is 7936 +
// 1, which is 1 in its low eight bits. Blocks that are lost or swapped therefore show up, as the
// pattern repeats only after 65536 bytes.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 31 + (i >> 8));
    }
    return bytes;
}

// The parameter is the fs-variant passed to the simulator, so every test here runs once for
// variant 1 and once for variant 2.
class VorixctlSd : public ::testing::TestWithParam<int> {
  protected:
    // The extra keys follow the variant number directly and must start with a comma.
    void Serve(const std::string& extra = "") {
        simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            VORIX_DEVSIM_PATH, "--device",
            std::string("address=127.0.0.2,name=Carda,identity=") + kIdentity + ",sd-card=" +
                card_.string() + ",fs-variant=" + std::to_string(GetParam()) + extra});
        ASSERT_TRUE(simulator_->started());
        ASSERT_TRUE(simulator_->WaitForOutput("Ctrl-C stops")) << simulator_->printed();
    }
    // Runs in the local folder, so plain file names in the arguments mean files there. Error
    // output goes to a file outside both the local and the card folder and is kept apart from the
    // listing, which is compared exactly.
    CtlResult Sd(const std::string& arguments) {
        return RunVorixctl(
            "sd " + arguments,
            {.folder = local_.string(), .errorsFile = (folder_.path() / "stderr.txt").string()});
    }
    std::string device() const { return kIdentity; }

    ScratchFolder folder_{"vorix-ctl-sd"};
    fs::path card_ = folder_.path() / "card";
    fs::path local_ = folder_.path() / "local";
    std::unique_ptr<ChildProcess> simulator_;
};

TEST_P(VorixctlSd, PutListGetAndRemove) {
    // Longer than 65536 bytes, so a size or offset cut to 16 bits would not give the right file.
    const std::string show = Pattern(70000);
    WriteAll(local_ / "007.ild", show);
    WriteAll(card_ / "SHOWS" / "001.ILD", "in a folder");
    WriteAll(card_ / "001.ILD", "root");
    Serve();

    const CtlResult put = Sd("put " + device() + " 007.ild SHOWS/007.ILD");
    ASSERT_EQ(put.exitCode, 0) << put.errors;
    EXPECT_NE(put.errors.find("70000 of 70000 bytes"), std::string::npos) << put.errors;
    EXPECT_EQ(ReadAll(card_ / "SHOWS" / "007.ILD"), show);

    const CtlResult listed = Sd("ls " + device() + " SHOWS --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.errors;
    // The comparison stops before free_kb, so the amount of free space is not fixed by the test.
    // If the key is absent, find gives npos, the whole output is compared and the check fails.
    EXPECT_EQ(listed.output.substr(0, listed.output.find(", \"free_kb\"")),
              "{\"variant\": " + std::to_string(GetParam()) +
                  ", \"complete\": true, \"files\": [{\"path\": \"/SHOWS/001.ILD\", \"size\": "
                  "11}, {\"path\": \"/SHOWS/007.ILD\", \"size\": 70000}]");
    const CtlResult all = Sd("ls " + device());
    ASSERT_EQ(all.exitCode, 0) << all.errors;
    EXPECT_NE(all.output.find("         4  /001.ILD\n"), std::string::npos) << all.output;
    // The two files written at the start and the one just put.
    EXPECT_NE(all.output.find("3 file(s), "), std::string::npos) << all.output;

    // With the original gone, the bytes of copy.ild have to come from the card.
    fs::remove(local_ / "007.ild");
    const CtlResult got = Sd("get " + device() + " /SHOWS/007.ILD copy.ild");
    ASSERT_EQ(got.exitCode, 0) << got.errors;
    EXPECT_EQ(ReadAll(local_ / "copy.ild"), show);

    // By its path: the root file of the same name stays.
    const CtlResult removed = Sd("rm " + device() + " SHOWS/001.ILD");
    ASSERT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_FALSE(fs::exists(card_ / "SHOWS" / "001.ILD"));
    EXPECT_TRUE(fs::exists(card_ / "001.ILD"));
}

TEST_P(VorixctlSd, FailuresHaveTheirOwnStatuses) {
    WriteAll(card_ / "001.ILD", Pattern(4000));
    WriteAll(local_ / "001.ILD", "kept");
    WriteAll(local_ / "longname.ilda", "x");
    Serve(",sd-read-fail=1000");

    const CtlResult failed = Sd("get " + device() + " 001.ILD");
    EXPECT_EQ(failed.exitCode, 10) << failed.errors;
    // The failed copy must not truncate or replace a local file that was already there.
    EXPECT_EQ(ReadAll(local_ / "001.ILD"), "kept");
    EXPECT_EQ(Sd("get " + device() + " 404.ILD").exitCode, 10);
    EXPECT_EQ(Sd("rm " + device() + " 404.ILD").exitCode, 10);
    // A name of 40 characters is refused with 7, whereas the well-formed name of a missing file
    // gives 10.
    EXPECT_EQ(Sd("rm " + device() + " " + std::string(40, 'A')).exitCode, 7);

    const CtlResult longName = Sd("put " + device() + " longname.ilda");
    // The four-letter extension is what separates the variants: variant 1 refuses the name,
    // variant 2 stores the file even though reads from this card fail.
    EXPECT_EQ(longName.exitCode, GetParam() == 1 ? 7 : 0) << longName.errors;
    EXPECT_EQ(Sd("put " + device() + " 001.ILD ../001.ILD").exitCode, 7);

    // The simulator keeps running while its card folder disappears, which stands for pulling the
    // card.
    fs::remove_all(card_);
    EXPECT_EQ(Sd("ls " + device()).exitCode, 9);
    // Status 2 and not 9: the surplus arguments decide the result even though the card is gone.
    EXPECT_EQ(Sd("ls " + device() + " extra arguments").exitCode, 2);
}

// The returned text becomes part of the test name, so it must be unique for each parameter and
// must not contain spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Variants, VorixctlSd, ::testing::Values(1, 2), [](const auto& variant) {
    return "Variant" + std::to_string(variant.param);
});

}  // namespace
}  // namespace vorix::testing
