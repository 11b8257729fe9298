/*
 * Runs IniFile against real files in a scratch folder: reads with defaults, writes, deletes, and
 * what each leaves on disk. The fixture's Put and Contents go around IniFile and handle raw bytes,
 * so a test can prepare or inspect the file without relying on the code it checks. Writes are
 * judged by the whole file, since everything but the one key has to survive.
 */
#include "platform/IniFile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include "ScratchFolder.h"

namespace vorix {
namespace {

// Gives each test its own folder. path_ names a file that does not exist until the test calls Put
// or writes through an IniFile, which the missing-file test depends on.
class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty path.
        ASSERT_TRUE(folder_.ok());
        dir_ = folder_.path().string();
        path_ = dir_ + "/VorixNET.ini";
    }

    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before the next read.
    void Put(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    size_t FilesInDir() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                 std::filesystem::directory_iterator()));
    }

    testing::ScratchFolder folder_{"vorix-ini"};
    std::string dir_;
    std::string path_;
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndWriteCreatesIt) {
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Global", "Show_Folder", "shows"), "shows");
    EXPECT_EQ(ini.ReadInt("Global", "Webserver_Port", 80), 80);
    EXPECT_EQ(ini.ReadFloat("Global", "Master", 0.5f), 0.5f);
    EXPECT_FALSE(ini.HasKey("Global", "Show_Folder"));
    EXPECT_TRUE(ini.Sections().empty());
    // Deleting from a missing file succeeds, as the key is already absent, and must not create the
    // file.
    EXPECT_TRUE(ini.DeleteKey("Global", "Show_Folder"));
    EXPECT_EQ(FilesInDir(), 0u);

    EXPECT_TRUE(ini.WriteString("Global", "Show_Folder", "D:\\shows"));
    EXPECT_EQ(Contents(), "[Global]\nShow_Folder=D:\\shows\n");
    EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left behind
}

TEST_F(IniFileTest, NamesMatchWithoutRegardToCase) {
    IniFile ini(path_);
    ASSERT_TRUE(ini.WriteInt("Global", "Number_of_Projectors", 4));
    EXPECT_EQ(ini.ReadInt("GLOBAL", "Number_Of_Projectors", 0), 4);
    ASSERT_TRUE(ini.WriteInt("global", "NUMBER_OF_PROJECTORS", 5));
    // The second write finds the key despite its other spelling and replaces only the 4; the names
    // stay as first written.
    EXPECT_EQ(Contents(), "[Global]\nNumber_of_Projectors=5\n");
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
    IniFile ini(path_);
    Put("[Global]\nWebserver_Port=81\n");
    EXPECT_EQ(ini.ReadInt("Global", "Webserver_Port", 80), 81);
    // The new text has the same length as the old one, so even a cache that checked the file size
    // would still answer 81.
    Put("[Global]\nWebserver_Port=82\n");
    EXPECT_EQ(ini.ReadInt("Global", "Webserver_Port", 80), 82);
}

TEST_F(IniFileTest, NumbersReadLikeScanfAndOtherTextLeavesTheDefault) {
    // The defaults -1 and -1.5f match no number in the rows, so seeing them means that nothing was
    // parsed. The integer read of "3.25" stops at the point and gives 3, and the quotes around 8
    // are gone before parsing.
    const struct {
        const char* text;  // nullptr: key absent
        int asInt;
        float asFloat;
    } cases[] = {
        {" 42", 42, 42.0f}, {"-7", -7, -7.0f},  {"12abc", 12, 12.0f}, {"3.25", 3, 3.25f},
        {"\"8\"", 8, 8.0f}, {"abc", -1, -1.5f}, {"", -1, -1.5f},      {nullptr, -1, -1.5f},
    };
    std::string text = "[Values]\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].text != nullptr) {
            text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
        }
    }
    Put(text);
    IniFile ini(path_);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Written as k0 under [Values] but read as K0 under "values", so these reads also depend
        // on matching without case.
        const std::string key = "K" + std::to_string(i);
        const char* shown = cases[i].text != nullptr ? cases[i].text : "(absent)";
        EXPECT_EQ(ini.ReadInt("values", key, -1), cases[i].asInt) << shown;
        EXPECT_EQ(ini.ReadFloat("values", key, -1.5f), cases[i].asFloat) << shown;
    }
}

TEST_F(IniFileTest, NumbersAreWrittenLikePrintf) {
    IniFile ini(path_);
    // Floats get six decimals, as with "%f". Both values are exact in binary, so no rounding shows
    // in the text.
    ASSERT_TRUE(ini.WriteFloat("p", "geo_size_x", 1.5f));
    ASSERT_TRUE(ini.WriteFloat("p", "geo_shift_y", -0.25f));
    ASSERT_TRUE(ini.WriteInt("p", "safety_zone_mode", -3));
    EXPECT_EQ(Contents(), "[p]\ngeo_size_x=1.500000\ngeo_shift_y=-0.250000\nsafety_zone_mode=-3\n");
    EXPECT_EQ(ini.ReadFloat("p", "geo_size_x", 0.0f), 1.5f);
}

TEST_F(IniFileTest, WriteKeepsEveryOtherByteAndTheFileMode) {
    const std::string before =
        "; VorixNET settings\r\n"
        "[Global]\r\n"
        "Webserver_Port = 80\r\n"
        "Show_Folder=shows\r\n"
        "\r\n"
        "[Projector_01]\r\n"
        "geo_size_x=1.000000\r\n";
    Put(before);
    // Set explicitly so that a write which puts a new file in place of the old one has to carry
    // the mode over.
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    IniFile ini(path_);
    ASSERT_TRUE(ini.WriteInt("Global", "Webserver_Port", 8080));
    ASSERT_TRUE(ini.WriteString("Projector_01", "geo_size_y", "0.5"));
    EXPECT_EQ(Contents(),
              "; VorixNET settings\r\n"
              "[Global]\r\n"
              "Webserver_Port = 8080\r\n"
              "Show_Folder=shows\r\n"
              "\r\n"
              "[Projector_01]\r\n"
              "geo_size_x=1.000000\r\n"
              "geo_size_y=0.5\r\n");
    struct stat status {};
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // Undoing both edits, with the names in another case, must restore the original byte for byte.
    ASSERT_TRUE(ini.DeleteKey("projector_01", "GEO_SIZE_Y"));
    ASSERT_TRUE(ini.WriteInt("Global", "Webserver_Port", 80));
    EXPECT_EQ(Contents(), before);
}

TEST_F(IniFileTest, WriteFailsWhenTheFileCannotBeWritten) {
    // The parent folder does not exist, so the file cannot be created. The next write has a usable
    // path but a key containing '='; neither may leave anything in the folder.
    IniFile ini(dir_ + "/missing/VorixNET.ini");
    EXPECT_FALSE(ini.WriteString("Global", "k", "v"));
    EXPECT_FALSE(IniFile(path_).WriteString("Global", "bad=key", "v"));
    EXPECT_EQ(FilesInDir(), 0u);
}

}  // namespace
}  // namespace vorix
