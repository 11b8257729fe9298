// The sampler player's show list: the show folder's "*.ini" files (a plain prefix, any case of
// the extension, no folders) in a fixed order, and the names the web control shows for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "sampler/PlayerControls.h"

namespace vorix::sampler {
namespace {

TEST(ShowList, ShowFilesOfTheFolderSortedWithTheirNames) {
    testing::ScratchFolder folder("vorix-show-list");
    const std::string dir = folder.path().string() + "/";
    for (const char* name : {"b.ini", "a.INI", "c.ini.bak", "notes.txt", "<x> & y.ini", ".ini"}) {
        std::ofstream(dir + name) << "[Show]\n";
    }
    std::filesystem::create_directory(dir + "folder.ini");
    const std::vector<std::string> files = ListShowFiles(dir);
    const std::vector<std::string> expected = {dir + ".ini", dir + "<x> & y.ini", dir + "a.INI",
                                               dir + "b.ini"};
    EXPECT_EQ(files, expected);
    std::vector<std::string> names;
    for (const std::string& file : files) {
        names.push_back(ShowNameOf(file));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "<x> & y", "a", "b"}));
    EXPECT_TRUE(ListShowFiles(dir + "empty/").empty());
    EXPECT_TRUE(ListShowFiles("").empty());
    EXPECT_EQ(ShowNameOf("/shows/x.y.ini"), "x.y");
}

}  // namespace
}  // namespace vorix::sampler
